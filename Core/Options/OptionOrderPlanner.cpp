/*
 * Turns a strategy into one broker order or a refusal. Build runs its checks in a fixed order, and
 * a failed one leaves through Fail with its message. It then divides the leg quantities by their
 * common divisor: the divisor becomes the number of units and the quotients become the ratios.
 * TickFor and Snap stand apart from this path and round a price to its tick.
 */
#include "Core/Options/OptionOrderPlanner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Core/Common/NumberFormat.h"
#include "Core/Common/Numeric.h"

namespace vc::core::options {

namespace {

constexpr const char* EmptyMessage = "La estrategia esta vacia";
constexpr const char* TooManyLegsMessage = "Una orden admite como mucho ";
constexpr const char* MixedSeriesMessage =
    "Todas las patas deben ser del mismo subyacente, tipo, divisa y multiplicador";
constexpr const char* MixedExchangeMessage = "Todas las patas del combinado deben cotizar en la misma bolsa";

std::string SpanishInteger(std::int32_t value) {
    return common::FormatInteger(value, "G", common::NumberCulture::Spanish);
}

}  // namespace

std::string OptionOrderPlanner::QuantityRefusal(std::int32_t maxContracts) {
    return "Cantidad no permitida: el maximo por orden es " + SpanishInteger(maxContracts);
}

OptionOrderPlanResult OptionOrderPlanner::Fail(std::string error) { return OptionOrderPlanResult{std::nullopt, std::move(error)}; }

double OptionOrderPlanner::TickFor(double price) noexcept { return std::fabs(price) >= 3 ? 0.05 : 0.01; }

double OptionOrderPlanner::Snap(double price) noexcept {
    // The tick comes from the price before rounding: 2.996 uses 0.01 and gives 3.00, while 3.02
    // uses 0.05 and also gives 3.00.
    const double tick = TickFor(price);
    return tick * common::RoundHalfAwayFromZero(price / tick, 0);
}

// Replaces the pair by the second number and the remainder until the remainder is 0: 6 and 4
// become 4 and 2, then 2 and 0, so the result is 2.
std::int64_t OptionOrderPlanner::Gcd(std::int64_t a, std::int64_t b) noexcept {
    while (b != 0) {
        // A divisor of -1 is handled apart because the lowest 64-bit value % -1 overflows, which
        // is undefined behaviour.
        const std::int64_t r = b == -1 ? 0 : a % b;
        a = b;
        b = r;
    }
    return a;
}

OptionOrderPlanResult OptionOrderPlanner::Build(const OptionStrategy& strategy, std::int32_t maxContracts) {
    const std::vector<StrategyLeg>& legs = strategy.Legs();
    if (legs.empty()) return Fail(EmptyMessage);
    if (legs.size() > static_cast<std::size_t>(MaxLegs))
        return Fail(TooManyLegsMessage + SpanishInteger(MaxLegs) + " patas");

    const StrategyLeg& first = legs.front();
    // Comparing each leg with the first is enough, since legs equal to the first are equal to one
    // another.
    const bool mixedSeries = std::any_of(legs.begin(), legs.end(), [&first](const StrategyLeg& l) {
        return l.Underlying != first.Underlying || l.SecType != first.SecType || l.Currency != first.Currency ||
               l.Multiplier != first.Multiplier;
    });
    if (mixedSeries) return Fail(MixedSeriesMessage);
    if (legs.size() > 1 &&
        std::any_of(legs.begin(), legs.end(), [&first](const StrategyLeg& l) { return l.Exchange != first.Exchange; }))
        return Fail(MixedExchangeMessage);
    // Must come before the net is summed, where each leg's price is dereferenced without another
    // test.
    if (std::any_of(legs.begin(), legs.end(), [](const StrategyLeg& l) { return !l.Price; })) return Fail(UnpricedMessage);

    // Magnitudes in 64 bits: the magnitude of the lowest 32-bit quantity does not fit in 32.
    const auto magnitude = [](const StrategyLeg& l) { return std::llabs(static_cast<long long>(l.Quantity)); };
    // Quantities 2 and -4 have the magnitudes 2 and 4, so the order is 2 units with ratios 1 and
    // 2. A single leg keeps its whole magnitude as contracts, with ratio 1.
    std::int64_t contracts = magnitude(first);
    for (std::size_t i = 1; i < legs.size(); ++i) contracts = Gcd(contracts, magnitude(legs[i]));
    // No contracts at all, or a leg too large for a 32-bit ratio, is no allowed quantity either.
    const bool oversizedLeg = std::any_of(legs.begin(), legs.end(), [&](const StrategyLeg& l) {
        return magnitude(l) > std::numeric_limits<std::int32_t>::max();
    });
    // Refusing fewer than 1 unit also protects the division by contracts below.
    if (contracts > maxContracts || contracts < 1 || oversizedLeg) return Fail(QuantityRefusal(maxContracts));

    OptionOrderPlan plan;
    plan.Contracts = static_cast<std::int32_t>(contracts);
    plan.Legs.reserve(legs.size());
    for (const StrategyLeg& l : legs) {
        // The division is exact because contracts divides every leg's magnitude.
        const auto ratio = static_cast<std::int32_t>(magnitude(l) / contracts);
        const bool buy = l.Quantity > 0;
        plan.Legs.push_back(OptionOrderLeg{l, ratio, buy ? "BUY" : "SELL"});
        // Bought legs add and sold legs subtract: buying 1 at 5.00 and selling 2 at 2.00 gives
        // 5.00 - 4.00 = 1.00, a debit.
        plan.NaturalNetPerShare += (buy ? 1 : -1) * ratio * *l.Price;
    }
    return OptionOrderPlanResult{std::move(plan), std::nullopt};
}

}  // namespace vc::core::options
