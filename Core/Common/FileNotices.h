#pragma once
// What the run had to do about the user's own files, in Spanish, for the user to read: a file set
// aside because it could not be read, an entry or a value that was refused. Process-wide; any
// thread may add or read. Added is raised on the adding thread after the lock is released.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "Core/Common/CatchingCombiner.h"

namespace vc::core::common {

// What was done with what a notice is about.
enum class NoticeKind {
    LeftInPlace,  // refused, and left as it is in its file
    SetAside,     // the file could not be read and was moved aside
    Other,        // something else, which the text says
};

class FileNotices {
public:
    // The oldest notices go beyond this many.
    static constexpr std::size_t MaxNotices = 500;

    using Event = boost::signals2::signal<void(const std::string&), CatchingCombiner>;

    struct Notice {
        std::string Text;
        NoticeKind Kind = NoticeKind::LeftInPlace;
        bool operator==(const Notice&) const = default;
    };

    // Adds the text and what was done (by default: refused and left in its file); with a key, only
    // the first text of that key in the run (a value that every read of a file refuses again is
    // told once). True when added.
    static bool Add(std::string text, std::string_view onceKey = {}, NoticeKind kind = NoticeKind::LeftInPlace);

    // The mark of now: a later Since from it gives what was added after.
    static std::size_t Mark();
    // The notices added since the mark that are still held, oldest first; the mark moves to now.
    static std::vector<std::string> Since(std::size_t& mark);
    // The same with what was done of each.
    static std::vector<Notice> NoticesSince(std::size_t& mark);

    static Event& Added();
};

}  // namespace vc::core::common
