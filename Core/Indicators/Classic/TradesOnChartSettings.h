/*
 * Holds which trades are shown, whether exits are marked, and the sizes and colours used.
 */
#pragma once
// Settings of the journal trades drawn on the chart ("trades_on_chart").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct TradesOnChartSettings {
    static constexpr std::string_view TypeName = "TradesOnChartSettings";

    bool ShowPaper = true;
    bool ShowReal = true;
    bool ShowExit = true;
    std::int32_t ArrowSize = 14;
    std::int32_t LineOpacityPercent = 60;
    // Colour texts put alpha first, so the leading ff makes all three defaults opaque; the line
    // has its own opacity in LineOpacityPercent.
    std::optional<std::string> BuyColor = "#ff3fb950";
    std::optional<std::string> SellColor = "#fff85149";
    std::optional<std::string> LineColor = "#ff8b949e";

    // A member left out of Fields() would not be compared.
    bool operator==(const TradesOnChartSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<TradesOnChartSettings>& Fields();
};

}  // namespace vc::core::indicators
