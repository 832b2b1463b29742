/*
 * Holds the thresholds and display choices of the absorption signals as plain values with
 * defaults, and compares them through the field table that describes them.
 */
#pragma once
// Settings of the absorption signals ("absorption").

#include <cstdint>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct AbsorptionSettings {
    static constexpr std::string_view TypeName = "AbsorptionSettings";

    std::int32_t WickPercent = 60;
    std::int32_t MinWickSizePercent = 50;
    bool DetectEffortResult = true;
    std::int32_t EffortThresholdPercent = 25;
    std::int32_t ResultThresholdPercent = 25;
    std::int32_t MinEffortVsAveragePercent = 100;
    // The window ends with the judged candle itself, so 50 means that candle and the 49 before it.
    std::int32_t EffortAverageBars = 50;
    bool ShowWickLabels = true;
    bool ShowEffortLabels = true;
    std::int32_t LabelFontSize = 10;
    std::int32_t LabelOffsetPx = 0;

    bool operator==(const AbsorptionSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<AbsorptionSettings>& Fields();
};

}  // namespace vc::core::indicators
