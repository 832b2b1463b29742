#pragma once
// Which account a user trades and through which routes: the identifiers every order-plant and
// PnL-plant request carries, read once after the order plant's login.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Rithmic/RithmicTradeRoute.h"

namespace vc::rithmic {

struct RithmicAccountIdentity {
    static constexpr std::string_view PaperMarks[] = {"sim", "paper", "test"};

    std::string AccountId;
    std::string FcmId;
    std::string IbId;
    std::vector<RithmicTradeRoute> Routes;  // as the gateway listed them

    bool operator==(const RithmicAccountIdentity&) const = default;

    // A simulated account: at least one route, and every route's name holds "sim", "paper" or
    // "test" in any letter case.
    bool IsPaper() const;

    // Among the routes of the exchange (any letter case): the first default one, else the first
    // whose status is "enabled" (any case), else the first; none when no route names it.
    std::optional<RithmicTradeRoute> RouteFor(std::string_view exchange) const;
};

}  // namespace vc::rithmic
