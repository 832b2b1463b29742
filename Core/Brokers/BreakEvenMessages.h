#pragma once

#include <string_view>

#include "Core/Brokers/BreakEvenResult.h"

namespace vc::core::brokers {

class BreakEvenMessages {
public:
    // The text the trading panel shows for a break-even result.
    static std::string_view ByResult(BreakEvenResult result) noexcept;
};

}  // namespace vc::core::brokers
