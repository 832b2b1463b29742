/*
 * Holds the user's choices for the structure drawing with their defaults; the engine takes its
 * lengths, threshold and filter from here, and the overlay its switches and colours.
 */
#pragma once
// Settings of the smart-money structure ("smc").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct SmcSettings {
    static constexpr std::string_view TypeName = "SmcSettings";

    bool ShowInternal = true;
    // Unset is not the same as "all": SmcIndicator::Wanted then lets only BOS through.
    std::optional<std::string> InternalShow = "all";
    bool ConfluenceFilter = false;
    bool ShowSwing = true;
    std::optional<std::string> SwingShow = "all";
    std::int32_t SwingLength = 50;
    bool ShowSwingPoints = false;
    bool ShowStrongWeak = true;
    bool ShowEqual = true;
    std::int32_t EqualLength = 3;
    double EqualThreshold = 0.1;
    bool ShowDaily = false;
    // Eight digits with the alpha pair first, the same order that SmcIndicator::WithAlpha writes.
    std::optional<std::string> DailyColor = "#ff2f81f7";
    bool ShowWeekly = false;
    std::optional<std::string> WeeklyColor = "#ffa371f7";
    bool ShowMonthly = false;
    std::optional<std::string> MonthlyColor = "#ffdb61a2";
    std::int32_t DayStartsAt = 18;
    bool ShowZones = false;
    std::optional<std::string> BullishColor = "#ff089981";
    std::optional<std::string> BearishColor = "#fff23645";
    std::optional<std::string> EquilibriumColor = "#ff8b949e";

    // Compares through the field table, so only members registered there can count.
    bool operator==(const SmcSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<SmcSettings>& Fields();
};

}  // namespace vc::core::indicators
