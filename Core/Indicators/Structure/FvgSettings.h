/*
 * Carries the gap detection options with their defaults; equality is delegated to the field table.
 */
#pragma once
// Settings of the fair-value gaps ("fvg").

#include <cstdint>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct FvgSettings {
    static constexpr std::string_view TypeName = "FvgSettings";

    std::int32_t MinGapTicks = 1;
    // When false, Detect returns only gaps that are still open.
    bool ShowFilled = true;

    bool operator==(const FvgSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<FvgSettings>& Fields();
};

}  // namespace vc::core::indicators
