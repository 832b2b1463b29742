/*
 * Writes an order as one line of text, leaving the price out for a market order, where it has no
 * meaning, and marking orders placed by another client.
 */
#include "Core/Brokers/Order.h"

#include "Core/Common/NumberFormat.h"

namespace vc::core::brokers {

std::string Order::Description() const {
    std::string text(SideName(Side));
    if (Kind == OrderKind::Market) {
        text.append(" market ").append(std::to_string(Quantity));
    } else {
        text.append(Kind == OrderKind::Limit ? " limit " : " stop ")
            .append(std::to_string(Quantity))
            .append(" @ ")
            .append(common::FormatNumber(Price, "G"));
    }
    if (External) text.append(" · externa");
    return text;
}

}  // namespace vc::core::brokers
