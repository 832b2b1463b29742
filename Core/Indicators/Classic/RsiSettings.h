/*
 * Holds the RSI's period, its two guide levels and its line colour.
 */
#pragma once
// Settings of the RSI oscillator ("rsi").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct RsiSettings {
    static constexpr std::string_view TypeName = "RsiSettings";

    std::int32_t Period = 14;
    std::int32_t Overbought = 70;
    std::int32_t Oversold = 30;
    std::optional<std::string> Color = "#ffb084f5";

    // Equality is left to the field table; a member without an entry in Fields() would not take
    // part.
    bool operator==(const RsiSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<RsiSettings>& Fields();
};

}  // namespace vc::core::indicators
