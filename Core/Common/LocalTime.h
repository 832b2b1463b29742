#pragma once
// The computer's local clock as text, for file names and log lines.

#include <chrono>
#include <string>

namespace vc::core::common {

enum class LocalTimeFormat {
    Compact,     // "yyyyMMdd-HHmmss"
    LogStamp,    // "yyyy-MM-dd HH:mm:ss.fff"
};

std::string FormatLocalTime(std::chrono::system_clock::time_point t, LocalTimeFormat format);

}  // namespace vc::core::common
