/*
 * Holds the values that decide which pivots are paired, which divergences are kept and how their
 * lines look.
 */
#pragma once
// Settings of the delta divergences ("delta_divergence").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct DeltaDivergenceSettings {
    static constexpr std::string_view TypeName = "DeltaDivergenceSettings";

    // A pivot needs both widths around it, 11 candles with these defaults.
    std::int32_t LeftBars = 5;
    std::int32_t RightBars = 5;
    // Counted from pivot to pivot, with both limits allowed.
    std::int32_t MinBarsBetween = 5;
    std::int32_t MaxBarsBetween = 100;
    std::optional<std::string> Timezone = "Europe/Madrid";
    bool DetectBullish = true;
    bool DetectBearish = true;
    // Covers hidden divergences of both directions, whatever the two switches above say.
    bool DetectHidden = false;
    std::optional<std::string> BullishColor = "#ff3fb950";
    std::optional<std::string> BearishColor = "#fff85149";
    std::int32_t LineWidth = 2;
    bool ShowLabel = true;

    bool operator==(const DeltaDivergenceSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<DeltaDivergenceSettings>& Fields();
};

}  // namespace vc::core::indicators
