#include "Core/Market/FootprintAggregator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "Core/Common/Errors.h"
#include "Core/Market/PriceMath.h"

namespace vc::core::market {

namespace {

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
    : tickSize_(tickSize), timeframe_(timeframe) {}

void FootprintAggregator::AddTick(const Tick& tick) {
    if (!std::isfinite(tick.Timestamp) || !std::isfinite(tick.Price) || !std::isfinite(tick.Size))
        throw common::ArgumentOutOfRangeError("tick: la hora, el precio o el tamaño no son números finitos");
    if (!snappedValid_ || tick.Price != rawPrice_) Snap(tick.Price);
    const std::int32_t priceTicks = snappedTicks_;
    const double price = snappedPrice_;
    const double openTime = OpenTimeOf(tick.Timestamp);
    FootprintCandle& candle = CandleFor(openTime, price);
    if (!firstLiveOpenTime_) firstLiveOpenTime_ = openTime;
    const bool isBuy = ClassifyIsBuy(tick, price);
    candle.AddVolume(priceTicks, tick.Size, isBuy);
    candle.high_ = std::max(candle.high_, price);
    candle.low_ = std::min(candle.low_, price);
    candle.close_ = price;
    previousPrice_ = price;
    previousSideIsBuy_ = isBuy;
    Touch();
}

void FootprintAggregator::Snap(double rawPrice) {
    const std::int32_t priceTicks = PriceMath::PriceToTicks(rawPrice, tickSize_);
    if (!snappedValid_ || priceTicks != snappedTicks_) snappedPrice_ = PriceMath::TicksToPrice(priceTicks, tickSize_);
    snappedTicks_ = priceTicks;
    rawPrice_ = rawPrice;
    snappedValid_ = true;
}

FootprintCandle& FootprintAggregator::CandleFor(double openTime, double price) {
    if (!candles_.empty()) {
        FootprintCandle& last = candles_.back();
        if (last.OpenTime() == openTime) return last;
        if (openTime < last.OpenTime())
            throw common::InvalidOperationError("Tick fuera de orden: pertenece a una vela ya cerrada");
        last.Compact();  // closed from now on
    }
    return candles_.emplace_back(openTime, price, price, price, price, tickSize_);
}

double FootprintAggregator::EnterWindow(double t) {
    const double open = timeframe_.OpenTime(t);
    double close = open;  // an empty window asks again next time
    try {
        close = NextOpenAfter(open);
    } catch (const common::Error&) {
        // A boundary beyond the calendar: keep asking per tick.
    }
    windowOpen_ = open;
    windowClose_ = close;
    return open;
}

// The open time of the candle after the one that opens at `open`, such that every t in
// [open, result) has Timeframe().OpenTime(t) == open.
double FootprintAggregator::NextOpenAfter(double open) const {
    using namespace std::chrono;
    const auto nextSession = [](double sessionTime, int days) {
        const sys_days date{market::Timeframe::TradingDate(sessionTime)};
        return market::Timeframe::SessionOpenOf(year_month_day{date + std::chrono::days{days}});
    };
    if (timeframe_.Code == "D1") return nextSession(open, 1);
    if (timeframe_.Code == "W1") return nextSession(open, 7);
    // Epoch alignment by fmod partitions time this way only from zero on.
    if (!(open >= 0) || timeframe_.Seconds <= 0) return open;
    const double seconds = timeframe_.Seconds;
    const double next = open - std::fmod(open, seconds) + seconds;
    if (timeframe_.Seconds <= 900) return next;
    return std::min(next, nextSession(open, 1));
}

void FootprintAggregator::LoadHistory(std::vector<FootprintCandle> history) {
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
    if (!candles_.empty() && !previousPrice_) previousPrice_ = candles_.back().Close();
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
    if (added == 0) return 0;
    SortByOpenTime(candles_);
    Touch();
    return added;
}

void FootprintAggregator::MergeRecordedCandles(std::vector<FootprintCandle> recorded) {
    std::unordered_map<double, std::size_t> byOpenTime;
    byOpenTime.reserve(candles_.size() + recorded.size());
    for (std::size_t i = 0; i < candles_.size(); ++i) byOpenTime.emplace(candles_[i].OpenTime(), i);
    bool appended = false;
    for (FootprintCandle& candle : recorded) {
        const auto found = byOpenTime.find(candle.OpenTime());
        if (found != byOpenTime.end()) {
            FootprintCandle& existing = candles_[found->second];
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
    Touch();
}

}  // namespace vc::core::market
