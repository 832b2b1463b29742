#pragma once

namespace vc::core::history {

// Grade of the average lateness of live trade ticks.
enum class LatencyLevel {
    Good = 0,
    Warning = 1,
    Danger = 2,
};

}  // namespace vc::core::history
