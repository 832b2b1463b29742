/*
 * Ownership and protection are worked out from Tag at each call rather than stored, so they follow
 * the tag if it changes. ToString uses the same two methods for its flags.
 */
#include "Rithmic/WorkingOrder.h"

#include "Core/Common/NumberFormat.h"
#include "Rithmic/RithmicOrderTags.h"

namespace vc::rithmic {

bool WorkingOrder::IsOwn() const noexcept { return RithmicOrderTags::IsOwn(Tag); }

bool WorkingOrder::IsProtective() const noexcept { return RithmicOrderTags::IsProtective(Tag); }

// Text fields are joined as they are, without quoting or escaping.
std::string WorkingOrder::ToString() const {
    return "WorkingOrder { BasketId = " + BasketId + ", Tag = " + Tag + ", Side = " +
           std::string(core::brokers::SideName(Side)) + ", Kind = " + std::string(core::brokers::OrderKindName(Kind)) +
           ", Price = " + core::common::FormatNumber(Price, "G") + ", Quantity = " + std::to_string(Quantity) +
           ", IsOwn = " + (IsOwn() ? "True" : "False") + ", IsProtective = " + (IsProtective() ? "True" : "False") +
           " }";
}

}  // namespace vc::rithmic
