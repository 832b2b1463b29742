/*
 * Detects two-candle setups and replays them over a window of candles. ComputePatterns cuts the
 * window and runs an Engine on it; for each candle the engine advances the pending setup, then the
 * open trade, and looks for a new setup only when neither exists. TrySweep builds that setup and
 * StopBeyondSweep decides whether its stop is acceptable. A setup moves from pending_ to
 * openTrades_ or directly to results_, and whatever is still alive after the last candle is
 * reported as not closed.
 */
#include "Core/Analysis/CrtPattern.h"

#include <utility>

namespace vc::core::analysis {

// One replay over a window of candles: at most one setup alive at a time.
class CrtPattern::Engine {
public:
    Engine(market::PriceBarList candles, double riskRewardRatio, double tickSize, const TrendHistory* trendFilter,
           std::int32_t indexOffset)
        : candles_(candles),
          riskRewardRatio_(riskRewardRatio),
          tickSize_(tickSize),
          trendFilter_(trendFilter),
          indexOffset_(indexOffset) {}

    std::vector<CrtResult> Run() {
        const auto count = static_cast<std::int32_t>(candles_.size());
        for (std::int32_t i = 0; i < count; ++i) {
            // Detection comes last, so a new setup is first tested against the following candle. A
            // trade opened by AdvancePending is checked again on the same candle without effect,
            // since it was opened only because neither level had been reached. The candle that
            // closes a trade cannot be the sweep of a new setup, while one that invalidates a
            // setup can.
            AdvancePending(i);
            AdvanceOpenTrades(i);
            if (pending_.empty() && openTrades_.empty() && i != lastHitIndex_) TryOpen(i);
        }
        // An empty window has no last candle to take the end time from, and nothing can be alive
        // in it.
        if (count > 0) {
            const double end = candles_.back().OpenTime();
            for (const CrtSetup& p : pending_)
                results_.push_back(Result(p, CrtStatus::Pending, std::nullopt, end, false, std::nullopt));
            for (const OpenTrade& t : openTrades_)
                results_.push_back(Result(t.Setup, CrtStatus::Confirmed, t.EntryTime, end, false, std::nullopt));
        }
        // Moving the member out leaves it unspecified, so an Engine serves for a single Run.
        return std::move(results_);
    }

private:
    // The setup's fields travel unchanged; an open trade no longer needs the swept extreme.
    struct OpenTrade {
        CrtSetup Setup;
        double EntryTime;
    };

    static CrtResult Result(const CrtSetup& s, CrtStatus status, std::optional<double> entryTime, double endTime,
                            bool closed, std::optional<CrtHit> hit) {
        return CrtResult{s.Direction,  status,      s.RangeTime,   s.RangeHigh, s.RangeLow,
                         s.SweepTime,  s.EntryLevel, s.StopLevel,  s.TargetLevel, entryTime,
                         endTime,      closed,       hit};
    }

    // Touching a level is enough to reach it, here and in StopReached.
    static bool TargetReached(const CrtSetup& s, double high, double low) noexcept {
        return s.Direction > 0 ? high >= s.TargetLevel : low <= s.TargetLevel;
    }
    static bool StopReached(const CrtSetup& s, double high, double low) noexcept {
        return s.Direction > 0 ? low <= s.StopLevel : high >= s.StopLevel;
    }

    void TryOpen(std::int32_t index) {
        // The window's first candle has no range candle before it, even if the full list holds an
        // earlier one.
        if (index < 1) return;
        const auto setup = TrySweep(candles_[index - 1], candles_[index], riskRewardRatio_, tickSize_);
        if (!setup) return;
        // The filter is indexed by the full list, the engine by its window: with 500 candles and a
        // lookback of 100 the offset is 400, so window index 5 asks about candle 405.
        if (trendFilter_ && !trendFilter_->Agrees(index + indexOffset_, setup->Direction)) return;
        pending_.push_back(*setup);
    }

    void AdvancePending(std::int32_t index) {
        const market::IPriceBar& candle = candles_[index];
        const double high = candle.High(), low = candle.Low(), close = candle.Close(), time = candle.OpenTime();
        std::size_t kept = 0;  // pending setups are compacted in place
        for (std::size_t k = 0; k < pending_.size(); ++k) {
            const CrtSetup p = pending_[k];
            // The entry is the sweep candle's own extreme, so testing that candle would always
            // count as a fill.
            if (p.SweepTime >= time) {  // the sweep candle itself, or earlier
                pending_[kept++] = p;
                continue;
            }
            // The entry is tested before invalidation: a candle that reaches it and then closes
            // beyond the swept extreme still makes a trade. A close exactly at the extreme keeps
            // the setup pending.
            const bool entered = p.Direction > 0 ? high >= p.EntryLevel : low <= p.EntryLevel;
            if (entered) {
                const bool target = TargetReached(p, high, low);
                const bool stop = StopReached(p, high, low);
                if (target || stop) {
                    // A candle does not tell which level was traded first, so when it spans both
                    // the trade counts as stopped. The fill and the exit then share one time.
                    results_.push_back(Result(p, CrtStatus::Confirmed, time, time, true, stop ? CrtHit::Stop : CrtHit::Target));
                    lastHitIndex_ = index;
                } else {
                    openTrades_.push_back(OpenTrade{p, time});
                }
            } else if (p.Direction > 0 ? close < p.SweptExtreme : close > p.SweptExtreme) {
                results_.push_back(Result(p, CrtStatus::Invalidated, std::nullopt, time, true, std::nullopt));
            } else {
                pending_[kept++] = p;
            }
        }
        pending_.resize(kept);
    }

