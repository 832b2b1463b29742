#pragma once
// Log lines that a peer can make repeat without end (every malformed message of a gateway, each
// one like the last). Of each kind the first FullLines are written in full; later ones are only
// counted, and a summary with the count goes out once SummaryEvery has passed since the first one
// left out (at the next line of the log, of any kind) and when the log closes or starts a new
// file. A kind that stayed quiet for SummaryEvery starts over with lines in full.
//
// A kind is the line's text together with its error (type, message and throw site): a flood of one
// error leaves every other error in full. At most MaxKinds kinds are followed at once (quiet ones
// give way first); beyond them the lines of a text are counted together, under the text alone.
//
// Write goes through the application log and counts in the process's account (Shared), whose due
// summaries AppLog writes; any other object only counts and leaves the writing to its owner.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/LogLevel.h"

namespace vc::core::common {

class RepeatedLogLines {
public:
    static constexpr int FullLines = 5;
    static constexpr std::chrono::seconds SummaryEvery{60};
    static constexpr std::size_t MaxKinds = 64;
    using Clock = std::chrono::steady_clock;

    struct Line {
        LogLevel Level = LogLevel::Warning;
        std::string Text;
        bool InFull = false;  // the line itself (with its error), not a summary
        bool operator==(const Line&) const = default;
    };

    // What one more line of `text` of the kind `key` at `now` gives, in order: a summary of the
    // lines left out whose time has come, then the line itself when it is written in full (the last
    // one in full says that the next ones are counted). `detail` (the error's message) ends the
    // next summary.
    std::vector<Line> Register(LogLevel level, std::string_view key, std::string_view text, std::string_view detail,
                               Clock::time_point now);
    // The summaries whose time has come (all of them with `all`); their counts start again.
    std::vector<Line> TakeDue(Clock::time_point now, bool all = false);
    // Forgets every kind, without summaries.
    void Clear();
    // Whether a summary may be due at `now` (a cheap test, no lock).
    bool MaybeDue(Clock::time_point now) const noexcept {
        return now.time_since_epoch().count() >= nextDue_.load(std::memory_order_relaxed);
    }

    // The process's account.
    static RepeatedLogLines& Shared();
    // Writes `text` (with the error's full text) through the application log, counted as above
    // under the kind of the text and the error.
    static void Write(LogLevel level, std::string_view text, std::exception_ptr error = nullptr);

    static std::string SummaryText(std::string_view kind, std::int64_t count, double seconds, std::string_view detail);
    static std::string LastInFullText(std::string_view kind);

private:
    struct Kind {
        std::string Text;
        LogLevel Level = LogLevel::Warning;
        int Written = 0;
        std::int64_t LeftOut = 0;
        Clock::time_point FirstLeftOut{};
        Clock::time_point Last{};
        std::string Detail;  // of the last line left out
    };
    static Line Summary(Kind& k, Clock::time_point now);
    // The kind of `key`, made when new; the text's own kind when MaxKinds are followed already.
    Kind& KindLocked(std::string_view key, std::string_view text, Clock::time_point now);
    void UpdateDueLocked();

    mutable std::mutex mutex_;
    std::map<std::string, Kind, std::less<>> kinds_;
    std::atomic<Clock::rep> nextDue_{std::numeric_limits<Clock::rep>::max()};
};

}  // namespace vc::core::common
