/*
 * Nets fills into one signed quantity, computed in 64 bits and narrowed only when stored, while
 * Align overwrites quantity and average but leaves the realised total alone.
 */
#include "Core/Brokers/PositionBook.h"

#include <algorithm>
#include <cstdlib>

namespace vc::core::brokers {

double PositionBook::Apply(Side side, std::int32_t quantity, double price) noexcept {
    const std::int64_t signedFill = static_cast<std::int64_t>(quantity) * DirectionOf(side);
    const std::int64_t old = quantity_;
    const std::int64_t updated = old + signedFill;
    const std::int64_t oldSize = std::llabs(old);
    double realized = 0;
    // Long 2 at 100 and a sell of 3 at 105: two contracts close for 10 points and the remaining
    // short 1 starts at 105. A sell of 1 would keep the average at 100.
    if (old != 0 && (old > 0) != (signedFill > 0)) {
        const std::int64_t closed = std::min<std::int64_t>(quantity, oldSize);
        realized = (price - averagePrice_) * (old > 0 ? 1 : -1) * static_cast<double>(closed);
        realizedPoints_ += realized;
        if (updated == 0)
            averagePrice_ = 0;
        else if ((updated > 0) == (signedFill > 0))
            averagePrice_ = price;
    } else {
        averagePrice_ = (price * quantity + averagePrice_ * static_cast<double>(oldSize)) /
                        (static_cast<double>(quantity) + static_cast<double>(oldSize));
    }
    quantity_ = static_cast<std::int32_t>(updated);
    return realized;
}

void PositionBook::Align(std::int32_t quantity, double averagePrice) noexcept {
    quantity_ = quantity;
    averagePrice_ = quantity != 0 ? averagePrice : 0;
}

}  // namespace vc::core::brokers
