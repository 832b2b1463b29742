#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Core/Options/OptionRight.h"

namespace vc::core::options {

// One option of a strategy. Prices are per unit of the underlying; a positive quantity buys and a
// negative one sells. Immutable by use: a change is a copy with the new value.
struct StrategyLeg {
    std::string Underlying;
    std::string Expiry;  // "yyyyMMdd" as the chain gives it
    std::string TradingClass;
    double Multiplier = 0;  // units of the underlying per contract
    OptionRight Right = OptionRight::Call;
    double Strike = 0;
    std::int32_t Quantity = 0;
    std::optional<double> Price;  // absent while no quote is known
    std::string SecType = "OPT";
    std::string Exchange = "SMART";
    std::string Currency = "USD";

    // "Underlying|TradingClass|Expiry|Right|Strike", the strike as "0.####" in Spanish: the contract
    // within a strategy.
    std::string Key() const;
    bool IsBuy() const noexcept { return Quantity > 0; }
    // Price × quantity × multiplier: positive is paid, negative received; absent while unpriced.
    std::optional<double> Premium() const noexcept;

    // The eleven fields, then Key, IsBuy and Premium (diagnostics).
    std::string ToString() const;

    // Every field in order; texts ordinally, doubles with NaN equal to NaN, the price by presence
    // and then by value.
    bool operator==(const StrategyLeg& o) const noexcept;
};

}  // namespace vc::core::options
