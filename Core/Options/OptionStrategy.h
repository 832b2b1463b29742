#pragma once
// The legs of the strategy builder, in the order they were added. Not synchronised: one window
// owns it on the UI thread.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Core/Options/StrategyLeg.h"

namespace vc::core::options {

class OptionStrategy {
public:
    const std::vector<StrategyLeg>& Legs() const noexcept { return legs_; }

    // Merges into the first leg of the same key (quantities add; a sum of 0 removes it; the new
    // price replaces the old one only when present), else appends; a new leg of quantity 0 is
    // ignored. A merged leg keeps its place.
    void Add(const StrategyLeg& leg);
    // Removes every leg with the key; returns how many.
    std::int32_t Remove(std::string_view key);
    void Clear() noexcept { legs_.clear(); }
    // On the first leg with the key: 0 removes it, any other quantity replaces it (price kept).
    void SetQuantity(std::string_view key, std::int32_t quantity);
    // On the first leg with the key: a present price replaces the leg's; an absent one changes nothing.
    void SetPrice(std::string_view key, std::optional<double> price);

    // Sum of the legs' premiums, unpriced legs counting 0.
    double NetPremium() const noexcept;
    bool HasUnpricedLegs() const noexcept;

private:
    std::vector<StrategyLeg>::iterator Find(std::string_view key);

    std::vector<StrategyLeg> legs_;
};

}  // namespace vc::core::options
