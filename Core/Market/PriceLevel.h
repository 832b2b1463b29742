#pragma once

namespace vc::core::market {

// Aggressive volume traded at one price of a footprint candle.
struct PriceLevel {
    double SellVolume = 0;  // aggressor hit the bid
    double BuyVolume = 0;   // aggressor lifted the ask

    double TotalVolume() const noexcept { return SellVolume + BuyVolume; }
    double Delta() const noexcept { return BuyVolume - SellVolume; }
};

}  // namespace vc::core::market
