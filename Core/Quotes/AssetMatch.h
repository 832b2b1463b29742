#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Market/Instrument.h"

namespace vc::core::quotes {

// One instrument found by a symbol search, with its contract details.
struct AssetMatch {
    std::string Symbol;
    std::string Description;
    std::string Exchange;
    double TickSize = 0;
    double PointValue = 0;
    std::string SecType;
    std::string Currency;
    std::string PrimaryExchange;

    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> MicroForFullSize = {{
        {"ES", "MES"},
        {"NQ", "MNQ"},
        {"CL", "MCL"},
        {"GC", "MGC"},
    }};
    static constexpr double MinimumStockTick = 0.01;

    bool IsStock() const noexcept { return SecType == "STK"; }

    // "AAPL · Apple · acción · NASDAQ (USD)" or "ES · E-mini · futuro · CME · tick 0.25 · $50/punto".
    std::string Label() const;

    // The instrument to register: simulated start price 100, and the micro contract as trade
    // symbol when the symbol has one that is registered.
    market::Instrument ToInstrument() const;

    bool operator==(const AssetMatch&) const = default;
};

}  // namespace vc::core::quotes
