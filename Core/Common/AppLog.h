#pragma once
// The process-wide application log: one file per run, one line per entry, flushed per write.

#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/LogLevel.h"

namespace vc::core::common {

class RepeatedErrorThrottle;

class AppLog {
public:
    // Opens a new run file in `folder` (created when missing) after pruning old runs, and writes
    // the start lines. Raises an Error when the folder or the file cannot be made; the log then
    // stays closed. Closes the previous file when called again.
    static std::filesystem::path Configure(
        const std::filesystem::path& folder,
        std::optional<std::chrono::system_clock::time_point> time = std::nullopt,
        std::optional<long> processId = std::nullopt);

    // Flushes and closes the file; later entries are dropped.
    static void Shutdown();

    static void Debug(std::string_view message);
    static void Info(std::string_view message);
    static void Warning(std::string_view message, std::exception_ptr error = nullptr);
    static void Error(std::string_view message, std::exception_ptr error = nullptr);
    static void Critical(std::string_view message, std::exception_ptr error = nullptr);

    // A throttled Critical entry for an error nobody handled: the 1st, 100th, 200th … occurrence.
    static void Uncaught(std::string_view origin, std::exception_ptr error);

    // The text of one entry (without the final line break).
    static std::string Format(std::chrono::system_clock::time_point time, LogLevel level,
                              std::string_view threadName, std::string_view message,
                              const std::exception_ptr& error);

    // Path of the current run file, none before the first Configure (kept after Shutdown).
    static std::optional<std::filesystem::path> CurrentFile();

    static RepeatedErrorThrottle& Throttle();

private:
    static void Write(LogLevel level, std::string_view message, const std::exception_ptr& error);
};

}  // namespace vc::core::common
