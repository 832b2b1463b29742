#pragma once
// Settings of the strong order blocks ("strong_ob"); also the order-block settings of the
// automatic strategies.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct StrongObSettings {
    static constexpr std::string_view TypeName = "StrongObSettings";

    double MaxWickPercent = 25.0;
    double MaxPullbackPercent = 30.0;
    double MinBodyAtr = 0.5;
    std::int32_t MinObSizeTicks = 3;
    std::optional<std::string> BullishColor = "#5532cd32";
    std::optional<std::string> BearishColor = "#55fa5050";
    std::optional<std::string> BorderColor = "#ffffd700";
    bool ShowLabel = true;

    bool operator==(const StrongObSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<StrongObSettings>& Fields();
};

}  // namespace vc::core::indicators
