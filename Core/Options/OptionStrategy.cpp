/*
 * Keeps the strategy's legs in one vector and looks them up by a linear search on their Key().
 * Add, SetQuantity and SetPrice act on the first match through Find, while Remove erases every
 * match. Add and SetQuantity both drop a leg whose quantity comes to 0, so no stored leg has
 * quantity 0.
 */
#include "Core/Options/OptionStrategy.h"

#include <algorithm>
#include <limits>

namespace vc::core::options {

namespace {

// A sum of two quantities, held at the 32-bit bounds instead of wrapping round to the other side.
std::int32_t AddQuantities(std::int32_t a, std::int32_t b) noexcept {
    // Widened before adding, so the sum itself cannot overflow: 2147483647 + 1 is then held at
    // 2147483647.
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// The iterator holds only until legs_ next grows or loses a leg, so callers use it at once.
std::vector<StrategyLeg>::iterator OptionStrategy::Find(std::string_view key) {
    return std::find_if(legs_.begin(), legs_.end(), [key](const StrategyLeg& l) { return l.Key() == key; });
}

void OptionStrategy::Add(const StrategyLeg& leg) {
    const auto existing = Find(leg.Key());
    if (existing == legs_.end()) {
        if (leg.Quantity != 0) legs_.push_back(leg);
        return;
    }
    const std::int32_t sum = AddQuantities(existing->Quantity, leg.Quantity);
    // Opposite legs cancel: 2 and -2 remove the leg, while 3 and -1 leave it at 2.
    if (sum == 0) {
        legs_.erase(existing);
        return;
    }
    // Only quantity and price are taken from the new leg; the stored leg's other fields stay as
    // they were.
    existing->Quantity = sum;
    if (leg.Price) existing->Price = leg.Price;
}

std::int32_t OptionStrategy::Remove(std::string_view key) {
    const auto before = legs_.size();
    std::erase_if(legs_, [key](const StrategyLeg& l) { return l.Key() == key; });
    return static_cast<std::int32_t>(before - legs_.size());
}

void OptionStrategy::SetQuantity(std::string_view key, std::int32_t quantity) {
    const auto leg = Find(key);
    if (leg == legs_.end()) return;
    if (quantity == 0) legs_.erase(leg);
    else leg->Quantity = quantity;
}

void OptionStrategy::SetPrice(std::string_view key, std::optional<double> price) {
    if (!price) return;
    const auto leg = Find(key);
    if (leg != legs_.end()) leg->Price = price;
}

double OptionStrategy::NetPremium() const noexcept {
    double sum = 0;
    // A leg without a premium adds 0, so the total is partial while HasUnpricedLegs is true.
    for (const StrategyLeg& l : legs_) sum += l.Premium().value_or(0.0);
    return sum;
}

bool OptionStrategy::HasUnpricedLegs() const noexcept {
    return std::any_of(legs_.begin(), legs_.end(), [](const StrategyLeg& l) { return !l.Price; });
}

}  // namespace vc::core::options
