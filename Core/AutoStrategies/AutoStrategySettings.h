#pragma once
// One automatic strategy of a chart: which strategy ("strongob": limit entries at strong order
// blocks, or "rangos": range and pattern setups), its contracts and reward/risk, its trading windows
// in Madrid time, the daily loss limit and the order-admission limits. An immutable value; a change
// is a copy. Read from a document, an absent key gives its member the zero value (null, 0, false),
// which Normalized then turns into a valid one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"
#include "Core/RangeStrategy/RangeStrategySettings.h"

namespace vc::core::autostrategies {

struct AutoStrategySettings {
    static constexpr std::string_view TypeName = "AutoStrategySettings";
    static constexpr std::int32_t MaxContracts = 20;
    static constexpr std::string_view StrongObKey = "strongob";
    static constexpr std::string_view RangesKey = "rangos";

    std::optional<std::string> Strategy = std::string(StrongObKey);
    std::optional<rangestrategy::RangeStrategySettings> Ranges = rangestrategy::RangeStrategySettings{};
    std::int32_t Contracts = 1;                          // per entry order
    double RiskReward = 1.0;                             // target distance in multiples of the risk
    std::int32_t MaxIdleCandles = 20;                    // age at which an unfilled entry is withdrawn
    std::optional<std::string> Sessions = "8:00-21:00";  // Madrid trading windows
    double DailyLossLimit = 0;                           // account currency; 0: none
    std::int32_t MaxLiveOrders = 6;                      // working entry orders at once
    std::int32_t MaxNewOrdersPerCandle = 2;
    std::int32_t CancelRearmBlockMs = 750;  // pause after a cancellation
    double MarginPerContract = 2000;        // limits orders by available funds; 0: no limit

    // A copy with every member in range: Strategy "rangos" (exactly) or "strongob"; Ranges
    // normalised; Contracts 1..20, RiskReward 0.25..10, MaxIdleCandles 1..500, MaxLiveOrders 1..50,
    // MaxNewOrdersPerCandle 1..10, CancelRearmBlockMs 0..10000; Sessions in canonical form, or
    // "8:00-21:00" when it is not a schedule; DailyLossLimit and MarginPerContract at least 0 (-0
    // too). NaN numbers stay NaN. An InvalidOperationError when Ranges is absent.
    AutoStrategySettings Normalized() const;

    bool operator==(const AutoStrategySettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<AutoStrategySettings>& Fields();
};

}  // namespace vc::core::autostrategies
