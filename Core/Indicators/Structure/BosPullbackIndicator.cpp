/*
 * Finds breaks of swing highs and lows, waits for price to return to the broken level, and
 * confirms a setup when a close passes the extreme reached before that return. The engine replays
 * the candles oldest first, and each bar updates the swings, then the open setups, then the
 * retired levels' effect, and only then may open new setups. A confirmed target is retired so that
 * it does not serve as a fresh reference. The results, confirmed or still open, are then turned
 * into lines and markers.
 */
#include "Core/Indicators/Structure/BosPullbackIndicator.h"

#include <algorithm>
#include <cmath>

#include "Core/Indicators/Framework/MarkerKinds.h"
#include "Core/Indicators/Framework/OverlayBuilder.h"
#include "Core/Indicators/Structure/CheckedIndex.h"

namespace vc::core::indicators {

using market::FootprintCandle;

// Tick settings become price distances here: TouchTicks of 2 at a tick size of 0.25 gives 0.5. An
// engine gathers state as it runs, so each calculation needs a new one.
BosPullbackIndicator::Engine::Engine(std::span<const FootprintCandle> candles, const BosPullbackSettings& settings,
                                     double tickSize)
    : candles_(candles),
      settings_(settings),
      tickSize_(tickSize),
      touchAllowance_(settings.TouchTicks * tickSize),
      minExtension_(settings.MinExtensionTicks * tickSize) {}

// Confirmed setups come first, in order of confirmation, followed by those still open after the
// last candle. Abandoned and dropped setups leave no result.
std::vector<BosSetupResult> BosPullbackIndicator::Engine::Run() {
    for (std::size_t i = 0; i < candles_.size(); ++i) ProcessBar(static_cast<std::int64_t>(i));
    std::vector<BosSetupResult> results = confirmed_;
    // Open setups have no closing event, so their lines end at the open time of the newest candle.
    const double endTime = candles_.empty() ? 0 : candles_.back().OpenTime();
    for (const Setup& s : active_)
        results.push_back(BosSetupResult{s.Direction, s.Stage == 2 ? BosStatus::Pullback : BosStatus::Developing,
                                         s.Reference, s.ReferenceTime, s.Target, s.ExtremeTime, s.RetestTime, endTime});
    return results;
}

// The order matters: setups advance before new ones open, so a setup is first advanced on the bar
// after its break, and levels retired on this bar are already excluded when new references are
// chosen.
void BosPullbackIndicator::Engine::ProcessBar(std::int64_t i) {
    RegisterPivots(i);
    ExpireOldLevels(i);
    const FootprintCandle& c = candles_[static_cast<std::size_t>(i)];
    const auto [bullishCompleted, bearishCompleted] = AdvanceActiveSetups(i, c);
    DropSetupsOnRetiredReferences();
    OpenNewSetups(i, c, bullishCompleted, bearishCompleted);
}

// A swing is known only RightBars after it happened. With LeftBars 3 and RightBars 2, bar 5 is the
// first that can register one, testing bar 3 against bars 0 to 5.
void BosPullbackIndicator::Engine::RegisterPivots(std::int64_t i) {
    const std::int64_t p = i - settings_.RightBars;
    const std::int64_t s = p - settings_.LeftBars;
    if (s < 0) return;
    const FootprintCandle& candidate = CheckedAt(candles_, p);
    bool isHigh = true, isLow = true;
    for (std::int64_t j = s; j <= i && (isHigh || isLow); ++j) {
        const FootprintCandle& c = CheckedAt(candles_, j);
        // Strict comparison lets equal highs each count as a swing; the same holds for equal lows
        // below.
        if (c.High() > candidate.High()) isHigh = false;
        if (c.Low() < candidate.Low()) isLow = false;
    }
    if (isHigh) swingHighs_.push_back(Swing{candidate.High(), p, candidate.OpenTime()});
    if (isLow) swingLows_.push_back(Swing{candidate.Low(), p, candidate.OpenTime()});
}

void BosPullbackIndicator::Engine::ExpireOldLevels(std::int64_t i) {
    const std::int64_t lookback = settings_.LookbackBars;
    // Retired levels age from their confirmation bar, which is never before the bar of the
    // extreme, and stay RightBars longer. A swing registered at that extreme therefore expires
    // before the entry that blocks it.
    const std::int64_t retiredLookback = lookback + settings_.RightBars;
    std::erase_if(swingHighs_, [&](const Swing& s) { return i - s.Bar > lookback; });
    std::erase_if(swingLows_, [&](const Swing& s) { return i - s.Bar > lookback; });
    std::erase_if(retiredHighs_, [&](const RetiredLevel& r) { return i - r.Bar > retiredLookback; });
    std::erase_if(retiredLows_, [&](const RetiredLevel& r) { return i - r.Bar > retiredLookback; });
}

// Stage 1 follows the extreme after the break and looks for the first valid return to the
// reference. A return counts only when the extreme has stood for RightBars bars and enough bars in
// a row have stayed off the reference.
void BosPullbackIndicator::Engine::AdvanceFirstStage(Setup& setup, std::int64_t i, const FootprintCandle& c) const {
    if (!setup.ExtremeBar) setup.ExtremeBar = setup.StartBar;
    if (setup.Direction > 0 ? c.High() > setup.Target : c.Low() < setup.Target) {
        setup.Target = setup.Direction > 0 ? c.High() : c.Low();
        setup.ExtremeTime = c.OpenTime();
        setup.ExtremeBar = i;
        // A new extreme restarts the wait for confirmation but leaves the count of untouched bars
        // alone.
        setup.ExtremeConfirmed = false;
    }
    if (i - *setup.ExtremeBar >= settings_.RightBars) setup.ExtremeConfirmed = true;
    // The candle's range must contain the reference. A candle that lies wholly to one side, even
    // after a gap across it, counts as untouched.
    const bool touch = c.Low() <= setup.Reference && setup.Reference <= c.High();
    if (!touch) {
        ++setup.CleanBars;
        return;
    }
    if (setup.ExtremeConfirmed && setup.CleanBars >= settings_.MinUntouchedBars) {
        setup.Stage = 2;
        setup.RetestTime = c.OpenTime();
    }
    // Any touch restarts the count, including one that came too early to be valid, so the setup
    // can still qualify later.
    setup.CleanBars = 0;
}

std::pair<bool, bool> BosPullbackIndicator::Engine::AdvanceActiveSetups(std::int64_t i, const FootprintCandle& c) {
    bool bullishCompleted = false, bearishCompleted = false;
    // Walking backwards means an erase shifts only setups that were already handled.
    for (std::size_t j = active_.size(); j-- > 0;) {
        Setup& s = active_[j];
        const bool bullish = s.Direction > 0;
        // A setup fails by age or by a close beyond the reference by more than the allowance. For
        // a bullish reference of 100 and an allowance of 0.5, a close at 99.5 survives and one at
        // 99.25 does not; wicks are ignored.
        const bool abandoned = i - s.StartBar > settings_.MaxWaitBars ||
                               (bullish ? c.Close() < s.Reference - touchAllowance_
                                        : c.Close() > s.Reference + touchAllowance_);
        if (abandoned) {
            active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(j));
            continue;
        }
        if (s.Stage == 1) {
            AdvanceFirstStage(s, i, c);
            // The bar that makes the valid return ends its turn here, so confirmation takes a
            // later bar at the earliest.
            continue;
        }
        // The target no longer moves in stage 2, and only a close strictly past it confirms.
        if (!(bullish ? c.Close() > s.Target : c.Close() < s.Target)) continue;
        (bullish ? retiredHighs_ : retiredLows_).push_back(RetiredLevel{s.ExtremeTime, s.Target, i});
        // The result is copied out before the erase below, which invalidates the reference s.
        confirmed_.push_back(BosSetupResult{s.Direction, BosStatus::Confirmed, s.Reference, s.ReferenceTime, s.Target,
                                            s.ExtremeTime, s.RetestTime, c.OpenTime()});
        (bullish ? bullishCompleted : bearishCompleted) = true;
        active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(j));
    }
    return {bullishCompleted, bearishCompleted};
}

