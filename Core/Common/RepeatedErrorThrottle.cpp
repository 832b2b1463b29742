/*
 * Keeps one counter for each distinct error and decides from its value whether this occurrence is
 * worth a log line. The key is built before the lock is taken, so the lock covers only the map and
 * its counters.
 */
#include "Core/Common/RepeatedErrorThrottle.h"

#include <limits>

#include "Core/Common/Errors.h"

namespace vc::core::common {

namespace {

std::string Trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

// A trace without a line break is taken whole, since substr accepts npos as the length.
std::string FirstLine(const std::string& trace) { return Trim(std::string_view(trace).substr(0, trace.find('\n'))); }

}  // namespace

std::string RepeatedErrorThrottle::TopFrame(const std::exception_ptr& error) {
    return FirstLine(DescribeError(error).StackTrace);
}

std::string RepeatedErrorThrottle::KeyOf(const std::exception_ptr& error) {
    const ErrorDescription d = DescribeError(error);
    return d.TypeName + "|" + d.Message + "|" + FirstLine(d.StackTrace);
}

RepeatedErrorThrottle::Registration RepeatedErrorThrottle::Register(const std::exception_ptr& error) {
    const std::string key = KeyOf(error);
    std::lock_guard lock(mutex_);
    int& stored = occurrences_[key];
    const int previous = stored;
    // The counter stops at the largest int instead of overflowing; 2147483647 is not a multiple of
    // 100, so a full counter reports nothing more.
    if (stored < std::numeric_limits<int>::max()) ++stored;
    return {stored, previous == 0 || stored % ReportEvery == 0};
}

}  // namespace vc::core::common
