/*
 * Keeps running totals of trade count and trade size for the current period and reports a candle's
 * top trades that reach a multiple of the average so far. StatisticsKey names the period of a
 * time, and a change of key between candles restarts the totals. Feed moves forward one candle at
 * a time and leaves its state for the next call; FeedLive rebuilds that state from the closed
 * candles and then hands the forming one to Feed, so both judge by the same code.
 */
#include "Core/Indicators/OrderFlow/BigTradesScanner.h"

#include <algorithm>

#include <fmt/format.h>

#include "Core/Common/DayNumber.h"
#include "Core/Market/SessionTime.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::indicators {

using namespace std::chrono;
using market::SessionTime;

namespace {

int DayOf(local_time<milliseconds> local) {
    // Only the clock reading is relabelled as a system date; no zone conversion happens, so the
    // day stays the local one.
    return common::DayNumber(year_month_day{sys_days{floor<days>(local).time_since_epoch()}});
}

std::string IsoDate(int dayNumber) {
    const year_month_day d = common::DateOfDayNumber(dayNumber);
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                       static_cast<unsigned>(d.day()));
}

}  // namespace

std::string BigTradesScanner::Key::Text() const {
    switch (Part) {
        case Hours::OutsideRth:
            return IsoDate(SessionDay) + "|outside_rth";
        case Hours::Rth:
            return IsoDate(SessionDay) + "|rth|" + IsoDate(NewYorkDay);
        case Hours::Any:
            break;
    }
    return IsoDate(SessionDay);
}

BigTradesScanner::BigTradesScanner(const BigTradesSettings& settings)
    : settings_(&settings),
      zone_(SessionTime::ZoneInfo(settings.Timezone.value_or(std::string()))),
      rthZone_(&market::Timeframe::ExchangeTimeZone()),
      offset_(SessionTime::TimeOfDay(settings.SessionStart.value_or(std::string()), minutes{0})),
      rthOpen_(SessionTime::TimeOfDay(settings.RthOpen.value_or(std::string()), minutes{0})),
      rthClose_(SessionTime::TimeOfDay(settings.RthClose.value_or(std::string()), minutes{0})) {}

local_time<milliseconds> BigTradesScanner::Local(const common::TimeZone& zone, double t) {
    return SessionTime::LocalTime(zone, t);
}

BigTradesScanner::Key BigTradesScanner::StatisticsKey(double t) const {
    Key key;
    // Shifting back by the session start puts earlier hours on the previous date: with a start of
    // 17:00, 16:30 on 12 March becomes 23:30 on 11 March and counts as the 11th.
    key.SessionDay = DayOf(Local(zone_, t) - offset_);
    if (!settings_->RestartAtRth) return key;
    const auto newYork = Local(*rthZone_, t);
    const milliseconds timeOfDay = newYork - floor<days>(newYork);
    // The opening time is inside and the closing time outside: with 09:30 and 16:00, a candle
    // opening at 16:00 already starts the next period.
    if (timeOfDay < rthOpen_ || timeOfDay >= rthClose_) {
        key.Part = Key::Hours::OutsideRth;
    } else {
        key.Part = Key::Hours::Rth;
        // A session may touch regular hours on two New York dates; the date keeps those stretches
        // apart.
        key.NewYorkDay = DayOf(newYork);
    }
    return key;
}

std::vector<Bubble> BigTradesScanner::Feed(const market::FootprintCandle& candle) {
    const Key key = StatisticsKey(candle.OpenTime());
    if (!sessionKey_ || *sessionKey_ != key) {
        sessionKey_ = key;
        tradeCount_ = 0;
        sizeSum_ = 0;
    }
    std::vector<Bubble> bubbles;
    const market::TopTradeList top = candle.TopTrades();
    const BigTradesSettings& s = *settings_;
    // The count test guards the division below even when WarmupTrades is 0. The first candle of a
    // period therefore yields no bubbles.
    if (!top.empty() && tradeCount_ > 0 && tradeCount_ >= s.WarmupTrades) {
        // With 100 earlier trades summing to 200 and the defaults, the average 2 times 8 gives 16;
        // with a sum of 50 the product is 4 and the minimum of 5 applies.
        const double threshold =
            std::max(s.MinimumSize, s.Multiplier * sizeSum_ / static_cast<double>(tradeCount_));
        for (const market::TopTrade& trade : top) {
            if (trade.Size < threshold) continue;
            if (trade.IsBuy ? !s.ShowBuys : !s.ShowSells) continue;
            bubbles.push_back({candle.OpenTime(), trade.PriceTicks, trade.Size, trade.IsBuy, trade.Size / threshold});
        }
    }
    // Added only after judging, so a candle's large trades do not raise their own threshold. The
    // totals cover the whole candle and do not depend on which bubbles are shown.
    tradeCount_ += candle.TradeCount();
    sizeSum_ += candle.TradeSizeSum();
    return bubbles;
}

std::vector<Bubble> BigTradesScanner::FeedLive(std::span<const market::FootprintCandle> closed,
                                               const market::FootprintCandle& forming) {
    const Key key = StatisticsKey(forming.OpenTime());
    // Set before calling Feed, which would otherwise see a new key and clear the totals gathered
    // here.
    sessionKey_ = key;
    tradeCount_ = 0;
    sizeSum_ = 0;
    for (std::size_t i = closed.size(); i-- > 0;) {
        // Stops at the first candle of another period, as Feed would have restarted there; an
        // equal key further back, such as the hours before regular trading seen from the evening,
        // is not added.
        if (StatisticsKey(closed[i].OpenTime()) != key) break;
        tradeCount_ += closed[i].TradeCount();
        sizeSum_ += closed[i].TradeSizeSum();
    }
    return Feed(forming);
}

}  // namespace vc::core::indicators
