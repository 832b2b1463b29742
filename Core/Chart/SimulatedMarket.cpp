#include "Core/Chart/SimulatedMarket.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "Core/Common/ParallelFor.h"
#include "Core/Market/PriceMath.h"
#include "Core/Market/Timeframes.h"

namespace vc::core::chart {

using market::FootprintCandle;
using market::PriceMath;
using market::Timeframe;
using market::Timeframes;

namespace {

// The older history's bands, finest first: each unit timeframe and how far before the start its
// band reaches. A timeframe whose candles these units fit in can show 1,000 candles (and W1 ten
// years) before the start: M1–M3 in one-minute units, M5–M10 in five-minute ones, and so on.
struct BandRule {
    const Timeframe* Unit;
    double Days;
};
constexpr std::array<BandRule, 7> BandRules = {{{&Timeframes::M1, 2.2},
                                                {&Timeframes::M5, 7.5},
                                                {&Timeframes::M15, 11},
                                                {&Timeframes::M30, 22},
                                                {&Timeframes::H1, 43},
                                                {&Timeframes::H4, 260},
                                                {&Timeframes::D1, 3670}}};

// Contracts traded per second, as the trades before the start trade (900 trades of about 6.8
// contracts every five minutes), and the mean size of those trades.
constexpr double VolumePerSecond = 20;
constexpr double MeanTradeSize = 6.8;

std::mt19937 SeededGenerator(std::optional<std::uint32_t> seed) {
    if (seed) return std::mt19937(*seed);
    std::random_device device;
    std::seed_seq sequence{device(), device(), device(), device()};
    return std::mt19937(sequence);
}

// Prices stay on the 32-bit tick grid however far out the walk goes (a saturated price in ticks
// must not wrap around), so a unit's range is only ever the walk's own.
std::int32_t OnGrid(double ticks) {
    return static_cast<std::int32_t>(std::clamp(ticks, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                                static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

// Every candle boundary of `timeframe` is one of `unit`'s: the unit's candles fit inside its own.
// Epoch-aligned grids nest when the lengths divide; the session opens that cut intraday candles
// short, and open D1 and W1, fall on whole hours, which every unit here also starts at.
bool FitsInside(const Timeframe& unit, const Timeframe& timeframe) { return timeframe.Seconds % unit.Seconds == 0; }

// Candles are made on a few threads at once.
std::int32_t Workers() { return std::min<std::int32_t>(4, common::DefaultParallelWorkers()); }

}  // namespace

SimulatedMarket::SimulatedMarket(const market::Instrument& instrument, std::optional<std::int32_t> seed, double start)
    : instrument_(instrument),
      start_(start),
      tradesBegin_(start - static_cast<double>(TradeCandles) * TradeCandleSeconds),
      source_(instrument, seed),
      // A generator of its own, so that the trades stay those of the seed.
      units_(SeededGenerator(seed ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*seed) + 1u) : std::nullopt)) {
    const std::vector<market::Tick> trades =
        source_.InitialTicks(Timeframes::M5, TradeCandles, start, TradesPerCandle);
    MakeBands(trades.empty() ? instrument.SimulatedStartPrice : trades.front().Price);
    // The trades go into the one-minute candles one by one; each longer timeframe's candles are
    // those minutes put together (after the units before them), and take every trade from here on.
    const double minutesBegin = Timeframes::M1.OpenTime(tradesBegin_);
    const std::vector<FootprintCandle>* minutes = nullptr;
    for (const Timeframe* timeframe : Timeframes::Table) {
        std::size_t usable = 0;
        while (usable < bands_.size() && FitsInside(*bands_[usable].Timeframe, *timeframe)) ++usable;
        Series series{timeframe, usable, market::FootprintAggregator(instrument.TickSize, *timeframe), 0, {}};
        const double firstOpen = timeframe->OpenTime(tradesBegin_);
        if (!minutes) {
            // The minute that holds the first trade begins with the unit before it.
            if (firstOpen < tradesBegin_) series.Builder.LoadHistory(FromUnits(series, firstOpen, tradesBegin_, true));
            for (const market::Tick& trade : trades) series.Builder.TryAddTick(trade);
        } else {
            std::vector<FootprintCandle> candles;
            if (firstOpen < minutesBegin) candles = FromUnits(series, firstOpen, minutesBegin, true);
            for (const FootprintCandle& minute : *minutes) {
                const double open = timeframe->OpenTime(minute.OpenTime());
                if (candles.empty() || candles.back().OpenTime() != open)
                    candles.emplace_back(open, minute.Open(), minute.High(), minute.Low(), minute.Close(), instrument.TickSize);
                FootprintCandle& candle = candles.back();
                candle.MergeLevelsFrom(minute);
                candle.SetHigh(std::max(candle.High(), minute.High()));
                candle.SetLow(std::min(candle.Low(), minute.Low()));
                candle.SetClose(minute.Close());
            }
            series.Builder.LoadHistory(std::move(candles));
        }
        series.OlderFrom = series.Builder.Candles().empty() ? firstOpen : series.Builder.Candles().front().OpenTime();
        const auto [it, added] = series_.emplace(timeframe->Code, std::move(series));
        if (!minutes) minutes = &it->second.Builder.Candles();
    }
}

void SimulatedMarket::MakeBands(double firstPrice) {
    std::int32_t price = PriceMath::PriceToTicks(firstPrice, instrument_.TickSize);
    double end = tradesBegin_;
    for (const BandRule& rule : BandRules) {
        const Timeframe& unit = *rule.Unit;
        Band band{&unit, Timeframe::LatestSessionOpen(start_ - rule.Days * Timeframe::SecondsPerDay), {}};
        for (double t = band.Begin; t < end;) {
            const double next = std::min(unit.NextOpenTime(t), end);
            band.Units.push_back(Unit{t, next, 0, 0, 0, 0, 0});
            t = next;
        }
        // Walk back from the price where the later history begins, about one tick² of variance a
        // second, as the trades move.
        for (auto it = band.Units.rbegin(); it != band.Units.rend(); ++it) {
            const double spread = std::sqrt(it->End - it->Open);
            std::normal_distribution<double> body(0.0, spread);
            std::normal_distribution<double> wick(0.0, spread * 0.35);
            it->Close = price;
            it->OpenTicks = OnGrid(static_cast<double>(price) - std::round(body(units_)));
            it->High = OnGrid(static_cast<double>(std::max(it->OpenTicks, it->Close)) + std::round(std::fabs(wick(units_))));
            it->Low = OnGrid(static_cast<double>(std::min(it->OpenTicks, it->Close)) - std::round(std::fabs(wick(units_))));
            it->Seed = units_();
            price = it->OpenTicks;
        }
        end = band.Begin;
        bands_.push_back(std::move(band));
    }
}

void SimulatedMarket::AddUnit(const Unit& unit, FootprintCandle& candle) const {
    const double tick = instrument_.TickSize;
    candle.SetHigh(std::max(candle.High(), PriceMath::TicksToPrice(unit.High, tick)));
    candle.SetLow(std::min(candle.Low(), PriceMath::TicksToPrice(unit.Low, tick)));
    candle.SetClose(PriceMath::TicksToPrice(unit.Close, tick));
    std::minstd_rand random(unit.Seed);  // cheap to seed: one per unit, each time it is shown
    std::uniform_real_distribution<double> share(0.35, 0.65);
    std::uniform_real_distribution<double> jitter(0.6, 1.4);
    const double levels = static_cast<double>(unit.High) - static_cast<double>(unit.Low) + 1;
    const double perLevel = VolumePerSecond * (unit.End - unit.Open) / levels;
    const double middle = (static_cast<double>(unit.High) + unit.Low) * 0.5;
    thread_local std::vector<FootprintCandle::StoredLevel> footprint;
    footprint.clear();
    double total = 0;
    for (std::int64_t t = unit.Low; t <= unit.High; ++t) {
        // Twice as heavy in the middle of the range as at its ends.
        const double weight = 1.5 - std::fabs(static_cast<double>(t) - middle) / std::max(1.0, levels);
        const double volume = std::max(1.0, std::round(perLevel * weight * jitter(random)));
        const double buy = std::round(volume * share(random));
        footprint.push_back({static_cast<std::int32_t>(t), buy, volume - buy});
        total += volume;
    }
    candle.RestoreDetails(footprint, static_cast<std::int32_t>(std::min(2e9, std::round(total / MeanTradeSize))), total, {});
}

std::vector<FootprintCandle> SimulatedMarket::FromUnits(const Series& series, double from, double to, bool partial) const {
    std::vector<FootprintCandle> candles;
    if (series.UsableBands == 0) return candles;
    const Timeframe& timeframe = *series.Timeframe;
    // Oldest band first.
    for (std::size_t b = series.UsableBands; b-- > 0;) {
        const std::vector<Unit>& units = bands_[b].Units;
        auto it = std::lower_bound(units.begin(), units.end(), from, [](const Unit& u, double t) { return u.Open < t; });
        for (; it != units.end() && it->Open < to; ++it) {
            const double open = timeframe.OpenTime(it->Open);
            if (candles.empty() || candles.back().OpenTime() != open) {
                const double first = PriceMath::TicksToPrice(it->OpenTicks, instrument_.TickSize);
                candles.emplace_back(open, first, first, first, first, instrument_.TickSize);
            }
            AddUnit(*it, candles.back());
        }
    }
    // Only the first can open before the units begin.
    if (!partial && !candles.empty() && candles.front().OpenTime() < bands_[series.UsableBands - 1].Begin)
        candles.erase(candles.begin());
    return candles;
}

SimulatedMarket::Series* SimulatedMarket::Find(std::string_view code) {
    const auto it = series_.find(code);
    return it == series_.end() ? nullptr : &it->second;
}

std::vector<market::Tick> SimulatedMarket::Burst(double timestamp) {
    std::vector<market::Tick> trades = source_.Burst(timestamp);
    for (auto& [code, series] : series_)
        for (const market::Tick& trade : trades) series.Builder.TryAddTick(trade);
    return trades;
}

std::vector<FootprintCandle> SimulatedMarket::Candles(const Timeframe& timeframe, int count) {
    Series* series = Find(timeframe.Code);
    if (!series) return {};
    const Timeframe& own = *series->Timeframe;
    const double unitsBegin = series->UsableBands > 0 ? bands_[series->UsableBands - 1].Begin : tradesBegin_;
    // Counted back from the candle that holds the start, so that the same count always begins at
    // the same candle.
    double from = own.OpenTime(start_);
    for (int i = 0; i < count; ++i) {
        const double earlier = own.OpenTime(from - 1);
        if (earlier < unitsBegin) break;
        from = earlier;
    }
    if (from < series->OlderFrom) {
        // In pieces of whole candles, side by side.
        std::vector<double> bounds;
        for (double open = from; open < series->OlderFrom; open = own.NextOpenTime(open)) bounds.push_back(open);
        const std::size_t pieces = std::min<std::size_t>(bounds.size(), 16);
        std::vector<std::vector<FootprintCandle>> parts(pieces);
        common::ParallelFor(static_cast<std::int32_t>(pieces), Workers(), {}, [&](std::int32_t i) {
            const auto piece = static_cast<std::size_t>(i);
            const double to = piece + 1 < pieces ? bounds[(piece + 1) * bounds.size() / pieces] : series->OlderFrom;
            parts[piece] = FromUnits(*series, bounds[piece * bounds.size() / pieces], to, false);
        });
        std::vector<FootprintCandle> older;
        older.reserve(bounds.size() + series->Older.size());
        for (std::vector<FootprintCandle>& part : parts)
            older.insert(older.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        older.insert(older.end(), std::make_move_iterator(series->Older.begin()), std::make_move_iterator(series->Older.end()));
        series->Older = std::move(older);
        series->OlderFrom = from;
    }
    const auto opensFrom = [from](const FootprintCandle& c) { return c.OpenTime() >= from; };
    const auto& built = series->Builder.Candles();
    std::vector<FootprintCandle> candles;
    const auto older = std::find_if(series->Older.begin(), series->Older.end(), opensFrom);
    const auto traded = std::find_if(built.begin(), built.end(), opensFrom);
    candles.reserve(static_cast<std::size_t>((series->Older.end() - older) + (built.end() - traded)));
    candles.insert(candles.end(), older, series->Older.end());
    candles.insert(candles.end(), traded, built.end());
    return candles;
}

}  // namespace vc::core::chart
