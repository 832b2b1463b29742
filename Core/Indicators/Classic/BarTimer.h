#pragma once
// The countdown to the close of the forming candle that the chart shows near its price scale.
// A candle closes where the next one opens by the timeframe's rules, so the first H4 or H8 candle
// of a session is shorter than nominal and a daily candle lasts 23 or 25 hours on the days
// daylight-saving time switches.

#include <string>

namespace vc::core::market {
struct Timeframe;
}

namespace vc::core::indicators {

struct BarTimerSettings;

class BarTimer {
public:
    // Seconds from now to the close of the candle opened at openTime (epoch seconds). Exactly at
    // a candle's open the result is its full length, never 0. Once now has left that candle
    // (past its close, or before its open) the countdown runs to the close of the candle that
    // holds now.
    static double SecondsLeft(const market::Timeframe& timeframe, double openTime, double now);

    // Length in seconds of the candle that SecondsLeft counts down.
    static double Length(const market::Timeframe& timeframe, double openTime, double now);

    // "mm:ss" below an hour, else "h:mm:ss"; the seconds rounded up, negatives as 0.
    static std::string Format(double secondsLeft);

    // In the last WarningSeconds of the candle; never when WarningSeconds is 0 or less.
    static bool IsWarning(const BarTimerSettings& settings, double secondsLeft) noexcept;

    // The elapsed share of the candle, 1 - left / length, within 0 … 1.
    static double Progress(double secondsLeft, double lengthSeconds);
};

}  // namespace vc::core::indicators
