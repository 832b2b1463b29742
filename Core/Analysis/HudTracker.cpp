/*
 * Follows the trend of a chart's timeframe and of the next longer ones, measures volatility, and
 * turns both into display rows. Update feeds each newly closed candle to the chart's structure
 * engine, to two ATRs of different periods and to the higher-timeframe trends, which fold it into
 * their own bars. Snapshot reads that state into a plain value without changing it, so Update has
 * to run first for the value to be current. BuildRows and RegimeCell work from the snapshot alone.
 */
#include "Core/Analysis/HudTracker.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Core/Brokers/Money.h"
#include "Core/Common/NumberFormat.h"

namespace vc::core::analysis {

namespace {

std::string Color(std::string_view color) { return std::string(color); }

HudCell Arrow(TrendDirection direction) {
    switch (direction) {
        case TrendDirection::Bullish: return {"▲", Color(HudTracker::PositiveColor), 1.5};
        case TrendDirection::Bearish: return {"▼", Color(HudTracker::NegativeColor), 1.5};
        case TrendDirection::None: break;
    }
    return {"▬", Color(HudTracker::RangeColor), 1.5};
}

}  // namespace

// Near the top of the ladder this returns fewer than HigherTimeframeCount entries. Snapshot then
// has fewer than the three directions that confluence requires, so the confluence stays None.
std::vector<market::Timeframe> HudTracker::HigherTimeframes(const market::Timeframe& chartTimeframe) {
    std::vector<market::Timeframe> higher;
    for (const market::Timeframe* tf : Ladder) {
        if (static_cast<std::int32_t>(higher.size()) == HigherTimeframeCount) break;
        if (tf->Seconds > chartTimeframe.Seconds) higher.push_back(*tf);
    }
    return higher;
}

HudTracker::TimeframeTrend::TimeframeTrend(const market::Timeframe& timeframe, const market::Timeframe& chartTimeframe)
    : chartTimeframe_(chartTimeframe), timeframe_(timeframe) {}

// Candles must arrive in time order. With 5-minute candles and 15-minute bars, the 9:10 candle
// closes the 9:00 bar at once because the next candle would open at 9:15. If the 9:10 candle is
// absent, the bar stays forming until a candle of a later bar arrives.
void HudTracker::TimeframeTrend::Add(const market::IPriceBar& candle) {
    const double t = candle.OpenTime();
    const double open = timeframe_.OpenTime(t);
    if (!forming_ || forming_->OpenTime != open) {
        // Closes a bar left forming by a gap; does nothing when the bar was already closed early.
        Close();
        forming_ = Bar{open, candle.High(), candle.Low(), candle.Close()};
    } else {
        forming_->High = std::max(forming_->High, candle.High());
        forming_->Low = std::min(forming_->Low, candle.Low());
        forming_->Close = candle.Close();
    }
    // Close the bar now when the next chart candle belongs to another one.
    if (timeframe_.OpenTime(t + chartTimeframe_.Seconds) != open) Close();
}

void HudTracker::TimeframeTrend::Close() {
    if (!forming_) return;
    const Bar bar = *forming_;
    // Emptied so that a second Close cannot feed the same bar twice.
    forming_.reset();
    const double atr = atr_.Add(bar.High, bar.Low, bar.Close);
    // Swings go first, so that a swing confirmed by this bar already counts when its close is
    // judged.
    engine_.ProcessSwings(closedCount_, bar.High, bar.Low, atr, StructureReactionAtr);
    engine_.EvaluateStructure(closedCount_, bar.Close);
    ++closedCount_;
}

HudTracker::HudTracker(const market::Timeframe& timeframe, double tickSize, double tickValue)
    : timeframe_(timeframe), tickSize_(tickSize), tickValue_(tickValue) {
    // Also builds the higher-timeframe trends, which the initialisers leave empty.
    Reset();
}

void HudTracker::Reset() {
    chartEngine_ = MarketStructureEngine();
    chartAtr_ = WilderAtr(StructureAtrPeriod);
    volatilityAtr_ = WilderAtr(VolatilityAtrPeriod);
    volatilityValue_ = 0;
    higher_.clear();
    for (const market::Timeframe& tf : HigherTimeframes(timeframe_)) higher_.emplace_back(tf, timeframe_);
    processed_ = 0;
    firstOpenTime_.reset();
    lastOpenTime_.reset();
}

void HudTracker::Update(market::PriceBarList candles) {
    const std::size_t count = candles.size();
    const std::size_t end = count < 2 ? 0 : count - 1;  // the last candle is forming
    if (processed_ > 0) {
        const auto processed = static_cast<std::size_t>(processed_);
        // The series counts as replaced when it has fewer closed candles than were processed, or
        // when the open time of the first or of the last processed candle has changed. Candles
        // trimmed from the front therefore cause a full replay.
        if (end < processed || candles[0].OpenTime() != firstOpenTime_ ||
            candles[processed - 1].OpenTime() != lastOpenTime_)
            Reset();
    }
    // Resumes after the processed candles: growing from 100 to 101 candles processes index 99
    // alone, which was the forming one before.
    for (std::size_t i = static_cast<std::size_t>(processed_); i < end; ++i) {
        const market::IPriceBar& candle = candles[i];
        const auto bar = static_cast<std::int32_t>(i);
        const double atr = chartAtr_.Add(candle.High(), candle.Low(), candle.Close());
        chartEngine_.ProcessSwings(bar, candle.High(), candle.Low(), atr, StructureReactionAtr);
        chartEngine_.EvaluateStructure(bar, candle.Close());
        volatilityValue_ = volatilityAtr_.Add(candle.High(), candle.Low(), candle.Close());
        for (TimeframeTrend& trend : higher_) trend.Add(candle);
    }
    // With no closed candle, end is 0 and end - 1 below would wrap round.
    if (count < 2) return;
    processed_ = static_cast<std::int32_t>(end);
    firstOpenTime_ = candles[0].OpenTime();
    lastOpenTime_ = candles[end - 1].OpenTime();
}

HudSnapshot HudTracker::Snapshot(common::LocalDateTime now, std::optional<double> closedPnlPoints) const {
    HudSnapshot snapshot;
    snapshot.Labels.emplace_back(timeframe_.Code);
    snapshot.Directions.push_back(chartEngine_.Direction());
    for (const TimeframeTrend& trend : higher_) {
        snapshot.Labels.emplace_back(trend.Timeframe().Code);
        snapshot.Directions.push_back(trend.Engine().Direction());
    }
    snapshot.VolatilityTicks = tickSize_ > 0 ? common::SaturateToInt32(volatilityValue_ / tickSize_) : 0;
    // Taken from the whole tick count, so that the two figures shown agree with each other.
    snapshot.VolatilityDollars = snapshot.VolatilityTicks * tickValue_;
    snapshot.Confluence = MarketStructureEngine::EvaluateConfluence(snapshot.Directions, ConfluenceTimeframes);
    snapshot.SessionWarning = SessionOpenApproaching(now);
    snapshot.ClosedPnlDollars = PointsToDollars(closedPnlPoints);
    return snapshot;
}

std::optional<double> HudTracker::PointsToDollars(std::optional<double> points) const noexcept {
    if (!points || tickSize_ <= 0) return std::nullopt;
    // With a tick size of 0.25 worth 12.5, 2.5 points are 10 ticks, or 125.
    return *points / tickSize_ * tickValue_;
}

bool HudTracker::SessionOpenApproaching(common::LocalDateTime now) noexcept {
    using namespace std::chrono;
    const auto today = floor<days>(now);
    for (const auto& [hour, minute] : SessionOpens) {
        const auto open = today + hours{hour} + minutes{minute};
        // Fractions of a minute are kept: for the 9:00 open the warning starts at exactly 8:55:00
        // and is off again at 9:00:00.
        const double minutesAhead = duration<double, std::ratio<60>>(open - now).count();
        if (minutesAhead > 0 && minutesAhead <= SessionWarningMinutes) return true;
    }
    return false;
}

HudCell HudTracker::RegimeCell(const HudSnapshot& snapshot) {
    if (snapshot.IsRanging()) return {"Rango", Color(RangeColor), 1.0};
    const auto& d = snapshot.Directions;
    const auto up = std::count(d.begin(), d.end(), TrendDirection::Bullish);
    const auto down = std::count(d.begin(), d.end(), TrendDirection::Bearish);
    // A tie takes the neutral colour: one bullish, one bearish and one without trend is not
    // ranging, yet has no majority.
    return {"Tendencia", Color(up > down ? PositiveColor : down > up ? NegativeColor : TextColor), 1.0};
}

std::vector<HudRow> HudTracker::BuildRows(const HudSnapshot& snapshot, const std::optional<HudCell>& account) {
    std::vector<HudRow> rows;

    HudRow trend{"Trend", {}};
    for (std::size_t i = 0; i < snapshot.Labels.size(); ++i) {
        // A label without a matching direction is drawn as having no trend.
        const TrendDirection direction = i < snapshot.Directions.size() ? snapshot.Directions[i] : TrendDirection::None;
        trend.Segments.push_back({{snapshot.Labels[i] + " ", "#aaaaaa", 1.0}, Arrow(direction)});
    }
    rows.push_back(std::move(trend));

    rows.push_back({"Confluencia", {{RegimeCell(snapshot)}}});

    HudCell volatility{"N/A", Color(TextColor), 1.0};
    // Zero also stands for an unusable tick size or no closed candle yet, hence "N/A" rather than
    // a red 0.
    if (snapshot.VolatilityTicks != 0) {
        std::string money("$");
        // Halves round to the even number, so 62.5 becomes 62.
        money.append(common::FormatNumber(common::RoundHalfEven(snapshot.VolatilityDollars), "0"));
        volatility.Text = common::FormatInteger(snapshot.VolatilityTicks, "0") + "t / " + brokers::Money::Mask(money);
        // Both limits count as good: 5 and 40 ticks are green, 4 and 41 red.
        const bool good =
            snapshot.VolatilityTicks >= MinVolatilityTicks && snapshot.VolatilityTicks <= MaxVolatilityTicks;
        volatility.Color = Color(good ? PositiveColor : NegativeColor);
    }
    rows.push_back({"Vol", {{volatility}}});

    if (snapshot.ClosedPnlDollars) {
        const double amount = *snapshot.ClosedPnlDollars;
        const std::string_view color = amount > 0 ? PositiveColor : amount < 0 ? NegativeColor : TextColor;
        rows.push_back({"PnL cerrado", {{{brokers::Money::Signed(amount, "USD", 2), Color(color), 1.0}}}});
    }
    if (snapshot.SessionWarning) rows.push_back({"Sesión", {{{"Apertura < 5 min", Color(NegativeColor), 1.0}}}});
    if (account) rows.push_back({"Cuenta", {{*account}}});
    return rows;
}

}  // namespace vc::core::analysis