void BosPullbackIndicator::Engine::DropSetupsOnRetiredReferences() {
    std::erase_if(active_, [this](const Setup& s) {
        const std::vector<RetiredLevel>& retired = s.Direction > 0 ? retiredHighs_ : retiredLows_;
        // Exact equality works because both prices are copied unchanged from candle highs or lows.
        return std::any_of(retired.begin(), retired.end(), [&](const RetiredLevel& r) { return r.Level == s.Reference; });
    });
}

// Picks the highest unretired swing high or the lowest unretired swing low, and returns nothing
// when none is left. Swings are stored in bar order, so the oldest wins a tie.
std::optional<BosPullbackIndicator::Engine::Swing> BosPullbackIndicator::Engine::DominantSwing(bool highs) const {
    const std::vector<Swing>& swings = highs ? swingHighs_ : swingLows_;
    const std::vector<RetiredLevel>& retired = highs ? retiredHighs_ : retiredLows_;
    std::optional<Swing> best;
    for (const Swing& s : swings) {
        // A matching price is enough, so a later swing at exactly a retired level is skipped too.
        const bool isRetired = std::any_of(retired.begin(), retired.end(),
                                           [&](const RetiredLevel& r) { return r.Time == s.Time || r.Level == s.Value; });
        if (isRetired) continue;
        if (!best || (highs ? s.Value > best->Value : s.Value < best->Value)) best = s;
    }
    return best;
}

