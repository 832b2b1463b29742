/*
 * Flattens a live footprint candle into three parallel arrays and answers level, imbalance and
 * stack queries on them. The constructor establishes the ascending price order that the binary
 * search in TryGetLevel needs. The imbalance tests fetch two neighbouring levels through that
 * search, and the stack tests repeat an imbalance test outwards from one price.
 */
#include "Core/Market/FrozenCandle.h"

#include <algorithm>
#include <numeric>

namespace vc::core::market {

FrozenCandle::FrozenCandle(const FootprintCandle& source)
    : openTime_(source.OpenTime()),
      open_(source.Open()),
      high_(source.High()),
      low_(source.Low()),
      close_(source.Close()),
      tickSize_(source.TickSize()),
      barVolume_(source.BarVolume()),
      totalVolume_(source.TotalVolume()),
      delta_(source.Delta()),
      peakLevelVolume_(source.PeakLevelVolume()),
      pointOfControlTicks_(source.PointOfControlTicks()),
      tradeCount_(source.TradeCount()),
      tradeSizeSum_(source.TradeSizeSum()) {
    const PriceLevelTable& levels = source.Levels();
    const int count = levels.Count();
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions, since the source keeps its levels in first-traded order: ticks 102, 100,
    // 101 give the order 1, 2, 0. Filling all three arrays from this one order keeps index i on
    // the same level in each.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return levels.TicksAt(a) < levels.TicksAt(b); });
    levelTicks_.reserve(order.size());
    buyVolumes_.reserve(order.size());
    sellVolumes_.reserve(order.size());
    for (const int i : order) {
        levelTicks_.push_back(levels.TicksAt(i));
        buyVolumes_.push_back(levels.At(i).BuyVolume);
        sellVolumes_.push_back(levels.At(i).SellVolume);
    }
}

bool FrozenCandle::TryGetLevel(std::int32_t priceTicks, double& buyVolume, double& sellVolume) const noexcept {
    const auto it = std::lower_bound(levelTicks_.begin(), levelTicks_.end(), priceTicks);
    // In a gap the search stops at the next higher level, so the price itself must be compared.
    if (it == levelTicks_.end() || *it != priceTicks) {
        buyVolume = 0;
        sellVolume = 0;
        return false;
    }
    const auto i = static_cast<std::size_t>(it - levelTicks_.begin());
    buyVolume = buyVolumes_[i];
    sellVolume = sellVolumes_[i];
    return true;
}

bool FrozenCandle::IsBuyImbalance(std::int32_t priceTicks, double ratio, double minVolume) const noexcept {
    double buy = 0, sell = 0, buyBelow = 0, sellBelow = 0;
    // There is no tick below the lowest integer; subtracting 1 would overflow.
    if (priceTicks == std::numeric_limits<std::int32_t>::min()) return false;
    if (!TryGetLevel(priceTicks, buy, sell) || !TryGetLevel(priceTicks - 1, buyBelow, sellBelow)) return false;
    // The opposite volume counts as at least 1, so an empty level below cannot let everything
    // pass. With the defaults, 12 against 4 passes (12 >= 3 * 4) and 11 does not.
    return buy >= minVolume && buy >= ratio * std::max(1.0, sellBelow);
}

bool FrozenCandle::IsSellImbalance(std::int32_t priceTicks, double ratio, double minVolume) const noexcept {
    double buy = 0, sell = 0, buyAbove = 0, sellAbove = 0;
    if (priceTicks == std::numeric_limits<std::int32_t>::max()) return false;
    if (!TryGetLevel(priceTicks, buy, sell) || !TryGetLevel(priceTicks + 1, buyAbove, sellAbove)) return false;
    return sell >= minVolume && sell >= ratio * std::max(1.0, buyAbove);
}

bool FrozenCandle::IsInBuyStack(std::int32_t priceTicks, int minLevels) const noexcept {
    const auto test = [this](std::int32_t p) { return IsBuyImbalance(p, ImbalanceRules::Ratio, ImbalanceRules::MinVolume); };
    // RunLength counts the starting price untested, so it is tested here first.
    return test(priceTicks) && RunLength(priceTicks, test) >= minLevels;
}

bool FrozenCandle::IsInSellStack(std::int32_t priceTicks, int minLevels) const noexcept {
    const auto test = [this](std::int32_t p) { return IsSellImbalance(p, ImbalanceRules::Ratio, ImbalanceRules::MinVolume); };
    return test(priceTicks) && RunLength(priceTicks, test) >= minLevels;
}

}  // namespace vc::core::market
