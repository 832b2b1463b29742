#pragma once
// A candle timeframe and the New York session clock that candles are reckoned by.
// Sessions open at 18:00 New York time and belong to the next calendar day (the trading date).

#include <chrono>
#include <span>
#include <string>
#include <string_view>

namespace vc::core::common {
class TimeZone;
}

namespace vc::core::market {

struct Timeframe {
    std::string_view Code;             // "M1", "H4", "W1" …
    std::string_view Label;            // shown to the user
    int Seconds = 0;                   // nominal candle length
    std::string_view IbBarSize;        // bar size of broker history requests ("5 mins")
    std::span<const int> HistoryDaysOptions;  // ascending; compared by identity
    int DefaultHistoryDays = 0;
    std::string_view TimeLabelFormat;  // strftime notation

    static constexpr int SessionOpenHour = 18;
    static constexpr int SecondsPerDay = 86400;

    // "America/New_York" (else "Eastern Standard Time"), resolved once; raises an Error when the
    // zone database has neither, since no candle could be aligned.
    static const common::TimeZone& ExchangeTimeZone();

    // Open time (epoch seconds) of the candle of this timeframe that holds timestamp t:
    // M1..M15 epoch-aligned; longer intraday candles epoch-aligned but never before the session
    // open; "D1" at the session open; "W1" at the open of the week's Monday session (Sunday 18:00).
    // An OutOfRangeError for a time outside the calendar when the session clock is needed.
    double OpenTime(double t) const;

    // Open time of the candle that follows the candle holding t, by the same rules: the next
    // epoch boundary, cut short by the next session open for H4 and H8; the next session open for
    // "D1" (23 or 25 hours away on daylight-saving switch days); the next week's open for "W1".
    double NextOpenTime(double t) const;

    // Duration text of a broker history request: "<days> D" up to 365 days, else "<years> Y".
    static std::string IbDuration(int historyDays);

    // Session clock (New York). An OutOfRangeError for times beyond the years 1..9999.
    static double LatestSessionOpen(double t);
    static std::chrono::year_month_day TradingDate(double t);
    static double SessionOpenOf(std::chrono::year_month_day tradingDate);

    bool operator==(const Timeframe& o) const noexcept {
        return Code == o.Code && Label == o.Label && Seconds == o.Seconds && IbBarSize == o.IbBarSize &&
               HistoryDaysOptions.data() == o.HistoryDaysOptions.data() &&
               HistoryDaysOptions.size() == o.HistoryDaysOptions.size() &&
               DefaultHistoryDays == o.DefaultHistoryDays && TimeLabelFormat == o.TimeLabelFormat;
    }

    // A date and time written in a strftime-style form such as TimeLabelFormat: %H hour 00–23,
    // %M minute, %d day of month, %m month, %y two-digit year, %% a percent sign; anything else
    // as it stands.
    static std::string FormatTimeLabel(std::string_view format, std::chrono::year_month_day date, int hour, int minute);

    // "Timeframe { Code = M5, Label = M5, Seconds = 300, … }"
    std::string ToString() const;
};

}  // namespace vc::core::market
