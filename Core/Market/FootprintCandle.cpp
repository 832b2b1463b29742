/*
 * Keeps one candle's volume per price level, its running totals and a short ranking of its largest
 * trades. Volume enters through AddLevelVolume and trade statistics through RegisterTrades;
 * neither updates the other's figures, so merging and restoring call both. Prices are held as tick
 * indexes and turned back into prices with the candle's tick size. None of these paths touches
 * open, high, low or close, which are left to the caller.
 */
#include "Core/Market/FootprintCandle.h"

#include "Core/Common/Errors.h"
#include "Core/Market/PriceMath.h"

namespace vc::core::market {

namespace {

// Order of the top trades: size descending, where NaN ranks below every number.
bool RanksAhead(double size, double other) noexcept { return size > other || (other != other && size == size); }

}  // namespace

FootprintCandle::FootprintCandle(double openTime, double open, double high, double low, double close,
                                 double tickSize) noexcept
    : openTime_(openTime), open_(open), high_(high), low_(low), close_(close), tickSize_(tickSize) {}

double FootprintCandle::PointOfControl() const {
    if (!hasPointOfControl_) throw common::InvalidOperationError("La vela no tiene punto de control");
    return PriceMath::TicksToPrice(pointOfControlTicks_, tickSize_);
}

// Buying 3 and selling 1 moves delta by 2 and total volume by 4. The peak is noted last, when the
// level already has its new volumes.
void FootprintCandle::AddLevelVolume(std::int32_t priceTicks, double buyVolume, double sellVolume) {
    PriceLevel& level = levels_.FindOrAdd(priceTicks);
    level.BuyVolume += buyVolume;
    level.SellVolume += sellVolume;
    delta_ += buyVolume - sellVolume;
    totalVolume_ += buyVolume + sellVolume;
    NotePeak(priceTicks, level);
}

// Count and sizeSum are not checked against the span, which only feeds the ranking and may list
// fewer trades than they cover.
void FootprintCandle::RegisterTrades(std::int32_t count, double sizeSum, std::span<const TopTrade> trades) {
    tradeCount_ = WrappingAdd(tradeCount_, count);
    tradeSizeSum_ += sizeSum;
    for (const TopTrade& trade : trades) InsertTopTrade(trade);
}

// Stable insertion: the trade goes after every entry that ranks ahead of it or equal to it; a
// trade that would land beyond the last place is dropped, as is the entry pushed out of it.
void FootprintCandle::InsertTopTrade(const TopTrade& trade) noexcept {
    unsigned position = topCount_;
    while (position > 0 && RanksAhead(trade.Size, topSizes_[position - 1])) --position;
    if (position >= TopTradesPerCandle) return;
    const unsigned count = topCount_ < TopTradesPerCandle ? topCount_ + 1u : TopTradesPerCandle;
    // Shifts from the end backwards, so each entry is copied before it is overwritten.
    for (unsigned i = count - 1; i > position; --i) {
        topSizes_[i] = topSizes_[i - 1];
        topTicks_[i] = topTicks_[i - 1];
    }
    topSizes_[position] = trade.Size;
    topTicks_[position] = trade.PriceTicks;
    // Opens a gap in the side bits to match the shifted arrays: a buy entering at position 1 of
    // sides 101 keeps the low 1, moves the upper bits to 1000 and sets 10, giving 1011.
    const unsigned below = (1u << position) - 1u;
    const unsigned sides = (topSides_ & below) | ((topSides_ & ~below) << 1) | (trade.IsBuy ? 1u << position : 0u);
    topSides_ = static_cast<std::uint8_t>(sides);
    topCount_ = static_cast<std::uint8_t>(count);
}

TopTradeList FootprintCandle::TopTrades() const noexcept {
    TopTradeList list;
    for (unsigned i = 0; i < topCount_; ++i)
        list.PushBack(TopTrade(topTicks_[i], topSizes_[i], ((topSides_ >> i) & 1u) != 0));
    return list;
}

void FootprintCandle::MergeLevelsFrom(const FootprintCandle& other) {
    const TopTradeList trades = other.TopTrades();  // a copy: other may be this candle
    RegisterTrades(other.tradeCount_, other.tradeSizeSum_, trades.Span());
    // When other is this candle, its levels are found rather than added, so the count holds and
    // each volume doubles. Levels are matched by tick index, so both candles need the same tick
    // size.
    const int levelCount = other.levels_.Count();
    for (int i = 0; i < levelCount; ++i) {
        const std::int32_t ticks = other.levels_.TicksAt(i);
        const PriceLevel level = other.levels_.At(i);
        AddLevelVolume(ticks, level.BuyVolume, level.SellVolume);
    }
}

// Adds to what the candle already holds and clears nothing, so an exact restore needs a candle
// without volume or trades.
void FootprintCandle::RestoreDetails(std::span<const StoredLevel> levels, std::int32_t tradeCount,
                                     double tradeSizeSum, std::span<const TopTrade> topTrades) {
    for (const StoredLevel& level : levels) AddLevelVolume(level.PriceTicks, level.BuyVolume, level.SellVolume);
    RegisterTrades(tradeCount, tradeSizeSum, topTrades);
}

const PriceLevel* FootprintCandle::LevelAt(double price) const noexcept {
    return levels_.Find(PriceMath::PriceToTicks(price, tickSize_));
}

}  // namespace vc::core::market
