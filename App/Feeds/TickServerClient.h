#pragma once
// The optional tick server that fills holes of recorded ticks: an HTTP GET of
// "<address>/v1/ticks?symbol=<symbol>&from=<epoch seconds>&limit=20000" answered by rows of ticks
// (core::history::TickJson). The address is "tick_server" of the preferences.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Core/History/TickBatchFetcher.h"

namespace vc::core::common {
class HttpClient;
}

namespace vc::app::feeds {

class TickServerClient {
public:
    static constexpr int Limit = 20000;
    static constexpr std::chrono::seconds ConnectTimeout{3};
    static constexpr std::chrono::seconds RequestTimeout{30};

    // The client shared by the whole process (3 s to connect, 30 s for a whole request).
    static std::shared_ptr<core::common::HttpClient> SharedClient();

    // The preferences' tick server without trailing "/"; none when it is not set. The preferences
    // file of the per-user data folder when none is given.
    static std::optional<std::string> ConfiguredAddress(std::optional<std::filesystem::path> preferencesFile = {});

    // The address of one request.
    static std::string RequestUrl(std::string_view address, std::string_view symbol, double from);

    // A source of trade ticks from the server. Each call blocks its thread for the exchange. A
    // status other than success, a time-out, a stop requested on `cancel` or a body that does not
    // parse raise an error; rows that fail the checks of TickJson are left out and counted in one
    // log line. `now` gives the current epoch seconds (the system clock when empty).
    static core::history::TickBatchFetcher For(std::string address, std::string symbol, std::stop_token cancel,
                                               std::shared_ptr<core::common::HttpClient> client = nullptr,
                                               std::function<double()> now = {});
};

}  // namespace vc::app::feeds
