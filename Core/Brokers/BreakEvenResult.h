#pragma once

namespace vc::core::brokers {

// What a break-even request came to; BreakEvenMessages has the user's text of each.
enum class BreakEvenResult {
    Applied = 0,
    NoPosition = 1,
    NoQuote = 2,
    PriceBeyondEntry = 3,
    AlreadyProtected = 4,
    ExternalStop = 5,
    StopsGone = 6,  // the stops to move left the book before any was moved
};

}  // namespace vc::core::brokers
