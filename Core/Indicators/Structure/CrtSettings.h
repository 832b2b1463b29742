#pragma once
// Settings of the candle-range patterns ("crt"): read by the chart engine, the renderer, the
// tick backtest and the entry alerts, not drawn through an overlay.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct CrtSettings {
    static constexpr std::string_view TypeName = "CrtSettings";

    std::int32_t LookbackBars = 100;
    double RiskRewardRatio = 1.5;
    bool TrendOnly = false;
    std::optional<std::string> RthStart = "09:30";
    std::optional<std::string> RthEnd = "16:00";
    bool ShowPending = true;
    bool ShowInvalidated = false;
    bool ShowZones = true;
    bool ShowStats = true;
    bool ShowLabels = true;
    bool AlertOnEntry = true;

    bool operator==(const CrtSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<CrtSettings>& Fields();
};

}  // namespace vc::core::indicators
