/*
 * Carries the values the levels are computed and drawn with, compared through the field table
 * instead of member by member.
 */
#pragma once
// Settings of the average daily range levels ("adr").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct AdrSettings {
    static constexpr std::string_view TypeName = "AdrSettings";

    std::int32_t Days = 14;
    std::int32_t LevelPercent = 50;
    std::int32_t DayStartHourUtc = 0;
    bool ShowOpen = true;
    // Without a value the segments get an empty colour string.
    std::optional<std::string> Color = "#fff2cc60";
    std::int32_t LineWidth = 1;

    bool operator==(const AdrSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<AdrSettings>& Fields();
};

}  // namespace vc::core::indicators
