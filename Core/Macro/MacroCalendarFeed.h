#pragma once
// The weekly macro-calendar feed: an HTTPS GET of "/ff_calendar_thisweek.json" on the address the
// user's preferences name (no built-in host), read into events, and the last body that read well
// kept in the data folder so that a start without network shows the last good week. A download
// that fails never replaces the kept body. Blocking: for a worker thread.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/JsonValue.h"
#include "Core/Common/TimeZones.h"
#include "Core/Macro/MacroEvent.h"

namespace vc::core::common {
class HttpClient;
}

namespace vc::core::macro {

struct MacroCalendarFeedOptions {
    // The feed's address ("https://host[:port][/prefix]"), read before every download (the
    // application reads the user's preferences); empty: no address.
    std::function<std::string()> Address;
    // Empty: one client shared by every feed, with the feed's headers and time-out.
    std::shared_ptr<common::HttpClient> Client;
    // Where the last good body is kept; empty: KeptFileName in the data folder.
    std::filesystem::path KeptFile;
    std::chrono::milliseconds Timeout{std::chrono::seconds(20)};
    // The zone of feed dates without an offset; none: the computer's.
    std::optional<common::TimeZone> Zone;
};

class MacroCalendarFeed {
public:
    static constexpr std::string_view Path = "/ff_calendar_thisweek.json";
    static constexpr std::string_view UserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) VeltranoCharts/MacroCalendar";
    static constexpr std::string_view Accept = "application/json";
    static constexpr std::size_t MaxBodyBytes = 4u << 20;
    static constexpr std::string_view KeptFileName = "macro_calendar.json";

    explicit MacroCalendarFeed(MacroCalendarFeedOptions options = {});

    // The week on the feed. Raises, with a Spanish message: an InvalidOperationError when downloads
    // are switched off ("descargas desactivadas"), an ArgumentError for a missing or non-https
    // address, an HttpError (HttpTimeoutError after the time-out) for no answer, a status other
    // than 2xx or a body over MaxBodyBytes, a JsonError for malformed JSON, an
    // OperationCanceledError when stopped. On success the body is kept (a failure to keep it is
    // logged, not raised).
    std::vector<MacroEvent> Download(std::stop_token stop = {});

    // The week last kept; none without a kept file. A kept file that does not read, or that is no
    // calendar (IsCalendar), is logged and put aside; rows it could not read are told.
    std::optional<std::vector<MacroEvent>> ReadKept() const;

    // A calendar document: an array that is empty or holds at least one object.
    static bool IsCalendar(const common::JsonValue& root);

    const std::filesystem::path& KeptFile() const noexcept { return keptFile_; }

    // The feed's URL at an address: the address without trailing slashes, then Path. An
    // ArgumentError unless the address is an https address with a host.
    static std::string UrlAt(std::string_view address);

private:
    std::vector<MacroEvent> Read(const common::JsonValue& root, std::size_t* unreadRows = nullptr) const;

    MacroCalendarFeedOptions options_;
    std::filesystem::path keptFile_;
};

}  // namespace vc::core::macro
