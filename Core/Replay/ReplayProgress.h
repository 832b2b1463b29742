#pragma once

#include <functional>
#include <string>

namespace vc::core::replay {

// A progress report of a backtest step.
struct ReplayProgress {
    std::string Message;  // Spanish text for the user
    double Fraction = 0;  // completed share, 0 to 1

    bool operator==(const ReplayProgress&) const = default;
};

// Receives progress reports; the builders call it from pool threads, possibly at the same time
// and out of order. An empty function reports nothing.
using ReplayProgressSink = std::function<void(const ReplayProgress&)>;

}  // namespace vc::core::replay
