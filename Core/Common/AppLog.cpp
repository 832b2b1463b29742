/*
 * Writes log entries to one file per run through a process-wide state guarded by a mutex.
 * Configure opens the file, the level methods and Uncaught pass through Write, and Shutdown closes
 * it. Until Configure has succeeded, and again after Shutdown, entries are dropped silently.
 * Functions whose names end in Locked expect the caller to hold the gate already, because the
 * mutex is not recursive. Repeated lines are counted elsewhere, and their summaries are written
 * here ahead of the next entry or before the file closes.
 */
#include "Core/Common/AppLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "Core/Common/Errors.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/RepeatedErrorThrottle.h"
#include "Core/Common/RepeatedLogLines.h"
#include "Core/Common/RunLogFiles.h"
#include "Core/Common/Text.h"
#include "Core/Common/ThreadName.h"

namespace fs = std::filesystem;

namespace vc::core::common {

namespace {

// The gate guards both other fields; an fd of -1 means that no file is open.
struct LogState {
    std::mutex gate;
    int fd = -1;
    std::optional<fs::path> currentFile;
};

LogState& State() {
    static LogState state;
    return state;
}

// Flushes to disk before closing, and resets fd so that a second call does nothing.
void CloseLocked(LogState& s) {
    if (s.fd >= 0) {
        ::fsync(s.fd);
        ::close(s.fd);
        s.fd = -1;
    }
}

// Needs an open fd. One write may accept only part of the line, so the loop moves on by the
// accepted bytes until none are left. An interrupted call is tried again; any other error returns
// false, possibly with part of the line already in the file.
bool WriteLineLocked(LogState& s, const std::string& line) {
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(s.fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

std::string RuntimeDescription() {
    // The arithmetic picks out the two-digit standard: 202002 / 100 is 2020, and 2020 % 100 gives
    // 20.
    return fmt::format("C++{} (GCC {}.{}.{})", __cplusplus / 100 % 100, __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
}

std::string OsDescription() {
    utsname u{};
    if (::uname(&u) != 0) return "Linux";
    return fmt::format("{} {} {}", u.sysname, u.release, u.machine);
}

// The summaries of repeated lines: those whose time has come (all of them with `all`), written
// before the entry that found them due.
void WriteRepeatSummariesLocked(LogState& s, bool all) {
    RepeatedLogLines& repeats = RepeatedLogLines::Shared();
    const auto now = RepeatedLogLines::Clock::now();
    if (s.fd < 0 || (!all && !repeats.MaybeDue(now))) return;
    try {
        // Goes straight to WriteLineLocked, since Write would lock the gate this thread already
        // holds.
        for (const RepeatedLogLines::Line& line : repeats.TakeDue(now, all))
            WriteLineLocked(s, AppLog::Format(std::chrono::system_clock::now(), line.Level, CurrentThreadName(), line.Text,
                                              nullptr) +
                                   '\n');
    } catch (...) {
        // the log never fails its caller
    }
}

std::string UpperLevel(LogLevel level) {
    std::string name(LogLevelName(level));
    // The unsigned char parameter matters: toupper is undefined for negative char values.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

}  // namespace

RepeatedErrorThrottle& AppLog::Throttle() {
    static RepeatedErrorThrottle throttle;
    return throttle;
}

fs::path AppLog::Configure(const fs::path& folder, std::optional<std::chrono::system_clock::time_point> time,
                           std::optional<long> processId) {
    // A folder that already exists is not an error here.
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw common::Error(fmt::format("No se pudo crear la carpeta de logs \"{}\": {}", folder.string(), ec.message()));
    // The entries name accounts and orders: the owner's alone, also for a folder made before.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    RunLogFiles::DeleteOldRuns(folder, RunLogFiles::FilePrefix, RunLogFiles::RunsToKeep);
    const fs::path file = folder / RunLogFiles::NewRunFileName(RunLogFiles::FilePrefix,
                                                              time.value_or(std::chrono::system_clock::now()),
                                                              processId.value_or(static_cast<long>(::getpid())));
    {
        LogState& s = State();
        std::lock_guard lock(s.gate);
        WriteRepeatSummariesLocked(s, true);  // the counts of the run file that closes
        CloseLocked(s);
        // Those counts belong to the previous file, so the new one starts without them.
        RepeatedLogLines::Shared().Clear();
        // O_APPEND puts each write at the end of the file, and O_CLOEXEC keeps programs started by
        // this process from inheriting the descriptor.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Saved first, because building the message could overwrite errno.
            const int err = errno;
            throw common::Error(fmt::format("No se pudo abrir el log \"{}\": {}", file.string(),
                                            std::system_category().message(err)));
        }
        ::fchmod(fd, 0600);  // a file that was already there keeps its mode otherwise
        // Stored only once the open has succeeded; after a failure fd stays -1 from CloseLocked.
        s.fd = fd;
        s.currentFile = file;
    }
    // Logged after the block above has released the gate, which Info takes again through Write;
    // inside it, this would deadlock.
    Info(std::string(78, '='));
    Info(fmt::format("Arranque de VeltranoCharts {} · {} · logs en {}", RuntimeDescription(), OsDescription(),
                     folder.string()));
    return file;
}

void AppLog::Shutdown() {
    LogState& s = State();
    std::lock_guard lock(s.gate);
    // Must come before the close, as summaries are skipped once fd is -1.
    WriteRepeatSummariesLocked(s, true);
    CloseLocked(s);
}

std::optional<fs::path> AppLog::CurrentFile() {
    LogState& s = State();
    std::lock_guard lock(s.gate);
    // Closing leaves the path in place, so after Shutdown this still names the last file.
    return s.currentFile;
}

std::string AppLog::Format(std::chrono::system_clock::time_point time, LogLevel level, std::string_view threadName,
                           std::string_view message, const std::exception_ptr& error) {
    // The level is padded to eight characters to keep the columns aligned. Only the message has
    // control characters escaped; the error text follows on a new line as DescribeError gives it.
    std::string line = fmt::format("{} {:<8} [{}] {}", FormatLocalTime(time, LocalTimeFormat::LogStamp),
                                   UpperLevel(level), threadName, Text::EscapeControlCharacters(message));
    if (error) {
        line += '\n';
        line += DescribeError(error).FullText;
    }
    return line;
}

void AppLog::Write(LogLevel level, std::string_view message, const std::exception_ptr& error) {
    LogState& s = State();
    std::lock_guard lock(s.gate);
    if (s.fd < 0) return;
    WriteRepeatSummariesLocked(s, false);
    try {
        std::string line = Format(std::chrono::system_clock::now(), level, CurrentThreadName(), message, error);
        line += '\n';
        WriteLineLocked(s, line);
    } catch (...) {
        // the log never fails its caller
    }
}

void AppLog::Debug(std::string_view message) { Write(LogLevel::Debug, message, nullptr); }
void AppLog::Info(std::string_view message) { Write(LogLevel::Info, message, nullptr); }
void AppLog::Warning(std::string_view message, std::exception_ptr error) { Write(LogLevel::Warning, message, error); }
void AppLog::Error(std::string_view message, std::exception_ptr error) { Write(LogLevel::Error, message, error); }
void AppLog::Critical(std::string_view message, std::exception_ptr error) { Write(LogLevel::Critical, message, error); }

void AppLog::Uncaught(std::string_view origin, std::exception_ptr error) {
    // Preset to a first, reportable occurrence, so that if Register itself throws, the error is
    // still logged.
    RepeatedErrorThrottle::Registration r{1, true};
    try {
        r = Throttle().Register(error);
    } catch (...) {
    }
    if (!r.Report) return;
    std::string message = fmt::format("Excepcion no capturada en {}", origin);
    // The count appears from the second occurrence on: a reported fifth one ends in "(ocurrencia
    // 5)".
    if (r.Count >= 2) message += fmt::format(" (ocurrencia {})", r.Count);
    Write(LogLevel::Critical, message, error);
}

}  // namespace vc::core::common
