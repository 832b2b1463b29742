/*
 * Writes a trade as one line of text, with an absent bid or ask left empty.
 */
#include "Core/Market/Tick.h"

#include <fmt/format.h>

#include "Core/Common/NumberFormat.h"

namespace vc::core::market {

std::string Tick::ToString() const {
    using common::FormatNumber;
    // Doubled braces are fmt's escape for literal ones.
    return fmt::format("Tick {{ Timestamp = {}, Price = {}, Size = {}, Bid = {}, Ask = {} }}",
                       FormatNumber(Timestamp, "R"), FormatNumber(Price, "R"), FormatNumber(Size, "R"),
                       Bid ? FormatNumber(*Bid, "R") : "", Ask ? FormatNumber(*Ask, "R") : "");
}

}  // namespace vc::core::market
