#pragma once

#include <string_view>

namespace vc::core::macro {

// What a macro event means in plain words, and how the market usually reads a higher figure:
// Direction +1 bullish, -1 bearish, 0 when the event has no direction.
struct MacroExplanation {
    std::string_view Text;
    bool HasDirection = false;
    int Direction = 0;

    bool operator==(const MacroExplanation&) const = default;
};

}  // namespace vc::core::macro
