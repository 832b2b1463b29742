#pragma once

#include <cstdint>

namespace vc::core::autostrategies {

// One trading window of the day: minutes after midnight, start included, end excluded;
// 0 <= Start < End <= 1440.
struct SessionWindow {
    std::int32_t Start = 0;
    std::int32_t End = 0;

    bool operator==(const SessionWindow&) const = default;
};

}  // namespace vc::core::autostrategies
