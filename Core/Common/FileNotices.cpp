/*
 * Keeps the run's notices in one process-wide state under a mutex. Add stores a notice and then
 * raises Added; a reader holds a mark, a position in the count of notices ever added, and gets
 * what came after it. Old notices drop out of the queue while the count goes on, so marks stay
 * valid.
 */
#include "Core/Common/FileNotices.h"

#include <deque>
#include <mutex>
#include <set>

namespace vc::core::common {

namespace {

struct NoticeState {
    std::mutex gate;
    std::deque<FileNotices::Notice> held;  // the newest MaxNotices
    std::size_t count = 0;         // every notice ever added
    std::set<std::string, std::less<>> keys;
};

NoticeState& Notices() {
    static NoticeState state;
    return state;
}

}  // namespace

bool FileNotices::Add(std::string text, std::string_view onceKey, NoticeKind kind) {
    NoticeState& s = Notices();
    {
        std::lock_guard lock(s.gate);
        // Keys are kept for the whole run, so a repeat is refused even after its notice has
        // dropped out.
        if (!onceKey.empty() && !s.keys.emplace(onceKey).second) return false;
        s.held.push_back({text, kind});
        ++s.count;
        while (s.held.size() > MaxNotices) s.held.pop_front();
    }
    // Raised outside the lock, so a subscriber may itself call Add or Since without a deadlock.
    Added()(text);
    return true;
}

std::size_t FileNotices::Mark() {
    NoticeState& s = Notices();
    std::lock_guard lock(s.gate);
    return s.count;
}

std::vector<std::string> FileNotices::Since(std::size_t& mark) {
    std::vector<std::string> texts;
    for (Notice& notice : NoticesSince(mark)) texts.push_back(std::move(notice.Text));
    return texts;
}

std::vector<FileNotices::Notice> FileNotices::NoticesSince(std::size_t& mark) {
    NoticeState& s = Notices();
    std::lock_guard lock(s.gate);
    // With 620 added and 500 held, first is 120: mark 600 skips 480 and returns the last 20, while
    // mark 50 skips none and returns all 500.
    const std::size_t first = s.count - s.held.size();  // the number of the oldest held
    const std::size_t skip = mark > first ? mark - first : 0;
    mark = s.count;
    if (skip >= s.held.size()) return {};
    return {s.held.begin() + static_cast<std::ptrdiff_t>(skip), s.held.end()};
}

FileNotices::Event& FileNotices::Added() {
    static Event event{CatchingCombiner("FileNotices.Added")};
    return event;
}

}  // namespace vc::core::common
