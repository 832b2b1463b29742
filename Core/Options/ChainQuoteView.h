#pragma once

#include <optional>

#include "Core/Common/Numeric.h"

namespace vc::core::options {

// What is known of one option's quote at one moment; an absent value has not arrived or was
// cleared by the last price tick. Prices per unit of the underlying.
struct ChainQuoteView {
    std::optional<double> Bid;
    std::optional<double> Ask;
    std::optional<double> Last;
    std::optional<double> Volume;
    std::optional<double> OpenInterest;
    std::optional<double> ImpliedVolatility;  // a fraction
    std::optional<double> Delta;

    // Values compare by presence and then by value; two NaN are equal.
    bool operator==(const ChainQuoteView& o) const noexcept {
        return Same(Bid, o.Bid) && Same(Ask, o.Ask) && Same(Last, o.Last) && Same(Volume, o.Volume) &&
               Same(OpenInterest, o.OpenInterest) && Same(ImpliedVolatility, o.ImpliedVolatility) &&
               Same(Delta, o.Delta);
    }

    static bool Same(const std::optional<double>& a, const std::optional<double>& b) noexcept {
        return a.has_value() == b.has_value() && (!a || common::SameDouble(*a, *b));
    }
};

}  // namespace vc::core::options
