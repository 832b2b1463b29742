#pragma once
// Counts unhandled errors by type, message and throw site; tells which occurrences to log.

#include <exception>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vc::core::common {

class RepeatedErrorThrottle {
public:
    static constexpr int ReportEvery = 100;

    struct Registration {
        int Count;
        bool Report;
    };

    // Occurrences 1, 100, 200, … are reported.
    Registration Register(const std::exception_ptr& error);

    // "type|message|top frame" of an error.
    static std::string KeyOf(const std::exception_ptr& error);

    // The first line of the error's stack trace, trimmed; "" when it has none.
    static std::string TopFrame(const std::exception_ptr& error);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, int> occurrences_;
};

}  // namespace vc::core::common
