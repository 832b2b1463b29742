/*
 * Holds the stored options as one plain record with its defaults, and leaves comparison to a field
 * table. Equality covers what the table returned by Fields() lists, not what is declared here, so
 * a new option needs an entry there to take part in operator==.
 */
#pragma once
// Settings of the consolidation zones ("range_detector").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct RangeDetectorSettings {
    static constexpr std::string_view TypeName = "RangeDetectorSettings";

    // As an optional text this can hold no value at all, which is a state apart from an empty
    // string; the other optional texts below work alike.
    std::optional<std::string> DetectionMode = "candles";
    std::int32_t ShowLastZones = 3;
    std::optional<std::string> Invalidation = "close";
    bool MergeOverlap = true;
    std::int32_t MinCompressedCandles = 4;
    std::int32_t MinLowAdxCandles = 2;
    std::int32_t AdxLength = 10;
    std::int32_t AdxSmoothing = 10;
    std::int32_t AdxThreshold = 15;
    std::int32_t MinCandlesInRange = 20;
    std::int32_t MinFavourableTouches = 3;
    double TouchTolerancePercent = 10.0;
    std::int32_t ImpulseLookback = 10;
    bool ShowDelta = true;
    bool ShowDeltaPercent = true;
    std::optional<std::string> BullColor = "#7f26a69a";
    std::optional<std::string> BearColor = "#7fef5350";
    std::optional<std::string> ZoneColor = "#66808080";
    bool ShowBands = false;
    bool ShowBand1 = true;
    double Band1Distance = 1.0;
    bool ShowBand2 = false;
    double Band2Distance = 2.5;

    bool operator==(const RangeDetectorSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<RangeDetectorSettings>& Fields();
};

}  // namespace vc::core::indicators
