/*
 * Builds option legs for tests. Call and Put fix the right and pass the rest to Leg, which fills a
 * StrategyLeg with the shared series and the caller's strike, quantity, price and multiplier.
 */
#pragma once
// Legs for the options tests: one series (SPX, SPXW, 19 December 2025, multiplier 100) unless told.

#include <cstdint>
#include <optional>

#include "Core/Options/StrategyLeg.h"

namespace vc::test {

// Nothing is checked here: a negative quantity reaches the leg with its sign, and std::nullopt as
// price gives a leg without a price.
inline core::options::StrategyLeg Leg(core::options::OptionRight right, double strike, std::int32_t quantity,
                                      std::optional<double> price, double multiplier = 100) {
    core::options::StrategyLeg leg;
    leg.Underlying = "SPX";
    leg.Expiry = "20251219";
    leg.TradingClass = "SPXW";
    leg.Multiplier = multiplier;
    leg.Right = right;
    leg.Strike = strike;
    leg.Quantity = quantity;
    leg.Price = price;
    return leg;
}

inline core::options::StrategyLeg Call(double strike, std::int32_t quantity, std::optional<double> price,
                                       double multiplier = 100) {
    return Leg(core::options::OptionRight::Call, strike, quantity, price, multiplier);
}

inline core::options::StrategyLeg Put(double strike, std::int32_t quantity, std::optional<double> price,
                                      double multiplier = 100) {
    return Leg(core::options::OptionRight::Put, strike, quantity, price, multiplier);
}

}  // namespace vc::test
