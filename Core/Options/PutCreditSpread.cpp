/*
 * Decides whether a strategy is a put spread sold for a credit, giving the plan or the first
 * refusal that applies. Check tells the sold leg from the bought one by the sign of the quantity,
 * so their order in the strategy does not matter. It then tests kind, series, quantities, strikes
 * and prices in turn, and later steps rely on earlier ones.
 */
#include "Core/Options/PutCreditSpread.h"

#include <algorithm>

#include "Core/Options/OptionOrderPlanner.h"

namespace vc::core::options {

PutCreditSpreadCheck PutCreditSpread::Fail(std::string error) { return PutCreditSpreadCheck{std::nullopt, std::move(error)}; }

PutCreditSpreadCheck PutCreditSpread::Check(const OptionStrategy& strategy, std::int32_t maxContracts) {
    const std::vector<StrategyLeg>& legs = strategy.Legs();
    if (legs.size() != 2) return Fail("Un put spread tiene exactamente dos patas: vende un put y compra otro mas bajo");
    const auto sold = std::find_if(legs.begin(), legs.end(), [](const StrategyLeg& l) { return l.Quantity < 0; });
    const auto bought = std::find_if(legs.begin(), legs.end(), [](const StrategyLeg& l) { return l.Quantity > 0; });
    // Two sold or two bought legs leave one search at the end, so this must come before either
    // iterator is dereferenced.
    if (sold == legs.end() || bought == legs.end()) return Fail("Hace falta una pata vendida y otra comprada");
    const StrategyLeg& shortPut = *sold;
    const StrategyLeg& longPut = *bought;
    if (shortPut.Right != OptionRight::Put || longPut.Right != OptionRight::Put) return Fail("Las dos patas deben ser puts");
    if (shortPut.Underlying != longPut.Underlying || shortPut.Expiry != longPut.Expiry ||
        shortPut.TradingClass != longPut.TradingClass || shortPut.Multiplier != longPut.Multiplier)
        return Fail("Las dos patas deben ser del mismo subyacente, vencimiento y clase");
    // In 64 bits: the lowest 32-bit quantity has no 32-bit negation.
    if (-static_cast<std::int64_t>(shortPut.Quantity) != longPut.Quantity)
        return Fail("Las dos patas deben tener la misma cantidad");
    // Equal strikes are refused too, as they would leave a spread of width 0.
    if (longPut.Strike >= shortPut.Strike) return Fail("El put vendido debe tener el strike mas alto");
    // Both quantities have the same size by now, so testing the bought leg covers the sold one.
    if (longPut.Quantity > maxContracts)
        return Fail(OptionOrderPlanner::QuantityRefusal(maxContracts));
    if (!shortPut.Price || !longPut.Price) return Fail(OptionOrderPlanner::UnpricedMessage);
    // Selling at 3.20 and buying at 1.20 gives a credit of 2.00 per unit of the underlying; with
    // strikes 5000 and 4950 that is below the width of 50 and passes.
    const double credit = *shortPut.Price - *longPut.Price;
    if (credit <= 0) return Fail("El spread no da credito con estos precios (venderias por menos de lo que pagas)");
    // The width is the most the spread can lose at expiry before the credit, so a credit that
    // reached it would leave no possible loss.
    if (credit >= shortPut.Strike - longPut.Strike)
        return Fail("El credito no puede igualar o superar el ancho del spread: precios incoherentes");
    // The bought leg supplies the quantity because its sign is positive.
    return PutCreditSpreadCheck{PutCreditSpreadPlan{shortPut, longPut, longPut.Quantity, credit}, std::nullopt};
}

}  // namespace vc::core::options
