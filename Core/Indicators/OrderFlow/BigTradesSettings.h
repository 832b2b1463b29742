/*
 * Carries the values that BigTradesScanner uses to choose trades and BigTradesIndicator uses to
 * draw them, with defaults that apply to a freshly made object.
 */
#pragma once
// Settings of the big-trades bubbles ("big_trades").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct BigTradesSettings {
    static constexpr std::string_view TypeName = "BigTradesSettings";

    double Multiplier = 8.0;
    double MinimumSize = 5.0;
    // Counts trades of the current period before the judged candle, not candles.
    std::int32_t WarmupTrades = 50;
    std::optional<std::string> SessionStart = "00:00";
    std::optional<std::string> Timezone = "Europe/Madrid";
    bool RestartAtRth = true;
    std::optional<std::string> RthOpen = "09:30";
    std::optional<std::string> RthClose = "16:00";
    bool ShowBuys = true;
    bool ShowSells = true;
    std::optional<std::string> BuyColor = "#ff3fb950";
    std::optional<std::string> SellColor = "#fff85149";
    // BuildOverlay derives the fill's alpha from this percentage for both side colours.
    std::int32_t OpacityPercent = 30;
    std::int32_t MinDiameter = 6;
    std::int32_t MaxDiameter = 26;
    bool ShowLabels = true;

    // Compares through the field table, so a member counts only if it is listed there.
    bool operator==(const BigTradesSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<BigTradesSettings>& Fields();
};

}  // namespace vc::core::indicators
