/*
 * Keeps a small record for each kind of line and turns every registered line into zero, one or two
 * lines to write. Register and TakeDue change the records under one mutex and hand the finished
 * lines back, so the writing happens after the lock is released. Both end by recomputing the
 * earliest due time, which MaybeDue reads without the lock. Write ties this to the application log
 * through the shared object.
 */
#include "Core/Common/RepeatedLogLines.h"

#include <algorithm>

#include <fmt/format.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/RepeatedErrorThrottle.h"

namespace vc::core::common {

namespace {

// The end of a summary tells the last line left out, this long at most.
constexpr std::size_t MaxDetail = 200;

std::string Shortened(std::string_view text) {
    if (text.size() <= MaxDetail) return std::string(text);
    // If a three-byte character starts at byte 199, the cut moves from 200 back to 199 and drops
    // that character whole. The ellipsis is added on top of the limit.
    std::size_t cut = MaxDetail;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a UTF-8 character
    return std::string(text.substr(0, cut)) + "…";
}

void Emit(LogLevel level, std::string_view text, const std::exception_ptr& error) {
    // Debug and Info lines go out as text alone; the error is passed on from Warning upwards.
    switch (level) {
        case LogLevel::Debug: AppLog::Debug(text); break;
        case LogLevel::Info: AppLog::Info(text); break;
        case LogLevel::Warning: AppLog::Warning(text, error); break;
        case LogLevel::Error: AppLog::Error(text, error); break;
        case LogLevel::Critical: AppLog::Critical(text, error); break;
    }
}

}  // namespace

std::string RepeatedLogLines::SummaryText(std::string_view kind, std::int64_t count, double seconds,
                                          std::string_view detail) {
    // One line left out gives "1 vez más", several give "veces"; the seconds are rounded to a
    // whole number, 61.5 to "62".
    std::string text = fmt::format("{} (se repitió {} {} más en {} s sin escribirse", kind, count,
                                   count == 1 ? "vez" : "veces", FormatNumber(seconds, "0"));
    if (!detail.empty()) text += fmt::format("; la última: {}", detail);
    return text + ")";
}

std::string RepeatedLogLines::LastInFullText(std::string_view kind) {
    return fmt::format("{} (se repite: las siguientes se cuentan y se resumen una vez por minuto)", kind);
}

// Call only with LeftOut above 0, as FirstLeftOut has no meaning otherwise. The text is built
// before the count and detail are reset. Written stays as it is, so a flood that goes on does not
// get its full lines again.
RepeatedLogLines::Line RepeatedLogLines::Summary(Kind& k, Clock::time_point now) {
    Line line{k.Level, SummaryText(k.Text, k.LeftOut, std::chrono::duration<double>(now - k.FirstLeftOut).count(), k.Detail),
              false};
    k.LeftOut = 0;
    k.Detail.clear();
    return line;
}

void RepeatedLogLines::UpdateDueLocked() {
    // With nothing left out the due time stays at the largest value, which keeps MaybeDue false.
    Clock::rep due = std::numeric_limits<Clock::rep>::max();
    for (const auto& [key, k] : kinds_)
        if (k.LeftOut > 0) due = std::min(due, (k.FirstLeftOut + SummaryEvery).time_since_epoch().count());
    nextDue_.store(due, std::memory_order_relaxed);
}

// The caller holds mutex_. The reference stays valid while other kinds are added, because map
// nodes do not move, but a later call may erase the kind.
RepeatedLogLines::Kind& RepeatedLogLines::KindLocked(std::string_view key, std::string_view text, Clock::time_point now) {
    auto it = kinds_.find(key);
    if (it != kinds_.end()) return it->second;
    if (kinds_.size() >= MaxKinds)
        std::erase_if(kinds_, [&](const auto& entry) {
            // Only kinds with nothing left out may go, so no pending count is lost with them.
            return entry.second.LeftOut == 0 && now - entry.second.Last >= SummaryEvery;
        });
    if (kinds_.size() >= MaxKinds) {
        // Too many errors at once: this one is counted with the others of its text.
        key = text;
        it = kinds_.find(key);
        if (it != kinds_.end()) return it->second;
    }
    Kind k;
    k.Text = std::string(text);
    k.Last = now - SummaryEvery;  // a new kind starts in full
    return kinds_.emplace(std::string(key), std::move(k)).first->second;
}

std::vector<RepeatedLogLines::Line> RepeatedLogLines::Register(LogLevel level, std::string_view key,
                                                               std::string_view text, std::string_view detail,
                                                               Clock::time_point now) {
    std::vector<Line> lines;
    std::lock_guard lock(mutex_);
    Kind& k = KindLocked(key, text, now);
    k.Level = level;
    // The order matters: the old summary comes first and resets LeftOut, which the quiet test
    // below needs to be 0. With a line each second from second 0, seconds 0 to 4 are in full and
    // counting starts at 5. If TakeDue has not come first, the line at 65 yields a summary of 60
    // lines and is itself the first one left out of the next period.
    if (k.LeftOut > 0 && now - k.FirstLeftOut >= SummaryEvery) lines.push_back(Summary(k, now));
    if (k.LeftOut == 0 && now - k.Last >= SummaryEvery) k.Written = 0;  // quiet for a while: in full again
    // Set after the quiet test, which needs the time of the previous line. Lines left out count
    // too, so a steady flood never looks quiet.
    k.Last = now;
    if (k.Written < FullLines) {
        ++k.Written;
        lines.push_back({level, k.Written == FullLines ? LastInFullText(k.Text) : k.Text, true});
    } else {
        // The period runs from the first line left out, not the latest, so a flood cannot keep
        // pushing its summary back.
        if (k.LeftOut++ == 0) k.FirstLeftOut = now;
        k.Detail = Shortened(detail);
    }
    UpdateDueLocked();
    return lines;
}

std::vector<RepeatedLogLines::Line> RepeatedLogLines::TakeDue(Clock::time_point now, bool all) {
    std::vector<Line> lines;
    std::lock_guard lock(mutex_);
    // Kinds stay in the map after their summary, so their full lines remain used up until they
    // have been quiet long enough.
    for (auto& [key, k] : kinds_)
        if (k.LeftOut > 0 && (all || now - k.FirstLeftOut >= SummaryEvery)) lines.push_back(Summary(k, now));
    UpdateDueLocked();
    return lines;
}

void RepeatedLogLines::Clear() {
    std::lock_guard lock(mutex_);
    kinds_.clear();
    UpdateDueLocked();
}

RepeatedLogLines& RepeatedLogLines::Shared() {
    static RepeatedLogLines shared;
    return shared;
}

void RepeatedLogLines::Write(LogLevel level, std::string_view text, std::exception_ptr error) {
    const std::string detail = error ? ExceptionMessage(error) : std::string();
    // The separator keeps the text apart from the error's key. Without an error the key is the
    // bare text, the same one that kinds fall back to when the map is full.
    const std::string key = error ? fmt::format("{}\x1f{}", text, RepeatedErrorThrottle::KeyOf(error)) : std::string(text);
    // The mutex is already free here, which matters because it is not recursive and the
    // application log takes due summaries from this same object. Summaries go out without the
    // error, since they stand for many lines.
    for (const Line& line : Shared().Register(level, key, text, detail, Clock::now()))
        Emit(line.Level, line.Text, line.InFull ? error : nullptr);
}

}  // namespace vc::core::common