// A direction that completed a setup on this bar opens no new one on it.
void BosPullbackIndicator::Engine::OpenNewSetups(std::int64_t i, const FootprintCandle& c, bool bullishCompleted,
                                                 bool bearishCompleted) {
    if (i < 1) return;
    const double previousClose = candles_[static_cast<std::size_t>(i - 1)].Close();
    const std::optional<Swing> hi = DominantSwing(true);
    const std::optional<Swing> lo = DominantSwing(false);
    // The close must cross in a single bar. With a level of 100 and an extension of 0.5, closes of
    // 99.8 then 100.6 open a setup, but 99.8, 100.3, 100.9 do not, because the last previous close
    // is already above 100.
    bool openBullish = !bullishCompleted && hi && c.OpenTime() > hi->Time && c.Close() > hi->Value + minExtension_ &&
                       previousClose <= hi->Value;
    bool openBearish = !bearishCompleted && lo && c.OpenTime() > lo->Time && c.Close() < lo->Value - minExtension_ &&
                       previousClose >= lo->Value;
    // A level within one tick of the target of a same-direction setup in stage 2 is left to that
    // setup, which avoids a second setup on the same break.
    const auto targetNear = [this](std::int32_t direction, double value) {
        return std::any_of(active_.begin(), active_.end(), [&](const Setup& s) {
            return s.Direction == direction && s.Stage == 2 && std::fabs(s.Target - value) <= tickSize_;
        });
    };
    if (openBullish && targetNear(1, hi->Value)) openBullish = false;
    if (openBearish && targetNear(-1, lo->Value)) openBearish = false;
    // A new break cancels the open setups of the opposite direction, while those of its own
    // direction carry on beside it.
    if (openBullish) std::erase_if(active_, [](const Setup& s) { return s.Direction < 0; });
    if (openBearish) std::erase_if(active_, [](const Setup& s) { return s.Direction > 0; });
    if (openBullish)
        active_.push_back(Setup{.Direction = 1,
                                .StartBar = i,
                                .ReferenceTime = hi->Time,
                                .ExtremeTime = c.OpenTime(),
                                .Reference = hi->Value,
                                .Target = c.High()});
    if (openBearish)
        active_.push_back(Setup{.Direction = -1,
                                .StartBar = i,
                                .ReferenceTime = lo->Time,
                                .ExtremeTime = c.OpenTime(),
                                .Reference = lo->Value,
                                .Target = c.Low()});
}

std::string_view BosPullbackIndicator::Key() const { return IndicatorKey; }

std::vector<BosSetupResult> BosPullbackIndicator::Compute(std::span<const FootprintCandle> candles,
                                                          const BosPullbackSettings& settings, double tickSize) {
    return Engine(candles, settings, tickSize).Run();
}

// ShowDeveloping hides only the lines of unconfirmed setups; their text and touch circle follow
// their own switches.
Overlay BosPullbackIndicator::BuildOverlay(const std::vector<BosSetupResult>& results,
                                           const BosPullbackSettings& settings) {
    OverlayBuilder builder;
    const auto marker = [&builder](double time, double price, std::string_view kind, std::string color,
                                   std::string text, std::int32_t direction) {
        builder.Add(Marker{.Time = time,
                           .Price = price,
                           .Kind = std::string(kind),
                           .Color = std::move(color),
                           .Text = std::move(text),
                           .Direction = direction,
                           .Size = 5,
                           .OffsetY = 0,
                           .MinColumnPitch = 0});
    };
    for (const BosSetupResult& r : results) {
        const std::string color(r.Direction == 1 ? BullColor : BearColor);
        if (r.Status == BosStatus::Confirmed || settings.ShowDeveloping) {
            // With a return, the reference line stops at the touch; without one, it runs to the
            // end time in a neutral colour.
            if (r.RetestTime)
                builder.Add(Segment{r.ReferenceTime, r.Reference, *r.RetestTime, r.Reference, color, 2.0, true, ""});
            else
                builder.Add(Segment{r.ReferenceTime, r.Reference, r.EndTime, r.Reference, std::string(ReferenceColor),
                                    2.0, false, ""});
            builder.Add(Segment{r.ExtremeTime, r.Target, r.EndTime, r.Target, color, 2.0, false, ""});
        }
        if (r.RetestTime && settings.ShowPullbackText)
            marker(r.ReferenceTime, r.Reference, MarkerKinds::Label, color, "Valid Pullback", r.Direction);
        if (r.RetestTime && settings.ShowTouchCircle)
            marker(*r.RetestTime, r.Reference, MarkerKinds::Circle, color, "", r.Direction);
        if (r.Status == BosStatus::Confirmed)
            marker(r.ExtremeTime, r.Target, MarkerKinds::Check, color, "✓", r.Direction);
    }
    return builder.Build();
}

// Works on closed candles only, so a forming candle cannot confirm or abandon a setup.
Overlay BosPullbackIndicator::ComputeClosed(const IndicatorInput& input, const BosPullbackSettings& settings) const {
    return BuildOverlay(Compute(input.Closed().Span(), settings, input.TickSize()), settings);
}

}  // namespace vc::core::indicators
