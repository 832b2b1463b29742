/*
 * Holds the options as plain values whose defaults already form a complete set. Text options are
 * optional, which keeps an absent text distinct from an empty one. Fields() describes the members
 * to generic code and also serves the comparison, while ToProfileSettings() hands the value-area
 * options on to the profile calculation.
 */
#pragma once
// Settings of the session zones and liquidity levels ("valhalla").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"
#include "Core/Indicators/Profiles/ProfileSettings.h"

namespace vc::core::indicators {

struct ValhallaSettings {
    static constexpr std::string_view TypeName = "ValhallaSettings";

    // Both times are read in Timezone, so the three belong together: 15:30 to 22:15 in Madrid is
    // 9:30 to 16:15 in New York for most of the year.
    std::optional<std::string> RthStart = "15:30";
    std::optional<std::string> RthEnd = "22:15";
    std::optional<std::string> Timezone = "Europe/Madrid";
    bool ShowOvernight = true;
    std::int32_t OvernightSessionsToLoad = 1;
    std::optional<std::string> OvernightColor = "#ff87cefa";
    bool ShowYesterday = true;
    std::int32_t DailySessionsToLoad = 5;
    std::optional<std::string> YesterdayHighLowColor = "#ff808080";
    std::optional<std::string> ValueAreaColor = "#ffffa500";
    std::optional<std::string> PocColor = "#ffff0000";
    std::int32_t LineWidth = 2;
    bool ShowWeekly = true;
    std::int32_t WeeklySessionsToLoad = 1;
    std::optional<std::string> WeeklyHighLowColor = "#ff505050";
    std::optional<std::string> WeeklyValueAreaColor = "#ffff8c00";
    std::optional<std::string> WeeklyPocColor = "#ff8b0000";
    std::int32_t WeeklyLineWidth = 4;
    std::int32_t ValueAreaPercent = 70;
    std::int32_t ValueAreaStep = 1;
    bool ShowVolumeProfile = false;
    bool InvalidateOnPriceCross = true;
    std::optional<std::string> InvalidationMode = "rth_only";
    bool ShowLiquidity = true;
    std::int32_t LiquidityPivotBars = 10;
    std::int32_t LiquidityLookbackBars = 3000;
    std::int32_t LiquidityLevelsPerSide = 4;
    std::optional<std::string> LiquidityColor = "#ffc77dff";
    bool ShowLabels = true;

    // The profile parameters of the session profiles: the value-area share and step of these
    // settings, the rest at the profile defaults.
    ProfileSettings ToProfileSettings() const {
        ProfileSettings profile;
        profile.ValueAreaPercent = ValueAreaPercent;
        profile.ValueAreaStep = ValueAreaStep;
        return profile;
    }

    // A new member counts as a difference only once it is listed in Fields().
    bool operator==(const ValhallaSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<ValhallaSettings>& Fields();
};

}  // namespace vc::core::indicators