    void AdvanceOpenTrades(std::int32_t index) {
        const market::IPriceBar& candle = candles_[index];
        const double high = candle.High(), low = candle.Low(), time = candle.OpenTime();
        std::size_t kept = 0;
        for (std::size_t k = 0; k < openTrades_.size(); ++k) {
            const OpenTrade t = openTrades_[k];
            const bool target = TargetReached(t.Setup, high, low);
            const bool stop = StopReached(t.Setup, high, low);
            if (target || stop) {
                lastHitIndex_ = index;
                results_.push_back(
                    Result(t.Setup, CrtStatus::Confirmed, t.EntryTime, time, true, stop ? CrtHit::Stop : CrtHit::Target));
            } else {
                // The write position never passes the read position, so compacting cannot
                // overwrite a trade not yet visited.
                openTrades_[kept++] = t;
            }
        }
        openTrades_.resize(kept);
    }

    market::PriceBarList candles_;
    double riskRewardRatio_;
    double tickSize_;
    const TrendHistory* trendFilter_;
    std::int32_t indexOffset_;
    std::vector<CrtSetup> pending_;
    std::vector<OpenTrade> openTrades_;
    std::vector<CrtResult> results_;
    std::int32_t lastHitIndex_ = -1;
};

std::vector<CrtResult> CrtPattern::ComputePatterns(market::PriceBarList candles, double tickSize, double riskRewardRatio,
                                                   std::int32_t lookbackBars, const TrendHistory* trendFilter) {
    const std::size_t count = candles.size();
    std::size_t window = count;
    if (lookbackBars > 0 && static_cast<std::size_t>(lookbackBars) < count) window = static_cast<std::size_t>(lookbackBars);
    const std::size_t offset = count - window;
    Engine engine(candles.Slice(offset, window), riskRewardRatio, tickSize, trendFilter,
                  static_cast<std::int32_t>(offset));
    return engine.Run();
}

std::optional<CrtPattern::CrtSetup> CrtPattern::TrySweep(const market::IPriceBar& rangeCandle, const market::IPriceBar& sweepCandle,
                                                         double riskRewardRatio, double tickSize) {
    const double h1 = rangeCandle.High(), l1 = rangeCandle.Low();
    const double h2 = sweepCandle.High(), l2 = sweepCandle.Low(), c2 = sweepCandle.Close();
    // The bounds are inclusive, and the negated form also rejects a NaN, for which every
    // comparison is false.
    if (!(l1 <= c2 && c2 <= h1)) return std::nullopt;
    const bool sweptLow = l2 < l1;
    const bool sweptHigh = h2 > h1;
    // Equal flags mean that no side was swept, or both were, which leaves no single direction.
    if (sweptLow == sweptHigh) return std::nullopt;

    CrtSetup setup;
    setup.RangeTime = rangeCandle.OpenTime();
    setup.RangeHigh = h1;
    setup.RangeLow = l1;
    setup.SweepTime = sweepCandle.OpenTime();
    if (sweptLow) {
        setup.Direction = 1;
        setup.SweptExtreme = l2;
        setup.EntryLevel = h2;
        setup.TargetLevel = h1;
    } else {
        setup.Direction = -1;
        setup.SweptExtreme = h2;
        setup.EntryLevel = l2;
        setup.TargetLevel = l1;
    }
    const StopPlacement stop = StopBeyondSweep(setup.EntryLevel, setup.SweptExtreme, setup.TargetLevel, sweptLow,
                                               riskRewardRatio, tickSize);
    if (!stop.Accepted) return std::nullopt;
    setup.StopLevel = stop.Stop;
    return setup;
}

CrtPattern::StopPlacement CrtPattern::StopBeyondSweep(double entryLevel, double sweptExtreme, double targetLevel,
                                                      bool isBull, double minimumRatio, double tickSize) noexcept {
    // Range 100 to 110, sweep candle low 99 and high 102, tick 0.25: the stop is 98.75, the reward
    // 8 and the risk 3.25, a ratio of about 2.46, accepted for a minimum of 2 but not of 3.
    const double stop = isBull ? sweptExtreme - tickSize : sweptExtreme + tickSize;
    const double reward = isBull ? targetLevel - entryLevel : entryLevel - targetLevel;
    const double risk = isBull ? entryLevel - stop : stop - entryLevel;
    // The sign checks run before the division. A sweep candle whose opposite extreme equals the
    // far side of the range has zero reward and is refused.
    const bool accepted = reward > 0 && risk > 0 && minimumRatio > 0 && reward / risk >= minimumRatio;
    return {accepted, stop};
}

}  // namespace vc::core::analysis
