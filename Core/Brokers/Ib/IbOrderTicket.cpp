/*
 * Compares two tickets over their stored fields and renders one as a single line of text, which
 * also shows the side, limit flag and price derived from those fields.
 */
#include "Core/Brokers/Ib/IbOrderTicket.h"

#include <fmt/format.h>

#include "Core/Common/NumberFormat.h"
#include "Core/Common/Numeric.h"

namespace vc::core::brokers {

bool IbOrderTicket::operator==(const IbOrderTicket& o) const noexcept {
    using common::SameDouble;
    // Side, IsLimit and Price need no comparison, since they follow from fields compared here. A
    // field added to the struct must be added by hand, or tickets differing only in it compare
    // equal.
    return OrderId == o.OrderId && ConId == o.ConId && Action == o.Action && OrderType == o.OrderType &&
           TotalQuantity == o.TotalQuantity && SameDouble(LmtPrice, o.LmtPrice) && SameDouble(AuxPrice, o.AuxPrice) &&
           OrderRef == o.OrderRef && Tif == o.Tif && OutsideRth == o.OutsideRth && OcaGroup == o.OcaGroup &&
           OcaType == o.OcaType && Exchange == o.Exchange;
}

std::string IbOrderTicket::ToString() const {
    using common::FormatNumber;
    // fmt would print a bool as lowercase true or false.
    const auto flag = [](bool b) { return b ? "True" : "False"; };
    // Doubled braces print as single ones, and arguments fill the placeholders by position, so
    // both lists must keep the same order. A "MKT" ticket shows its AuxPrice as Price.
    return fmt::format(
        "IbOrderTicket {{ OrderId = {}, ConId = {}, Action = {}, OrderType = {}, TotalQuantity = {}, LmtPrice = {}, "
        "AuxPrice = {}, OrderRef = {}, Tif = {}, OutsideRth = {}, OcaGroup = {}, OcaType = {}, Exchange = {}, "
        "Side = {}, IsLimit = {}, Price = {} }}",
        OrderId, ConId, Action, OrderType, TotalQuantity, FormatNumber(LmtPrice, "R"), FormatNumber(AuxPrice, "R"),
        OrderRef, Tif, flag(OutsideRth), OcaGroup, OcaType, Exchange, Side() == brokers::Side::Buy ? "Buy" : "Sell",
        flag(IsLimit()), FormatNumber(Price(), "R"));
}

}  // namespace vc::core::brokers
