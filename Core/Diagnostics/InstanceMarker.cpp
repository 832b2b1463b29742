/*
 * Lets one process at a time hold a folder's slot, through an exclusive flock on a marker file
 * that contains the holder's process id. Acquire takes the lock, reads the id left behind, writes
 * its own and keeps the descriptor in heldFile until Release. The system drops the lock when a
 * process dies, so an id still found after locking points to a holder that ended without Release.
 */
#include "Core/Diagnostics/InstanceMarker.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "Core/Common/Errors.h"

namespace vc::core::diagnostics {

namespace {

int heldFile = -1;  // the slot

std::optional<pid_t> PidIn(int fd) {
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) return std::nullopt;
    std::string_view text(buffer, static_cast<std::size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    // "1234\n" gives 1234, while "12x", 0 and negative numbers give nothing; kill would take 0 or
    // a negative id as a process group.
    if (error != std::errc{} || end != text.data() + text.size() || pid <= 0) return std::nullopt;
    return pid;
}

}  // namespace

InstanceMarker::Outcome InstanceMarker::Acquire(const std::filesystem::path& folder) {
    if (heldFile >= 0) return {true, std::nullopt};
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path path = folder / std::string(FileName);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw common::Error(fmt::format("No se pudo abrir \"{}\": {}", path.string(), std::strerror(errno)));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, since the read and the close below may overwrite errno.
        const int error = errno;
        const std::optional<pid_t> holder = PidIn(fd);
        ::close(fd);
        if (error != EWOULDBLOCK)
            throw common::Error(fmt::format("No se pudo bloquear \"{}\": {}", path.string(), std::strerror(error)));
        return {false, holder.value_or(0)};
    }
    const std::optional<pid_t> stale = PidIn(fd);
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Emptied first, because writing "99\n" over "12345\n" would leave "99\n45\n", which PidIn
    // rejects.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        const int error = errno;
        ::close(fd);
        throw common::Error(fmt::format("No se pudo escribir \"{}\": {}", path.string(), std::strerror(error)));
    }
    heldFile = fd;
    // Signal 0 delivers nothing and only tests that the process exists; EPERM means it does, under
    // another user.
    const bool running = stale && (::kill(*stale, 0) == 0 || errno == EPERM);
    return {true, stale, running};
}

void InstanceMarker::Release() noexcept {
    // The file is emptied before closing, while the lock is still held, so the next holder's id
    // cannot be wiped.
    const int fd = std::exchange(heldFile, -1);
    if (fd < 0) return;
    // An empty file tells the next start that this process ended normally.
    [[maybe_unused]] const int ignored = ::ftruncate(fd, 0);
    ::close(fd);
}

bool InstanceMarker::Held() noexcept { return heldFile >= 0; }

}  // namespace vc::core::diagnostics
