#pragma once
// A net position with its average price and realised points, moved by fills: a fill against the
// position realises (price - average) × direction × closed contracts; flat resets the average to
// 0, a reversal sets it to the fill price, and an adding fill averages in. The paper broker, the
// strategy ledger and the broker order routers all follow their fills with it.

#include <cstdint>

#include "Core/Brokers/Side.h"

namespace vc::core::brokers {

class PositionBook {
public:
    std::int32_t Quantity() const noexcept { return quantity_; }
    double AveragePrice() const noexcept { return averagePrice_; }
    double RealizedPoints() const noexcept { return realizedPoints_; }

    // Applies one fill; returns the points it realised (0 for an opening or adding fill).
    double Apply(Side side, std::int32_t quantity, double price) noexcept;

    // Sets the quantity and, when it is not 0, the average price (0 otherwise); keeps the realised
    // points. For routers whose broker reports a position that differs from the book.
    void Align(std::int32_t quantity, double averagePrice) noexcept;

private:
    std::int32_t quantity_ = 0;
    double averagePrice_ = 0;
    double realizedPoints_ = 0;
};

}  // namespace vc::core::brokers
