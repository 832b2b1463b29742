/*
 * Works out how long a candle still has to run and turns that into text, a warning flag and a
 * progress share. SecondsLeft and Length pick their candle through the same helper, so for equal
 * arguments their results belong together and can be passed to Progress.
 */
#include "Core/Indicators/Classic/BarTimer.h"

#include <cmath>

#include <fmt/format.h>

#include "Core/Common/Numeric.h"
#include "Core/Indicators/Classic/BarTimerSettings.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::indicators {

namespace {

struct Span {
    double open;
    double close;
};

// The candle being counted down: the one opened at openTime while now lies in it, else the one
// that holds now.
Span CountedCandle(const market::Timeframe& timeframe, double openTime, double now) {
    // The close comes from the timeframe, not from adding a fixed length. It is exclusive: with a
    // candle from 0 to 3600, a now of 3600 falls through to the next candle.
    const double close = timeframe.NextOpenTime(openTime);
    if (now >= openTime && now < close) return {openTime, close};
    return {timeframe.OpenTime(now), timeframe.NextOpenTime(now)};
}

}  // namespace

double BarTimer::SecondsLeft(const market::Timeframe& timeframe, double openTime, double now) {
    return CountedCandle(timeframe, openTime, now).close - now;
}

double BarTimer::Length(const market::Timeframe& timeframe, double openTime, double now) {
    const Span span = CountedCandle(timeframe, openTime, now);
    return span.close - span.open;
}

std::string BarTimer::Format(double secondsLeft) {
    // Rounding up comes before the split, so 59.2 shows as 01:00 and 3599.5 as 1:00:00; 3725 gives
    // 1:02:05.
    std::int64_t s = common::SaturateToInt64(std::ceil(secondsLeft));
    if (s < 0) s = 0;
    const std::int64_t h = s / 3600, m = s % 3600 / 60, r = s % 60;
    if (h == 0) return fmt::format("{:02}:{:02}", m, r);
    return fmt::format("{}:{:02}:{:02}", h, m, r);
}

bool BarTimer::IsWarning(const BarTimerSettings& settings, double secondsLeft) noexcept {
    // Compares the unrounded seconds, limit included: with 10 set, 10.4 is no warning yet while
    // Format already shows 00:11.
    return settings.WarningSeconds > 0 && secondsLeft <= settings.WarningSeconds;
}

double BarTimer::Progress(double secondsLeft, double lengthSeconds) {
    const double p = 1.0 - secondsLeft / lengthSeconds;
    // Written as a negation so that NaN, as from 0 / 0, also gives 0.
    if (!(p > 0)) return 0;
    return p < 1 ? p : 1;
}

}  // namespace vc::core::indicators
