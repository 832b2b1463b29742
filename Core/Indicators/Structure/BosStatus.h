#pragma once

namespace vc::core::indicators {

// The stage of a break-of-structure pullback setup.
enum class BosStatus {
    Developing = 0,  // waiting for the pullback
    Pullback = 1,    // pullback seen, waiting for a close beyond the target
    Confirmed = 2,
};

}  // namespace vc::core::indicators
