#pragma once
// The immutable copy of a footprint candle that leaves the engine: its scalars and its levels in
// three flat arrays sorted by price, with the imbalance tests the footprint renderer draws.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/IPriceBar.h"
#include "Core/Market/ImbalanceRules.h"

namespace vc::core::market {

class FrozenCandle final : public IPriceBar {
public:
    // Copies the scalars and the levels of the source (not its top trades).
    explicit FrozenCandle(const FootprintCandle& source);
    static FrozenCandle From(const FootprintCandle& source) { return FrozenCandle(source); }

    double OpenTime() const noexcept override { return openTime_; }
    double Open() const noexcept { return open_; }
    double High() const noexcept override { return high_; }
    double Low() const noexcept override { return low_; }
    double Close() const noexcept override { return close_; }
    double TickSize() const noexcept { return tickSize_; }
    double BarVolume() const noexcept { return barVolume_; }
    double TotalVolume() const noexcept { return totalVolume_; }
    double Delta() const noexcept { return delta_; }
    double PeakLevelVolume() const noexcept { return peakLevelVolume_; }
    std::optional<std::int32_t> PointOfControlTicks() const noexcept { return pointOfControlTicks_; }
    std::int32_t TradeCount() const noexcept { return tradeCount_; }
    double TradeSizeSum() const noexcept { return tradeSizeSum_; }

    int LevelCount() const noexcept { return static_cast<int>(levelTicks_.size()); }
    // Level prices in ticks, strictly ascending, and the volumes at the same index.
    std::span<const std::int32_t> LevelTicks() const noexcept { return levelTicks_; }
    std::span<const double> BuyVolumes() const noexcept { return buyVolumes_; }
    std::span<const double> SellVolumes() const noexcept { return sellVolumes_; }

    double ShownVolume() const noexcept { return barVolume_ > totalVolume_ ? barVolume_ : totalVolume_; }
    bool IsBullish() const noexcept { return close_ >= open_; }  // a doji counts as bullish

    // The volumes of the level at this price; false (and zeros) when there is none.
    bool TryGetLevel(std::int32_t priceTicks, double& buyVolume, double& sellVolume) const noexcept;

    // Diagonal imbalances: the buy volume at p against the sell volume one tick below, the sell
    // volume at p against the buy volume one tick above; both levels must exist.
    bool IsBuyImbalance(std::int32_t priceTicks, double ratio = ImbalanceRules::Ratio,
                        double minVolume = ImbalanceRules::MinVolume) const noexcept;
    bool IsSellImbalance(std::int32_t priceTicks, double ratio = ImbalanceRules::Ratio,
                         double minVolume = ImbalanceRules::MinVolume) const noexcept;

    // Whether p is a (default-threshold) imbalance within a run of at least minLevels adjacent ones.
    bool IsInBuyStack(std::int32_t priceTicks, int minLevels = ImbalanceRules::StackedLevels) const noexcept;
    bool IsInSellStack(std::int32_t priceTicks, int minLevels = ImbalanceRules::StackedLevels) const noexcept;

    // Length of the unbroken run of adjacent tick levels through p for which the predicate holds,
    // p itself counted as the first.
    template <class Predicate>
    static int RunLength(std::int32_t priceTicks, Predicate&& isImbalance) {
        int length = 1;
        for (std::int64_t p = static_cast<std::int64_t>(priceTicks) + 1;
             p <= std::numeric_limits<std::int32_t>::max() && isImbalance(static_cast<std::int32_t>(p)); ++p)
            ++length;
        for (std::int64_t p = static_cast<std::int64_t>(priceTicks) - 1;
             p >= std::numeric_limits<std::int32_t>::min() && isImbalance(static_cast<std::int32_t>(p)); --p)
            ++length;
        return length;
    }

private:
    double openTime_;
    double open_;
    double high_;
    double low_;
    double close_;
    double tickSize_;
    double barVolume_;
    double totalVolume_;
    double delta_;
    double peakLevelVolume_;
    std::optional<std::int32_t> pointOfControlTicks_;
    std::int32_t tradeCount_;
    double tradeSizeSum_;
    std::vector<std::int32_t> levelTicks_;
    std::vector<double> buyVolumes_;
    std::vector<double> sellVolumes_;
};

}  // namespace vc::core::market
