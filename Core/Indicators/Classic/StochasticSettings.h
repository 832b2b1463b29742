/*
 * Holds the window, the two smoothings and the line colours of the stochastic.
 */
#pragma once
// Settings of the stochastic oscillator ("stochastic").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::indicators {

struct StochasticSettings {
    static constexpr std::string_view TypeName = "StochasticSettings";

    std::int32_t KPeriod = 14;
    std::int32_t KSmooth = 3;
    std::int32_t DPeriod = 3;
    std::optional<std::string> KColor = "#ff58a6ff";
    std::optional<std::string> DColor = "#fff0883e";

    // Runs over the entries of the field table, so a new member is compared only once Fields()
    // lists it.
    bool operator==(const StochasticSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<StochasticSettings>& Fields();
};

}  // namespace vc::core::indicators
