#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Core/Common/Numeric.h"
#include "Core/Indicators/Classic/AdrSettings.h"
#include "Core/Indicators/Framework/TypedIndicator.h"

namespace vc::core::indicators {

// Average daily range ("adr"): the candles cut into days at a fixed UTC hour; on every day that
// has complete days before it, dashed levels at its open ± a share of their average high-to-low
// range, and optionally the open. The current day's upper level is labelled with the average and
// how much of it the day has covered.
class AdrIndicator final : public TypedIndicator<AdrSettings> {
public:
    static constexpr std::string_view IndicatorKey = "adr";
    static constexpr int SecondsPerDay = 86400;

    // One day of candles: its first and last candle index, its open and extremes.
    struct Day {
        int First = 0;
        int Last = 0;
        double Open = 0;
        double High = 0;
        double Low = 0;

        bool operator==(const Day& o) const noexcept {
            using common::SameDouble;
            return First == o.First && Last == o.Last && SameDouble(Open, o.Open) && SameDouble(High, o.High) &&
                   SameDouble(Low, o.Low);
        }
    };

    using Candles = std::span<const market::FootprintCandle>;

    std::string_view Key() const override;
    std::string_view Title() const override { return "ADR"; }
    bool HasLivePart() const override { return true; }
    // "(<Days>)"; "" for other settings.
    std::string Describe(const IndicatorSettings& settings) const override;

    using TypedIndicator::ComputeClosed;
    using TypedIndicator::ComputeLive;
    // Levels of every closed day but the last, which may still be running.
    Overlay ComputeClosed(const IndicatorInput& input, const AdrSettings& settings) const override;
    // The day of the last closed candle and the following ones, the last labelled.
    Overlay ComputeLive(const IndicatorInput& input, const AdrSettings& settings) const override;

    // Consecutive candles whose floor((open time − hour × 3600) / 86400) is equal form one day.
    static std::vector<Day> GroupByDay(Candles candles, int dayStartHourUtc);

    // The mean high-to-low range of the up to `count` days before day `index`, never counting the
    // first day of a list of several; none without such days.
    static std::optional<double> AdrBefore(std::span<const Day> days, int index, int count);

    // The levels of days firstDay .. lastDay that have an average; the last day of the list is
    // labelled in the live computation.
    static Overlay Build(Candles candles, const IndicatorInput& input, std::span<const Day> days,
                         const AdrSettings& settings, int firstDay, int lastDay, bool live);

    // "ADR <average> · hoy <share of the day's range>%", the average with the tick size's decimals;
    // "ADR <average>" alone when the average is 0.
    static std::string Label(double average, double dayRange, double tickSize);
};

}  // namespace vc::core::indicators
