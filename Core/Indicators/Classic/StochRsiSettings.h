/*
 * Holds the two window lengths, the two smoothings and the line colours of the stochastic RSI.
 */
#pragma once
// Settings of the stochastic RSI oscillator ("stoch_rsi").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct StochRsiSettings {
    static constexpr std::string_view TypeName = "StochRsiSettings";

    std::int32_t RsiPeriod = 14;
    std::int32_t StochPeriod = 14;
    std::int32_t KSmooth = 3;
    std::int32_t DPeriod = 3;
    std::optional<std::string> KColor = "#ff58a6ff";
    std::optional<std::string> DColor = "#fff0883e";

    // The field table decides what is compared, so a member added here also needs its entry in
    // Fields() to make two settings differ.
    bool operator==(const StochRsiSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<StochRsiSettings>& Fields();
};

}  // namespace vc::core::indicators
