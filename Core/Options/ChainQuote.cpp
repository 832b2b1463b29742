/*
 * Folds numbered broker ticks into one stored quote and derives a reference price from it. Price
 * ticks can erase a value, whereas unusable sizes and model results leave the earlier one in
 * place.
 */
#include "Core/Options/ChainQuote.h"

#include <cmath>

namespace vc::core::options {

namespace {

void SetOrClear(std::optional<double>& field, bool take, double value) noexcept {
    if (take) field = value;
    else field.reset();
}

}  // namespace

// The magnitude limit also rejects finite fillers such as the largest double.
bool ChainQuote::IsKnown(double value) noexcept { return std::isfinite(value) && std::fabs(value) < 1e15; }

void ChainQuote::OnPrice(std::int32_t field, double price) noexcept {
    const bool usable = IsKnown(price);
    switch (field) {
    case 1:
    // Zero is a valid bid or ask but not a valid last price; a price of -1 clears any of the
    // three.
    case 66: SetOrClear(quote_.Bid, usable && price >= 0, price); break;
    case 2:
    case 67: SetOrClear(quote_.Ask, usable && price >= 0, price); break;
    case 4:
    case 68: SetOrClear(quote_.Last, usable && price > 0, price); break;
    default: break;
    }
}

void ChainQuote::OnSize(std::int32_t field, double size) noexcept {
    if (!IsKnown(size) || size < 0) return;
    switch (field) {
    case 8:
    case 74: quote_.Volume = size; break;
    case 27:
    case 28: quote_.OpenInterest = size; break;
    default: break;
    }
}

void ChainQuote::OnComputation(std::int32_t field, double impliedVolatility, double delta) noexcept {
    if (field != 13 && field != 83) return;
    // The two values are judged separately, so an unusable volatility does not hold back a good
    // delta.
    if (IsKnown(impliedVolatility) && impliedVolatility > 0) quote_.ImpliedVolatility = impliedVolatility;
    if (IsKnown(delta)) quote_.Delta = delta;
}

std::optional<double> ChainQuote::Reference() const noexcept {
    if (quote_.Last) return quote_.Last;
    // A bid of 1.2 and an ask of 1.4 give 1.3; a stored bid of 0 gives no mid.
    if (quote_.Bid && quote_.Ask && *quote_.Bid > 0 && *quote_.Ask > 0) return (*quote_.Bid + *quote_.Ask) * 0.5;
    return std::nullopt;
}

}  // namespace vc::core::options
