#pragma once
// How many more entry orders a strategy may have working: its live-order limit and, when the
// account reports its available funds and a margin per contract is set, what those funds carry.

#include <concepts>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ranges>
#include <type_traits>

#include "Core/AutoStrategies/AutoStrategySettings.h"

namespace vc::core::autostrategies {

class OrderCapacity {
public:
    // MaxLiveOrders - liveOrders, limited by floor(funds / (MarginPerContract * Contracts)) when the
    // funds are known and the margin is not 0 or less (negative funds count as 0); never below 0.
    static std::int32_t Additional(const AutoStrategySettings& settings, std::optional<double> availableFunds,
                                   std::int32_t liveOrders);

    // liveOrders + Additional.
    static std::int32_t Total(const AutoStrategySettings& settings, std::optional<double> availableFunds,
                              std::int32_t liveOrders);

    // The pending order placed on the earliest candle (the first of equals in the given order), or
    // null when there are none.
    template <std::ranges::forward_range R, class F>
    requires std::convertible_to<std::invoke_result_t<F&, std::ranges::range_reference_t<R>>, std::int32_t>
    static auto Oldest(R& orders, F candleIndexOf) -> decltype(&*std::ranges::begin(orders)) {
        decltype(&*std::ranges::begin(orders)) oldest = nullptr;
        std::int32_t best = 0;
        for (auto& order : orders) {
            const std::int32_t index = candleIndexOf(order);
            if (!oldest || index < best) {
                oldest = &order;
                best = index;
            }
        }
        return oldest;
    }
};

}  // namespace vc::core::autostrategies
