#pragma once
// A write held on purpose, as a stalled network or USB folder holds it: a pipe nobody reads in the
// place of the file's temporary, so that the writer blocks opening it. Releasing it lets the write
// go on, and fail (a pipe cannot be flushed to disk), which removes the pipe.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace vc::test {

// False when the pipe could not be made.
inline bool HoldWrites(const std::filesystem::path& temporary) { return ::mkfifo(temporary.c_str(), 0600) == 0; }

// Returns once the write blocked on the pipe has written into it and let it go; blocks until a
// writer opens the pipe, so only for a write that was handed over.
inline void ReleaseHeldWrite(const std::filesystem::path& temporary) {
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
}

}  // namespace vc::test
