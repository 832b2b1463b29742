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
};

}  // namespace vc::core::brokers
