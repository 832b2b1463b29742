#pragma once
// Whether a real hedge order may be sent, and at which marketable limit, from the contracts the
// real book holds, the account's maximum quantity per order and the quote; or the Spanish reason
// why not, for the hedge manager's "Cobertura real: no se envía el …" message. A bid or ask that
// is not a finite number above 0 counts as no quote. Pure functions.

#include <cstdint>
#include <optional>
#include <string>

#include "Core/Hedge/HedgeOrderPlan.h"
#include "Core/Hedge/HedgeSettings.h"

namespace vc::core::hedge {

class HedgeOrders {
public:
    // Opening the short: Contracts at bid - SlippageTicks ticks. `skipped` is cleared, and set to the
    // reason exactly when no plan is returned.
    static std::optional<HedgeOrderPlan> ForEntry(std::int32_t openContracts, const HedgeSettings& settings,
                                                  std::int32_t maxOrderQuantity, std::optional<double> bid,
                                                  double tickSize, std::optional<std::string>& skipped);

    // Closing it: every open contract at ask + SlippageTicks ticks. With the contracts the account
    // really holds short, never more than those (a short closed by hand must not turn into a long),
    // and nothing when it holds none.
    static std::optional<HedgeOrderPlan> ForExit(std::int32_t openContracts, const HedgeSettings& settings,
                                                 std::int32_t maxOrderQuantity, std::optional<double> ask,
                                                 double tickSize, std::optional<std::string>& skipped,
                                                 std::optional<std::int32_t> accountShort = std::nullopt);
};

}  // namespace vc::core::hedge
