/*
 * Holds the values of one set of bands with their defaults; Fields() supplies the table through
 * which two sets are compared.
 */
#pragma once
// Settings of the Bollinger bands ("bollinger").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct BollingerSettings {
    static constexpr std::string_view TypeName = "BollingerSettings";

    std::int32_t Period = 20;
    double Multiplier = 2.0;
    // While true, the bands disappear only when a heads-up display exists and reports no range.
    bool OnlyWhenRanging = true;
    bool ShowMiddle = true;
    std::optional<std::string> BandColor = "#ffffd600";
    std::optional<std::string> MiddleColor = "#ff9e9e9e";
    std::int32_t LineWidth = 1;

    // Covers the members listed in Fields(), so a new one needs an entry there.
    bool operator==(const BollingerSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<BollingerSettings>& Fields();
};

}  // namespace vc::core::indicators
