#pragma once
// Turns the trades of one instrument into the footprint candles of one timeframe, and merges in
// candles from elsewhere: broker history bars, candles rebuilt from recorded ticks, and candles
// that fill gaps. Used by one thread at a time.

#include <cstdint>
#include <optional>
#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Tick.h"
#include "Core/Market/Timeframe.h"
#include "Core/Market/Timeframes.h"

namespace vc::core::market {

class FootprintAggregator {
public:
    explicit FootprintAggregator(double tickSize, const market::Timeframe& timeframe = Timeframes::Default);

    double TickSize() const noexcept { return tickSize_; }
    const market::Timeframe& Timeframe() const noexcept { return timeframe_; }

    // Ascending open times, one candle per open time; the last one is the forming candle.
    const std::vector<FootprintCandle>& Candles() const noexcept { return candles_; }

    // Counts the changes of the candle list, from 0.
    std::int32_t Revision() const noexcept { return revision_; }

    // Continues a stream classified elsewhere from the same tick-rule state.
    void ContinueClassificationFrom(std::optional<double> previousPrice, bool previousSideIsBuy) noexcept {
        previousPrice_ = previousPrice;
        previousSideIsBuy_ = previousSideIsBuy;
    }

    // Snapped price and side of the last classified trade.
    std::optional<double> LastPrice() const noexcept { return previousPrice_; }
    bool LastSideIsBuy() const noexcept { return previousSideIsBuy_; }

    // Adds one trade to the candle of its time. A tick that belongs to a candle before the last one
    // is an InvalidOperationError, a tick with a non-finite time, price or size an
    // ArgumentOutOfRangeError; either way nothing changes.
    void AddTick(const Tick& tick);

    // Lays broker history under the candles built from live ticks. The candles passed to this and
    // the two operations below are adopted, not copied.
    void LoadHistory(std::vector<FootprintCandle> history);

    // Inserts the candles whose open times are not present yet; returns how many.
    int FillMissingCandles(std::vector<FootprintCandle> fresh);

    // Merges candles rebuilt from recorded ticks into the candles of the same open time, and adds
    // the others.
    void MergeRecordedCandles(std::vector<FootprintCandle> recorded);

private:
    FootprintCandle& CandleFor(double openTime, double price);
    bool ClassifyIsBuy(const Tick& tick, double price) const noexcept {
        if (tick.Ask && price >= *tick.Ask) return true;
        if (tick.Bid && price <= *tick.Bid) return false;
        if (previousPrice_ && price != *previousPrice_) return price > *previousPrice_;
        return previousSideIsBuy_;
    }

    // Timeframe().OpenTime(t), answered from the forming candle's [open, close) window while t
    // stays inside it.
    double OpenTimeOf(double t) {
        if (t >= windowOpen_ && t < windowClose_) return windowOpen_;
        return EnterWindow(t);
    }
    double EnterWindow(double t);
    double NextOpenAfter(double open) const;

    // Remembers the last trade price with its tick index and snapped price: trades repeat prices.
    void Snap(double rawPrice);
    void Touch() noexcept {
        revision_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(revision_) + 1u);
    }

    double tickSize_;
    market::Timeframe timeframe_;
    std::vector<FootprintCandle> candles_;
    std::int32_t revision_ = 0;
    std::optional<double> previousPrice_;
    bool previousSideIsBuy_ = true;
    std::optional<double> firstLiveOpenTime_;

    double windowOpen_ = 1;  // empty until the first tick
    double windowClose_ = 0;
    double rawPrice_ = 0;
    std::int32_t snappedTicks_ = 0;
    double snappedPrice_ = 0;
    bool snappedValid_ = false;
};

}  // namespace vc::core::market
