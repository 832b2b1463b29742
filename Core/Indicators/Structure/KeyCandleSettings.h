/*
 * Holds the key candle settings as plain values with their defaults, and pairs them with a static
 * field table that describes the same members. Equality is delegated to that table, so the struct
 * and the table have to change together.
 */
#pragma once
// Settings of the key candles and significant breakouts ("key_candle").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct KeyCandleSettings {
    static constexpr std::string_view TypeName = "KeyCandleSettings";

    std::int32_t PivotLeftBars = 10;
    std::int32_t PivotRightBars = 10;
    std::int32_t MaxActiveLevels = 5;
    double BreakoutStrengthMultiplier = 0.5;
    std::int32_t FvgBoxExtendBars = 5;
    std::int32_t MaxLevelAgeBars = 50;
    bool OnlyWithTrend = false;
    bool ShowStructureLabels = true;
    double StructureReactionAtr = 2.0;
    // The colours are optional, so an absent colour stays distinct from an empty string.
    std::optional<std::string> ResistanceColor = "#FF089981";
    std::optional<std::string> SupportColor = "#FFF23645";
    std::optional<std::string> ExpiredColor = "#FF787B86";
    std::int32_t BoxBackgroundTransparency = 85;

    bool operator==(const KeyCandleSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<KeyCandleSettings>& Fields();
};

}  // namespace vc::core::indicators
