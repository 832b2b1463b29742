/*
 * Defines log levels numbered in rising order of severity and gives each a fixed English name.
 */
#pragma once

#include <string_view>

namespace vc::core::common {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Critical = 4 };

constexpr std::string_view LogLevelName(LogLevel level) noexcept {
    switch (level) {
        case LogLevel::Debug: return "Debug";
        case LogLevel::Info: return "Info";
        case LogLevel::Warning: return "Warning";
        case LogLevel::Error: return "Error";
        case LogLevel::Critical: return "Critical";
    }
    // Reached only by a value outside the enum, such as a cast integer.
    return "Unknown";
}

}  // namespace vc::core::common
