/*
 * Holds the three periods and four colours of one MACD panel, compared through the table behind
 * Fields().
 */
#pragma once
// Settings of the MACD oscillator ("macd").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct MacdSettings {
    static constexpr std::string_view TypeName = "MacdSettings";

    // The periods count candles; the slower average decides where the MACD line begins, at index
    // 25 for 26.
    std::int32_t Fast = 12;
    std::int32_t Slow = 26;
    std::int32_t Signal = 9;
    std::optional<std::string> MacdColor = "#ff58a6ff";
    std::optional<std::string> SignalColor = "#fff0883e";
    std::optional<std::string> PositiveColor = "#802ea67a";
    std::optional<std::string> NegativeColor = "#80e5534b";

    // A member missing from Fields() would not be compared.
    bool operator==(const MacdSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<MacdSettings>& Fields();
};

}  // namespace vc::core::indicators
