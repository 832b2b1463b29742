/*
 * Turns an entry or exit request into a limit order plan or a reason for not sending it. Both
 * methods clear the reason, run their checks in order so that the first failure is the one
 * reported, and build the plan only if none was found. Nothing is stored between calls.
 */
#include "Core/Hedge/HedgeOrders.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace vc::core::hedge {

namespace {

bool IsPrice(std::optional<double> value) { return value && std::isfinite(*value) && *value > 0; }

// The reason a quote or tick size cannot price a limit, or none.
std::optional<std::string> PricingProblem(std::optional<double> quote, double tickSize) {
    // The quote is tested before the tick size, so a missing quote is the reason given when both
    // are unusable.
    if (!IsPrice(quote)) return std::string("sin cotización");
    if (!(std::isfinite(tickSize) && tickSize > 0))
        return std::string("el tamaño de tick no es un número mayor que 0");
    return std::nullopt;
}

}  // namespace

std::optional<HedgeOrderPlan> HedgeOrders::ForEntry(std::int32_t openContracts, const HedgeSettings& settings,
                                                    std::int32_t maxOrderQuantity, std::optional<double> bid,
                                                    double tickSize, std::optional<std::string>& skipped) {
    skipped.reset();
    if (openContracts > 0)
        skipped = fmt::format("ya hay {} MES de cobertura real abiertos: no se duplica", openContracts);
    else if (settings.Contracts > maxOrderQuantity)
        skipped = fmt::format("{} contratos superan el máximo por orden de la cuenta ({})", settings.Contracts,
                              maxOrderQuantity);
    else
        skipped = PricingProblem(bid, tickSize);
    if (skipped) return std::nullopt;
    // The bid has a value here, since PricingProblem found no fault with it. A bid of 5000 with 4
    // ticks of 0.25 gives a limit of 4999, below the bid so that the sell can fill at once.
    return HedgeOrderPlan{brokers::Side::Sell, settings.Contracts, *bid - settings.SlippageTicks * tickSize};
}

std::optional<HedgeOrderPlan> HedgeOrders::ForExit(std::int32_t openContracts, const HedgeSettings& settings,
                                                   std::int32_t maxOrderQuantity, std::optional<double> ask,
                                                   double tickSize, std::optional<std::string>& skipped,
                                                   std::optional<std::int32_t> accountShort) {
    skipped.reset();
    // With 3 in the book and 2 short in the account, 2 are bought back; with 0 in the account the
    // result is 0 and the order is refused below.
    const std::int32_t contracts = accountShort ? std::min(openContracts, *accountShort) : openContracts;
    // Tests the book's own count first, so an empty book is not reported as a mismatch with the
    // account.
    if (openContracts <= 0)
        skipped = std::string("no hay cobertura real abierta que cerrar");
    else if (contracts <= 0)
        skipped = fmt::format("la cuenta no tiene MES en corto y la cobertura cuenta {}: no se compra nada, "
                              "revisa la posición en la cuenta",
                              openContracts);
    else if (contracts > maxOrderQuantity)
        skipped = fmt::format("{} contratos superan el máximo por orden de la cuenta ({}): ciérralos a mano",
                              contracts, maxOrderQuantity);
    else
        skipped = PricingProblem(ask, tickSize);
    if (skipped) return std::nullopt;
    // The slippage is added here because a buy fills at once only at or above the ask.
    return HedgeOrderPlan{brokers::Side::Buy, contracts, *ask + settings.SlippageTicks * tickSize};
}

}  // namespace vc::core::hedge
