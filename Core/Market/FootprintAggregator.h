#pragma once
// Turns the trades of one instrument into the footprint candles of one timeframe, and merges in
// candles from elsewhere: broker history bars, candles rebuilt from recorded ticks, and candles
// that fill gaps. Used by one thread at a time.

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Tick.h"
#include "Core/Market/Timeframe.h"
#include "Core/Market/Timeframes.h"

namespace vc::core::market {

class FootprintAggregator {
public:
    // What became of a trade offered to TryAddTick.
    enum class TickOutcome : std::uint8_t {
        Added,
        OutOfOrder,  // it belongs to a candle before the last one
        NotFinite,   // its time, price or size is not a finite number
    };

    explicit FootprintAggregator(double tickSize, const market::Timeframe& timeframe = Timeframes::Default);

    double TickSize() const noexcept { return tickSize_; }
    const market::Timeframe& Timeframe() const noexcept { return timeframe_; }

    // Ascending open times, one candle per open time; the last one is the forming candle.
    const std::vector<FootprintCandle>& Candles() const noexcept { return candles_; }

    // Counts the changes of the candle list, from 0.
    std::int32_t Revision() const noexcept { return revision_; }

    // Continues a stream classified elsewhere from the same tick-rule state.
    void ContinueClassificationFrom(std::optional<double> previousPrice, bool previousSideIsBuy) noexcept {
        hasPreviousPrice_ = previousPrice.has_value();
        previousPrice_ = previousPrice.value_or(0);
        previousSideIsBuy_ = previousSideIsBuy;
    }

    // Snapped price and side of the last classified trade.
    std::optional<double> LastPrice() const noexcept {
        return hasPreviousPrice_ ? std::optional<double>(previousPrice_) : std::nullopt;
    }
    bool LastSideIsBuy() const noexcept { return previousSideIsBuy_; }

    // Adds one trade to the candle of its time. A tick that belongs to a candle before the last one
    // is an InvalidOperationError, a tick with a non-finite time, price or size an
    // ArgumentOutOfRangeError; either way nothing changes.
    void AddTick(const Tick& tick) { ThrowIfRefused(TryAddTick(tick)); }

    // AddTick for callers that expect refusals: a refused tick is answered, not raised, and costs
    // no more than an accepted one. Errors of the tick size or the calendar are still raised.
    TickOutcome TryAddTick(const Tick& tick);

    // The error AddTick raises for a refused tick; nothing for Added.
    static void ThrowIfRefused(TickOutcome outcome) {
        if (outcome != TickOutcome::Added) [[unlikely]]
            ThrowRefused(outcome);
    }

    // Lays broker history under the candles built from live ticks. The candles passed to this and
    // the two operations below are adopted, not copied.
    void LoadHistory(std::vector<FootprintCandle> history);

    // Inserts the candles whose open times are not present yet; returns how many.
    int FillMissingCandles(std::vector<FootprintCandle> fresh);

    // Merges candles rebuilt from recorded ticks into the candles of the same open time, and adds
    // the others.
    void MergeRecordedCandles(std::vector<FootprintCandle> recorded);

private:
    // A raw trade price seen lately, by its bits, with its tick index and snapped price, and the
    // position of its level in the forming candle of `Generation`: a repeated price costs neither
    // the rounding nor the level lookup.
    struct PriceEntry {
        std::uint64_t Bits;
        double Price;
        std::int32_t Ticks;
        std::int32_t Position;
        std::uint32_t Generation;  // 0: no position
    };
    static constexpr int PriceSlotBits = 8;
    // The bits of a NaN: never those of a price, which is finite here.
    static constexpr std::uint64_t NoPriceBits = 0x7FF8'0000'0000'0001ull;

    [[noreturn]] static void ThrowRefused(TickOutcome outcome);

    PriceEntry& EntryFor(double rawPrice) {
        const auto bits = std::bit_cast<std::uint64_t>(rawPrice);
        PriceEntry& entry = prices_[(bits * 0x9E37'79B9'7F4A'7C15ull) >> (64 - PriceSlotBits)];
        if (entry.Bits != bits) [[unlikely]]
            Snap(entry, rawPrice);
        return entry;
    }
    void Snap(PriceEntry& entry, double rawPrice);

    // The forming candle for a trade at time t and snapped price: CandleFor of the rules, entered
    // when t leaves the forming candle's window; nullptr when t belongs before the last candle.
    FootprintCandle* CandleFor(double t, double price);

    // Decides the aggressor side by the first rule that applies: at or above the ask buys; at or
    // below the bid sells; a price that differs from the previous one follows the tick rule;
    // otherwise the previous side. Evaluated without branches, since the side of a stream is close
    // to random; an absent quote compares as NaN, which fails every comparison.
    bool ClassifyIsBuy(const Tick& tick, double price) const noexcept {
        constexpr double none = std::numeric_limits<double>::quiet_NaN();
        const bool atAsk = price >= tick.Ask.value_or(none);
        const bool atBid = price <= tick.Bid.value_or(none);
        const bool moved = hasPreviousPrice_ & (price != previousPrice_);
        const bool byTickRule = (moved & (price > previousPrice_)) | (!moved & previousSideIsBuy_);
        return atAsk | (!atBid & byTickRule);
    }

    // The forming candle's [open, close) window: every time in it has Timeframe().OpenTime ==
    // open. Empty while there is no forming candle to extend (and where the timeframe gives no
    // usable close).
    bool HasWindow() const noexcept { return windowOpen_ < windowClose_; }
    double WindowCloseFor(double open) const;
    // The candle list was rewritten: the last candle may no longer be the forming one.
    void ForgetFormingCandle() noexcept;
    void NextGeneration() noexcept;

    void Touch() noexcept {
        revision_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(revision_) + 1u);
    }

    double tickSize_;
    market::Timeframe timeframe_;
    std::vector<FootprintCandle> candles_;
    std::int32_t revision_ = 0;
    double previousPrice_ = 0;
    bool hasPreviousPrice_ = false;
    bool previousSideIsBuy_ = true;
    std::optional<double> firstLiveOpenTime_;

    double windowOpen_ = 1;
    double windowClose_ = 0;
    std::uint32_t generation_ = 1;
    std::array<PriceEntry, std::size_t{1} << PriceSlotBits> prices_;
};

}  // namespace vc::core::market
