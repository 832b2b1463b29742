#pragma once
// The single-instance marker: an exclusive lock on "instance.lock" in the data folder, holding
// the pid of the process that runs there. The system drops the lock of a process that ends, so a
// file whose lock is free was left by a dead process. One slot per process.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace vc::core::diagnostics {

class InstanceMarker {
public:
    static constexpr std::string_view FileName = "instance.lock";

    struct Outcome {
        bool Taken = false;
        // Not taken: the pid that holds it (0 when its file says none). Taken: the pid a dead
        // process left in the file, if any.
        std::optional<pid_t> OtherPid;
        // Taken: the pid in the file names a process that runs now without the lock (the number
        // went to another program).
        bool OtherRunning = false;
    };

    // Takes the marker for this process (creating the folder when needed) and fills the slot;
    // nothing is written when another process holds it. Raises common::Error when the file cannot
    // be opened.
    static Outcome Acquire(const std::filesystem::path& folder);
    // Empties the file and drops the lock; a second call does nothing.
    static void Release() noexcept;
    static bool Held() noexcept;
};

}  // namespace vc::core::diagnostics
