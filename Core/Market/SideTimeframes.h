#pragma once

#include <array>

#include "Core/Market/Timeframes.h"

namespace vc::core::market {

// The two timeframes the side panes show next to a main chart.
struct SideTimeframes {
    static constexpr std::array<const Timeframe*, 6> Ladder = {&Timeframes::M1, &Timeframes::M5, &Timeframes::M15,
                                                               &Timeframes::H1, &Timeframes::H4, &Timeframes::D1};
    static constexpr std::array<int, 2> StepsAbove = {2, 4};
    static constexpr int Count = static_cast<int>(StepsAbove.size());

    static std::array<const Timeframe*, Count> For(const Timeframe& main) noexcept;
};

}  // namespace vc::core::market
