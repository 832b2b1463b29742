/*
 * Routes each trade to the candle of its time, snaps its price to the tick grid, classifies its
 * side and adds its volume. Two shortcuts serve the common case: the forming candle's time window,
 * which avoids the calendar, and a small price cache, which remembers level positions. Both are
 * valid only for the candle they were made for, so the bulk operations that rewrite the candle
 * list end by dropping the window and starting a new generation. After that the next trade finds
 * its candle again through CandleFor.
 */
#include "Core/Market/FootprintAggregator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "Core/Common/Errors.h"
#include "Core/Market/PriceMath.h"

namespace vc::core::market {

namespace {

// Vector growth moves elements only when the move cannot throw; otherwise it would copy candles
// with all their levels.
static_assert(std::is_nothrow_move_constructible_v<FootprintCandle>);

// Ascending open times; NaN ranks first so that the order stays strict.
bool OpensBefore(const FootprintCandle& a, const FootprintCandle& b) noexcept {
    const double x = a.OpenTime();
    const double y = b.OpenTime();
    return x < y || (x != x && y == y);
}

void SortByOpenTime(std::vector<FootprintCandle>& candles) {
    std::stable_sort(candles.begin(), candles.end(), OpensBefore);
}

}  // namespace

FootprintAggregator::FootprintAggregator(double tickSize, const market::Timeframe& timeframe)
    : tickSize_(tickSize), timeframe_(timeframe) {
    // Marks each slot as holding no price, so the first lookup in it misses and calls Snap.
    prices_.fill(PriceEntry{NoPriceBits, 0, 0, 0, 0});
}

FootprintAggregator::TickOutcome FootprintAggregator::TryAddTick(const Tick& tick) {
    const double t = tick.Timestamp;
    const double size = tick.Size;
    // x - x is 0 for every finite x and NaN otherwise: one test for the three values.
    if (!((t - t) + (tick.Price - tick.Price) + (size - size) == 0)) [[unlikely]]
        return TickOutcome::NotFinite;
    // Comes before any change to the candles: Snap may raise, and the trade must then leave them
    // as they were.
    PriceEntry& entry = EntryFor(tick.Price);
    const double price = entry.Price;
    FootprintCandle* candle = t >= windowOpen_ && t < windowClose_ ? &candles_.back() : nullptr;
    if (!candle) [[unlikely]] {
        candle = CandleFor(t, price);
        if (!candle) return TickOutcome::OutOfOrder;
    }
    // Tested only after CandleFor, which may have opened a candle and begun a generation; a
    // position kept from the previous candle would point at the wrong level.
    if (entry.Generation != generation_) [[unlikely]] {
        entry.Position = candle->LevelPositionOf(entry.Ticks);
        entry.Generation = generation_;
    }
    // Must run before previousPrice_ is overwritten below. Without quotes, 10.25 after 10.00 is a
    // buy, and a second 10.25 keeps that side.
    const bool isBuy = ClassifyIsBuy(tick, price);
    candle->AddVolumeAt(entry.Position, entry.Ticks, size, isBuy);
    candle->high_ = std::max(candle->high_, price);
    candle->low_ = std::min(candle->low_, price);
    candle->close_ = price;
    previousPrice_ = price;
    hasPreviousPrice_ = true;
    previousSideIsBuy_ = isBuy;
    Touch();
    return TickOutcome::Added;
}

void FootprintAggregator::ThrowRefused(TickOutcome outcome) {
    if (outcome == TickOutcome::OutOfOrder)
        throw common::InvalidOperationError("Tick fuera de orden: pertenece a una vela ya cerrada");
    throw common::ArgumentOutOfRangeError("tick: la hora, el precio o el tamaño no son números finitos");
}

void FootprintAggregator::Snap(PriceEntry& entry, double rawPrice) {
    const std::int32_t ticks = PriceMath::PriceToTicks(rawPrice, tickSize_);
    const double price = PriceMath::TicksToPrice(ticks, tickSize_);  // may raise: change nothing before
    // Generation 0 never equals generation_, so the position is looked up before its first use.
    // The price that held the slot before is simply forgotten.
    entry = PriceEntry{std::bit_cast<std::uint64_t>(rawPrice), price, ticks, 0, 0};
}

// Returns the last candle, opening a new one when t needs it, or nullptr before anything has
// changed when t is too early. The pointer holds only until the list next changes.
FootprintCandle* FootprintAggregator::CandleFor(double t, double price) {
    // From 1970 on a candle never opens after its times, so a time before the forming candle's
    // window belongs to an earlier candle.
    if (HasWindow() && t >= 0 && t < windowOpen_) return nullptr;
    const double openTime = timeframe_.OpenTime(t);
    // An equal open time continues the last candle, which is how trades resume after a bulk
    // operation has dropped the window.
    if (candles_.empty() || candles_.back().OpenTime() != openTime) {
        if (!candles_.empty()) {
            if (openTime < candles_.back().OpenTime()) return nullptr;
            candles_.back().Compact();  // closed from now on
        }
        candles_.emplace_back(openTime, price, price, price, price, tickSize_);
        NextGeneration();
    }
    // Set once, by the first accepted trade: LoadHistory takes it as the border between history
    // and live candles.
    if (!firstLiveOpenTime_) firstLiveOpenTime_ = openTime;
    windowOpen_ = openTime;
    windowClose_ = WindowCloseFor(openTime);
    return &candles_.back();
}

// The open time of the candle after the one that opens at `open`; `open` itself (an empty window)
// where Timeframe().OpenTime does not partition time into such windows: before 1970, where the
// epoch alignment by remainder runs the other way, and beyond the calendar.
double FootprintAggregator::WindowCloseFor(double open) const {
    if (!(open >= 0) || timeframe_.Seconds <= 0) return open;
    try {
        return timeframe_.NextOpenTime(open);
    } catch (const common::Error&) {
        return open;
    }
}

// No time is both at least 1 and below 0, so the next trade must go through CandleFor.
void FootprintAggregator::ForgetFormingCandle() noexcept {
    windowOpen_ = 1;
    windowClose_ = 0;
    NextGeneration();
}

void FootprintAggregator::NextGeneration() noexcept {
    // When the counter wraps to 0, old entries could match a reused number, so they are all
    // cleared and counting restarts at 1.
    if (++generation_ != 0) return;
    for (PriceEntry& entry : prices_) entry.Generation = 0;
    generation_ = 1;
}

void FootprintAggregator::LoadHistory(std::vector<FootprintCandle> history) {
    // With no live trade yet the border is infinity, so the new history replaces the whole list.
    // With a border of 600, history at 0 and 300 stays and history at 600 gives way to the live
    // candle. The list is not sorted here, so history must arrive in ascending order.
    const double liveStart = firstLiveOpenTime_.value_or(std::numeric_limits<double>::infinity());
    std::vector<FootprintCandle> list;
    list.reserve(history.size() + candles_.size());
    std::unordered_set<double> taken;
    taken.reserve(history.size());
    for (FootprintCandle& candle : history) {
        // One candle per open time: the first of a repeated open time is kept.
        if (candle.OpenTime() < liveStart && taken.insert(candle.OpenTime()).second) {
            list.push_back(std::move(candle));
            list.back().Compact();
        }
    }
    for (FootprintCandle& candle : candles_)
        if (candle.OpenTime() >= liveStart) list.push_back(std::move(candle));
    candles_ = std::move(list);
    // Gives the first live trade a price to compare with, unless the tick rule already has one.
    if (!candles_.empty() && !hasPreviousPrice_) {
        previousPrice_ = candles_.back().Close();
        hasPreviousPrice_ = true;
    }
    ForgetFormingCandle();
    Touch();
}

int FootprintAggregator::FillMissingCandles(std::vector<FootprintCandle> fresh) {
    std::unordered_set<double> present;
    present.reserve(candles_.size() + fresh.size());
    for (const FootprintCandle& candle : candles_) present.insert(candle.OpenTime());
    const std::size_t before = candles_.size();
    for (FootprintCandle& candle : fresh) {
        if (present.insert(candle.OpenTime()).second) {
            candles_.push_back(std::move(candle));
            candles_.back().Compact();
        }
    }
    const auto added = static_cast<int>(candles_.size() - before);
    // With no candle added the order is intact, so the window, the cached positions and the
    // revision stay as they are.
    if (added == 0) return 0;
    SortByOpenTime(candles_);
    ForgetFormingCandle();
    Touch();
    return added;
}

void FootprintAggregator::MergeRecordedCandles(std::vector<FootprintCandle> recorded) {
    std::unordered_map<double, std::size_t> byOpenTime;
    byOpenTime.reserve(candles_.size() + recorded.size());
    // The map holds indexes into candles_. They stay right during the loop because candles are
    // only appended; sorting waits until the end.
    for (std::size_t i = 0; i < candles_.size(); ++i) byOpenTime.emplace(candles_[i].OpenTime(), i);
    bool appended = false;
    for (FootprintCandle& candle : recorded) {
        const auto found = byOpenTime.find(candle.OpenTime());
        if (found != byOpenTime.end()) {
            FootprintCandle& existing = candles_[found->second];
            // Volumes are added up, so merging the same recording twice counts it twice. The
            // existing open and close are kept; only high and low widen.
            existing.MergeLevelsFrom(candle);
            existing.high_ = std::max(existing.high_, candle.high_);
            existing.low_ = std::min(existing.low_, candle.low_);
            existing.Compact();
        } else {
            byOpenTime.emplace(candle.OpenTime(), candles_.size());
            candles_.push_back(std::move(candle));
            candles_.back().Compact();
            appended = true;
        }
    }
    if (appended) SortByOpenTime(candles_);
    ForgetFormingCandle();
    Touch();
}

}  // namespace vc::core::market
