/*
 * Collects an answer's body through a sink that stops the transfer once a size cap is passed, and
 * offers an offline check that callers make themselves, since ReadText does not.
 */
#include "Core/Common/HttpDownloads.h"

#include <fmt/format.h>

#include <cstdlib>

#include "Core/Common/Errors.h"
#include "Core/Common/HttpClient.h"

namespace vc::core::common {

bool HttpDownloads::Offline() {
    const char* value = std::getenv(std::string(OfflineEnvironmentVariable).c_str());
    return value && *value;
}

void HttpDownloads::ThrowIfOffline() {
    if (Offline()) throw InvalidOperationError("descargas desactivadas");
}

std::string HttpDownloads::ReadText(HttpClient& client, const HttpRequest& request, std::size_t maxBytes,
                                   std::stop_token stop) {
    std::string body;
    bool tooLong = false;
    HttpResponse response;
    try {
        response = client.Send(request, stop, [&](std::string_view piece) {
            // Checked before appending, so the collected text never exceeds the cap; a body of
            // exactly maxBytes still passes.
            if (body.size() + piece.size() > maxBytes) {
                tooLong = true;
                return false;
            }
            body.append(piece);
            return true;
        });
    } catch (const OperationCanceledError&) {
        // The sink's own stop also arrives as a cancellation; tooLong tells it from the caller's,
        // which goes on unchanged.
        if (!tooLong) throw;
    }
    if (tooLong)
        throw HttpError(fmt::format("la respuesta supera el límite de {} MiB", maxBytes >> 20));
    if (!response.IsSuccess()) throw HttpError(fmt::format("el servidor respondió con el estado {}", response.Status));
    return body;
}

}  // namespace vc::core::common
