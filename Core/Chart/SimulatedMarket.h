#pragma once
// One simulated market for an instrument, kept for as long as it is shown: trades of a random walk
// for the 200 five-minute candles before the market's start and every burst since, and before
// them older candles that walk back from the first trade. Every timeframe's candles are made from
// that one history, so a chart asked for them again, in any timeframe, gets the very candles it
// showed, and two charts agree wherever both show the same time.
//
// The older history is held as small units (one-minute candles nearest the trades, then
// five-minute, fifteen-minute, thirty-minute, hourly, four-hour and daily ones further back), each
// unit its prices and the seed of its footprint; a timeframe is made only of units that fit inside
// its candles, so its history reaches back as far as units that fine go. The trades before the
// start make one-minute candles, and each longer timeframe's candles begin as those minutes put
// together; from the start on every trade goes, as it comes, into one candle builder per
// timeframe, so a chart given these candles that takes the same trades shows what the builder
// holds. Not thread-safe: one caller at a time.

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Market/FootprintAggregator.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Tick.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::chart {

class SimulatedMarket {
public:
    // The trades before the start: 900 per five minutes over this many five-minute candles.
    static constexpr int TradeCandles = 200;
    static constexpr int TradesPerCandle = 900;
    static constexpr int TradeCandleSeconds = 300;

    // A new market for the instrument, its walk seeded by `seed` (unpredictably without one),
    // starting at `start` (epoch seconds): the trades of the TradeCandles five-minute periods
    // before it are made at once.
    SimulatedMarket(const market::Instrument& instrument, std::optional<std::int32_t> seed, double start);

    const market::Instrument& Instrument() const noexcept { return instrument_; }
    double Start() const noexcept { return start_; }
    // Where the walk stands: the bid of the last trade.
    double Price() const noexcept { return source_.Price(); }

    // One to six trades at this time, added to the market's candles.
    std::vector<market::Tick> Burst(double timestamp);

    // The timeframe's candles, oldest first: `count` candles before the one that holds the
    // market's start (fewer where units fine enough for the timeframe run out), then every candle
    // since, the forming one last. The same count gives the same candles again, grown only by
    // the trades since. Empty for a timeframe outside the timeframe table.
    std::vector<market::FootprintCandle> Candles(const market::Timeframe& timeframe, int count);

private:
    // A unit of the older history: [Open, End), prices in ticks, and the seed its levels are
    // drawn from.
    struct Unit {
        double Open;
        double End;
        std::int32_t OpenTicks, High, Low, Close;
        std::uint32_t Seed;
    };
    // The units of one timeframe, ascending, covering [Begin, end of the next finer band).
    struct Band {
        const market::Timeframe* Timeframe;
        double Begin;
        std::vector<Unit> Units;
    };
    // One timeframe's candles: the trades' builder, and the older candles made so far, from
    // OlderFrom up to the builder's first candle.
    struct Series {
        const market::Timeframe* Timeframe;
        std::size_t UsableBands;  // the finest bands whose units fit inside its candles
        market::FootprintAggregator Builder;
        double OlderFrom;
        std::vector<market::FootprintCandle> Older;
    };

    void MakeBands(double firstPrice);
    // Adds the unit to the candle it lies in: its prices, and volume on every level of its range,
    // heaviest in the middle.
    void AddUnit(const Unit& unit, market::FootprintCandle& candle) const;
    // The candles of the series' timeframe made of the usable units in [from, to), a candle
    // that would open before the units begin left out unless `partial`.
    std::vector<market::FootprintCandle> FromUnits(const Series& series, double from, double to, bool partial) const;
    Series* Find(std::string_view code);

    market::Instrument instrument_;
    double start_;
    double tradesBegin_;
    SimulatedTickSource source_;
    std::mt19937 units_;
    std::vector<Band> bands_;  // finest first, each older than the one before
    std::map<std::string_view, Series> series_;
};

}  // namespace vc::core::chart
