#pragma once
// The one input that a feed sees for a chart window: live trades, trade batches, quotes and resets
// go to every engine of the window (main chart, side panes, lower-timeframe inset); history,
// recorded and missing candles to the main engine only, the side panes getting theirs through the
// side sinks. Keeps the user's choices for the side panes. No lock and no thread of its own for
// posting; the side choices are made on the UI thread and read by feeds under a small lock.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/IChartInput.h"
#include "Core/Market/SideTimeframes.h"

namespace vc::core::chart {

class ChartGroup final : public IChartInput {
public:
    // One side engine per side-pane timeframe (SideTimeframes::Count); an ArgumentOutOfRangeError
    // otherwise, or for a missing engine.
    ChartGroup(std::shared_ptr<ChartEngine> main, std::vector<std::shared_ptr<ChartEngine>> sides);

    // Per-side operations fail with an OutOfRangeError for an index outside the side panes.
    // Fixes (or, with none, frees) the timeframe of one side pane.
    void ChooseSideTimeframe(int sideIndex, std::optional<market::Timeframe> timeframe);
    bool IsSideTimeframeChosen(int sideIndex) const;
    market::Timeframe SideTimeframe(int sideIndex, const market::Timeframe& mainTimeframe) const;
    // The automatic side timeframes of the main one, each replaced by the pane's fixed one.
    std::vector<market::Timeframe> SideTimeframesFor(const market::Timeframe& mainTimeframe) const;
    // Outside 1 … 3650 days: the side timeframe's default.
    void SetSideHistoryDays(int sideIndex, int days);

    // Attaches (or, with null, detaches) the lower-timeframe engine.
    void SetLowerTimeframeEngine(std::shared_ptr<ChartEngine> engine);

    // The main engine, the side engines in order, then the lower-timeframe engine when attached.
    std::vector<std::shared_ptr<ChartEngine>> All() const;

    void PostTick(const market::Tick& tick) override;
    void PostTicks(history::TickBatch ticks) override;
    void PostQuote(double bid, double ask) override;
    void PostHistory(std::vector<market::FootprintCandle> candles) override;
    void PostRecordedCandles(std::vector<market::FootprintCandle> candles) override;
    void PostMissingCandles(std::vector<market::FootprintCandle> candles) override;
    void Reset(const market::Instrument& instrument, const market::Timeframe& timeframe) override;
    // The main engine alone: each side pane starts over through its sink's Replace, and the
    // lower-timeframe engine is left as it is.
    void ResetWithHistory(const market::Instrument& instrument, const market::Timeframe& timeframe,
                          std::vector<market::FootprintCandle> candles) override;
    std::vector<SideHistorySink> SideHistorySinks(const market::Timeframe& mainTimeframe) override;
    std::vector<SideRecordedSink> SideRecordedSinks(const market::Timeframe& mainTimeframe) override;

private:
    std::size_t CheckedSide(int sideIndex) const;
    template <class F>
    void ForEachEngine(F&& f) const {
        f(*main_);
        for (const auto& side : sides_) f(*side);
        if (auto lower = lowerTimeframe_.load()) f(*lower);
    }

    std::shared_ptr<ChartEngine> main_;
    std::vector<std::shared_ptr<ChartEngine>> sides_;
    mutable std::mutex choicesMutex_;
    std::vector<int> sideHistoryDays_;
    std::vector<std::optional<market::Timeframe>> chosenSideTimeframes_;
    std::atomic<std::shared_ptr<ChartEngine>> lowerTimeframe_;
};

}  // namespace vc::core::chart
