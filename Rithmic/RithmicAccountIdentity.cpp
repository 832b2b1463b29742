/*
 * Answers two questions from the account's route list: whether the account is simulated, and which
 * route an order for an exchange should take.
 */
#include "Rithmic/RithmicAccountIdentity.h"

#include <algorithm>

#include "Core/Common/Text.h"

namespace vc::rithmic {

using core::common::Text;

bool RithmicAccountIdentity::IsPaper() const {
    // all_of is true for an empty list, so without this line an account with no routes would count
    // as paper.
    if (Routes.empty()) return false;
    return std::all_of(Routes.begin(), Routes.end(), [](const RithmicTradeRoute& route) {
        const std::string name = Text::ToLowerAscii(route.Route);
        return std::any_of(std::begin(PaperMarks), std::end(PaperMarks),
                           [&](std::string_view mark) { return name.find(mark) != std::string::npos; });
    });
}

std::optional<RithmicTradeRoute> RithmicAccountIdentity::RouteFor(std::string_view exchange) const {
    const RithmicTradeRoute* first = nullptr;
    const RithmicTradeRoute* enabled = nullptr;
    for (const RithmicTradeRoute& route : Routes) {
        if (!Text::EqualsIgnoreCase(route.Exchange, exchange)) continue;
        // A default route ends the search whatever its status; the other candidates are remembered
        // until the whole list has been seen.
        if (route.IsDefault) return route;
        if (!first) first = &route;
        if (!enabled && Text::EqualsIgnoreCase(route.Status, "enabled")) enabled = &route;
    }
    if (enabled) return *enabled;
    if (first) return *first;
    return std::nullopt;
}

}  // namespace vc::rithmic
