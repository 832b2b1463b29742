/*
 * Holds the start, step and cap of the SAR's acceleration and the look of its dots, with defaults
 * that apply until a field is set.
 */
#pragma once
// Settings of the parabolic SAR ("psar").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct ParabolicSarSettings {
    static constexpr std::string_view TypeName = "ParabolicSarSettings";

    double Start = 0.02;
    double Increment = 0.02;
    double Maximum = 0.2;
    std::optional<std::string> UpColor = "#ff2ea67a";
    std::optional<std::string> DownColor = "#ffe5534b";
    std::int32_t DotSize = 2;

    // Compares through the field table, so a new member needs an entry in Fields() to count.
    bool operator==(const ParabolicSarSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<ParabolicSarSettings>& Fields();
};

}  // namespace vc::core::indicators
