#pragma once
// Settings of the ease of movement per aggressive volume ("ease").

#include <cstdint>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct EaseSettings {
    static constexpr std::string_view TypeName = "EaseSettings";

    std::int32_t MedianBars = 50;
    std::int32_t ConfirmPercent = 150;
    std::int32_t OpposingMaxPercent = 100;
    std::int32_t FullScalePercent = 300;

    bool operator==(const EaseSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<EaseSettings>& Fields();
};

}  // namespace vc::core::indicators
