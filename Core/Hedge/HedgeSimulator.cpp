/*
 * Turns three bar series into a list of simulated short hedges. Run feeds the series through
 * structure engines, picks entry and exit signals out of the reported breaks and builds a context
 * test from the third series; Replay then walks the signals in time order with a single
 * open-or-flat state. The series may have different timeframes, so they are matched by bar close
 * time and never by index.
 */
#include "Core/Hedge/HedgeSimulator.h"

#include <algorithm>
#include <optional>
#include <set>

#include "Core/Indicators/Structure/SmcIndicator.h"
#include "Core/Indicators/Structure/SmcSettings.h"

namespace vc::core::hedge {

using indicators::SmcEngine;
using indicators::StructureBreak;

HedgeSignal HedgeSimulator::SignalAt(Bars bars, std::int32_t index) {
    const HedgeBar& bar = bars[static_cast<std::size_t>(index)];
    return {bar.CloseTime, bar.Close};
}

SmcEngine HedgeSimulator::RunEngine(Bars bars, std::int32_t swingLength) {
    const indicators::SmcSettings defaults;
    SmcEngine engine(swingLength, defaults.EqualLength, defaults.EqualThreshold, defaults.ConfluenceFilter);
    const auto& zone = indicators::SmcIndicator::ExchangeZone();
    // Each bar is fed once and in list order, which lets Run use a break's BreakBar as an index
    // into the same span.
    for (const HedgeBar& bar : bars)
        engine.Process({bar.OpenTime, bar.Open, bar.High, bar.Low, bar.Close,
                        indicators::SmcIndicator::TradingDateOf(bar.OpenTime, defaults.DayStartsAt, zone)});
    return engine;
}

std::vector<SimulatedHedge> HedgeSimulator::Run(Bars entryBars, Bars exitBars, Bars contextBars,
                                                const HedgeSettings& settings) {
    const SmcEngine entryEngine = RunEngine(entryBars, settings.SwingLength);
    // Sameness means the same storage and length, not equal contents: a copy of the entry bars
    // gets an engine of its own.
    const bool sameExit = exitBars.data() == entryBars.data() && exitBars.size() == entryBars.size();
    std::optional<SmcEngine> exitOwn;
    if (!sameExit) exitOwn.emplace(RunEngine(exitBars, settings.SwingLength));
    const SmcEngine& exitEngine = sameExit ? entryEngine : *exitOwn;

    std::vector<HedgeSignal> entries;
    // A bearish swing change of character is left out here and opens nothing, although it does
    // turn the context bearish further down.
    for (const StructureBreak& b : entryEngine.StructureBreaks())
        if (!b.IsInternal && !b.IsBullish && !b.IsChoch) entries.push_back(SignalAt(entryBars, b.BreakBar));
    std::vector<HedgeSignal> exits;
    for (const StructureBreak& b : exitEngine.StructureBreaks())
        if (b.IsInternal && b.IsBullish) exits.push_back(SignalAt(exitBars, b.BreakBar));

    // With the filter off the context bars are never read, so they may be empty.
    if (!settings.ContextFilter) return Replay(entries, exits, [](double) { return true; });

    struct Change {
        double Time;
        bool Bearish;
    };
    std::vector<Change> changes;
    const SmcEngine contextEngine = RunEngine(contextBars, settings.SwingLength);
    for (const StructureBreak& b : contextEngine.StructureBreaks())
        if (!b.IsInternal)
            changes.push_back({contextBars[static_cast<std::size_t>(b.BreakBar)].CloseTime, !b.IsBullish});
    // Stable, so that of two changes at the same time the one detected last stays last and decides
    // the context.
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.Time < b.Time; });
    // With a bearish change at 100 and a bullish one at 200, times 100 and 150 are bearish, while
    // 99 (no change yet) and 200 are not. The list is captured by reference, which holds because
    // Replay has finished with the test when it returns.
    return Replay(entries, exits, [&changes](double t) {
        // The last change at or before t.
        const auto after = std::upper_bound(changes.begin(), changes.end(), t,
                                            [](double time, const Change& c) { return time < c.Time; });
        return after != changes.begin() && std::prev(after)->Bearish;
    });
}

std::vector<SimulatedHedge> HedgeSimulator::Replay(std::span<const HedgeSignal> entries,
                                                   std::span<const HedgeSignal> exits,
                                                   const std::function<bool(double)>& contextBearish) {
    // An entry is dropped for sharing an exit's time even if that exit finds no hedge to close.
    std::set<double> exitTimes;
    for (const HedgeSignal& e : exits) exitTimes.insert(e.Time);
    struct Item {
        HedgeSignal Signal;
        bool IsEntry;
    };
    std::vector<Item> items;
    for (const HedgeSignal& e : entries)
        if (!exitTimes.contains(e.Time)) items.push_back({e, true});
    for (const HedgeSignal& e : exits) items.push_back({e, false});
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.Signal.Time != b.Signal.Time) return a.Signal.Time < b.Signal.Time;
        return !a.IsEntry && b.IsEntry;
    });
    std::vector<SimulatedHedge> hedges;
    bool open = false;
    for (const Item& item : items) {
        // Entries while a hedge is open, and exits while flat, have no effect; an entry refused by
        // the context is not retried later. With a bearish context, entries at 10, 20 and 40 and
        // exits at 5 and 30 give one hedge from 10 to 30 and an open one from 40.
        if (item.IsEntry && !open && contextBearish(item.Signal.Time)) {
            hedges.push_back({item.Signal.Time, item.Signal.Price, std::nullopt, std::nullopt});
            open = true;
        } else if (!item.IsEntry && open) {
            hedges.back().ExitTime = item.Signal.Time;
            hedges.back().ExitPrice = item.Signal.Price;
            open = false;
        }
    }
    return hedges;
}

}  // namespace vc::core::hedge
