#pragma once
// What the program's downloads share: the offline switch and reading a whole answer with a size cap.

#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>

namespace vc::core::common {

class HttpClient;
struct HttpRequest;

class HttpDownloads {
public:
    static constexpr std::string_view OfflineEnvironmentVariable = "VELTRANOCHARTS_OFFLINE";

    // Any non-empty value of the variable refuses every download.
    static bool Offline();
    // An InvalidOperationError "descargas desactivadas" when offline.
    static void ThrowIfOffline();

    // The body of a 2xx answer. An HttpError for any other status (the status in the message) and
    // for a body longer than maxBytes; the client's errors otherwise (an OperationCanceledError
    // when stopped).
    static std::string ReadText(HttpClient& client, const HttpRequest& request, std::size_t maxBytes,
                                std::stop_token stop = {});
};

}  // namespace vc::core::common
