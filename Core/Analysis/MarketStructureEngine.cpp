/*
 * Finds swing highs and lows in a series of bars and derives a trend from closes that break them.
 * For each bar ProcessSwings must run before EvaluateStructure, so that a swing confirmed by the
 * bar is in levels_ when its close is judged. EvaluateStructure is a state machine: without a
 * trend it tries to establish one, in a trend it moves the protected level along, and a close
 * beyond that level starts a pending reversal. The pending reversal ends through ActivateTrend,
 * either in the new direction or back in the old one.
 */
#include "Core/Analysis/MarketStructureEngine.h"

#include <algorithm>

namespace vc::core::analysis {

namespace {

// Bar + 1 without overflow.
std::int32_t After(std::int32_t bar) noexcept {
    return bar == std::numeric_limits<std::int32_t>::max() ? bar : bar + 1;
}

// Bar - 1, staying at the minimum instead of overflowing.
std::int32_t Before(std::int32_t bar) noexcept {
    return bar == std::numeric_limits<std::int32_t>::min() ? bar : bar - 1;
}

// Both bar limits are inclusive; without a maximum the range is open to the newest swing.
bool Matches(const StructureLevel& level, bool isHigh, std::int32_t minimumBar, std::optional<std::int32_t> maximumBar) {
    return level.IsHigh == isHigh && level.BarIndex >= minimumBar && (!maximumBar || level.BarIndex <= *maximumBar);
}

}  // namespace

void MarketStructureEngine::Reset() {
    swingInitialized_ = false;
    swingLegDirection_ = 0;
    candidateHighBar_ = 0;
    candidateLowBar_ = 0;
    candidateHigh_ = 0;
    candidateLow_ = 0;
    protectedLevel_.reset();
    // With -1, the search for the next swing to break starts at bar 0.
    lastBrokenSwingBar_ = -1;
    chochBar_ = -1;
    reversalReference_.reset();
    transitionImpulse_.reset();
    transitionPullback_.reset();
    levels_ = {};
    direction_ = TrendDirection::None;
    pendingReversal_ = TrendDirection::None;
}

// Bars must come in ascending order. An extreme becomes a swing once a later bar has moved back
// from it by the threshold: with an ATR of 2 and a multiple of 2, a high of 110 at bar 5 is
// confirmed by a low of 106 at bar 7. The swing is stored under bar 5, so it becomes known later
// than the bar it carries.
void MarketStructureEngine::ProcessSwings(std::int32_t bar, double high, double low, double atr, double multiple) {
    if (!swingInitialized_) {
        candidateHigh_ = high;
        candidateLow_ = low;
        candidateHighBar_ = bar;
        candidateLowBar_ = bar;
        swingInitialized_ = true;
        return;
    }
    // Strictly greater, so the first of several equal highs keeps its bar.
    if (high > candidateHigh_) {
        candidateHigh_ = high;
        candidateHighBar_ = bar;
    }
    if (low < candidateLow_) {
        candidateLow_ = low;
        candidateLowBar_ = bar;
    }
    // Without a usable ATR the extremes are still tracked, but nothing is confirmed.
    if (atr <= 0) return;
    const double threshold = atr * std::max(0.1, multiple);
    // A leg direction of 0 means that neither side is confirmed yet, so either kind may come
    // first. After that, highs and lows alternate.
    if (swingLegDirection_ >= 0 && candidateHighBar_ < bar && candidateHigh_ - low >= threshold) {
        RegisterSwing(candidateHighBar_, candidateHigh_, true);
        swingLegDirection_ = -1;
        // The low restarts here because the old candidate may be older than the high just
        // registered. This keeps levels_ in ascending bar order, which the searches rely on.
        candidateLow_ = low;
        candidateLowBar_ = bar;
        return;
    }
    if (swingLegDirection_ <= 0 && candidateLowBar_ < bar && high - candidateLow_ >= threshold) {
        RegisterSwing(candidateLowBar_, candidateLow_, false);
        swingLegDirection_ = 1;
        candidateHigh_ = high;
        candidateHighBar_ = bar;
    }
}

void MarketStructureEngine::RegisterSwing(std::int32_t bar, double price, bool isHigh) {
    if (!levels_.empty() && levels_.back().BarIndex == bar && levels_.back().IsHigh == isHigh) return;
    levels_.push_back(StructureLevel{bar, price, isHigh});
}

// At most one change of state happens per close: the bar that breaks the protected level starts
// the reversal, and the reversal rules apply from the next call on.
void MarketStructureEngine::EvaluateStructure(std::int32_t bar, double close) {
    switch (direction_) {
        case TrendDirection::Bullish:
            if (protectedLevel_ && close < protectedLevel_->Price)
                BeginReversal(TrendDirection::Bearish, bar);
            else
                UpdateBullishContinuation(close);
            return;
        case TrendDirection::Bearish:
            if (protectedLevel_ && close > protectedLevel_->Price)
                BeginReversal(TrendDirection::Bullish, bar);
            else
                UpdateBearishContinuation(close);
            return;
        case TrendDirection::None:
            break;
    }
    if (pendingReversal_ == TrendDirection::Bearish)
        EvaluateBearishReversal(close);
    else if (pendingReversal_ == TrendDirection::Bullish)
        EvaluateBullishReversal(close);
    else
        TryEstablishTrend(close);
}

// A bullish trend needs a higher low and a close above the latest high between the two lows. With
// a low of 100 at bar 3, a high of 110 at bar 6 and a low of 104 at bar 9, a close of 111 starts
// it, with 104 protected and bar 6 as the last broken swing. The bearish case mirrors this.
void MarketStructureEngine::TryEstablishTrend(double close) {
    // The last two swings of each kind, older first.
    const StructureLevel* lows[2] = {nullptr, nullptr};
    const StructureLevel* highs[2] = {nullptr, nullptr};
    int lowCount = 0;
    int highCount = 0;
    // The newest swing found goes to index 1 and the one before it to index 0.
    for (auto it = levels_.rbegin(); it != levels_.rend() && (lowCount < 2 || highCount < 2); ++it) {
        if (it->IsHigh) {
            if (highCount < 2) highs[1 - highCount++] = &*it;
        } else if (lowCount < 2) {
            lows[1 - lowCount++] = &*it;
        }
    }

    std::optional<StructureLevel> brokenHigh;
    bool bullish = false;
    if (lowCount == 2 && lows[1]->Price > lows[0]->Price) {
        brokenHigh = FindLatest(true, After(lows[0]->BarIndex), Before(lows[1]->BarIndex));
        bullish = brokenHigh && close > brokenHigh->Price;
    }
    std::optional<StructureLevel> brokenLow;
    bool bearish = false;
    if (highCount == 2 && highs[1]->Price < highs[0]->Price) {
        brokenLow = FindLatest(false, After(highs[0]->BarIndex), Before(highs[1]->BarIndex));
        bearish = brokenLow && close < brokenLow->Price;
    }

    // If both sides qualify, the later broken swing decides and a tie goes to bullish. The broken
    // low is read only when bearish holds, so it is present.
    if (bullish && (!bearish || brokenHigh->BarIndex >= brokenLow->BarIndex)) {
        const StructureLevel newerLow = *lows[1];
        ActivateTrend(TrendDirection::Bullish, newerLow, brokenHigh->BarIndex);
    } else if (bearish) {
        const StructureLevel newerHigh = *highs[1];
        ActivateTrend(TrendDirection::Bearish, newerHigh, brokenLow->BarIndex);
    }
}

// Moves the protected level once a close breaks the latest high since the last broken one and a
// low has followed that high. With a high of 115 at bar 12 and a low of 108 at bar 15, a close of
// 116 protects 108 and records bar 12 as broken.
void MarketStructureEngine::UpdateBullishContinuation(double close) {
    const auto high = FindLatest(true, After(lastBrokenSwingBar_));
    if (!high || !(close > high->Price)) return;
    const auto low = FindLatest(false, After(high->BarIndex));
    if (!low) return;  // the same high is tested again on later bars
    protectedLevel_ = *low;
    lastBrokenSwingBar_ = high->BarIndex;
}

void MarketStructureEngine::UpdateBearishContinuation(double close) {
    const auto low = FindLatest(false, After(lastBrokenSwingBar_));
    if (!low || !(close < low->Price)) return;
    const auto high = FindLatest(true, After(low->BarIndex));
    if (!high) return;
    protectedLevel_ = *high;
    lastBrokenSwingBar_ = low->BarIndex;
}

void MarketStructureEngine::BeginReversal(TrendDirection pendingDirection, std::int32_t bar) {
    direction_ = TrendDirection::None;
    pendingReversal_ = pendingDirection;
    chochBar_ = bar;
    // The latest swing on the old trend's side, a high when turning bearish. A close back beyond
    // it can call the reversal off.
    reversalReference_ = FindLatest(pendingDirection == TrendDirection::Bearish, AnyBar, bar);
    transitionImpulse_.reset();
    transitionPullback_.reset();
    protectedLevel_.reset();
}

// Example: the bullish trend broke at bar 20 with a reference high of 115. A low of 105 at bar 21
// is the impulse and a high of 110 at bar 24 the pullback. A close of 104 then starts a bearish
// trend that protects 110, whereas a close of 116 resumes the bullish one and protects 105.
void MarketStructureEngine::EvaluateBearishReversal(double close) {
    // Resuming the old trend needs a low since the break, because that low becomes the protected
    // level.
    const auto latestLow = FindLatest(false, chochBar_);
    if (reversalReference_ && latestLow && close > reversalReference_->Price) {
        ActivateTrend(TrendDirection::Bullish, *latestLow, reversalReference_->BarIndex);
        return;
    }
    if (!transitionImpulse_) {
        // The first low is kept for the whole reversal; later, deeper lows do not move the level
        // to break.
        transitionImpulse_ = FindFirst(false, chochBar_);
        if (!transitionImpulse_) return;
    }
    const auto pullback = FindLatest(true, After(transitionImpulse_->BarIndex));
    // A pullback must stay below the reference high. One that does not leaves an earlier valid
    // pullback in place.
    if (pullback && (!reversalReference_ || pullback->Price < reversalReference_->Price)) transitionPullback_ = pullback;
    if (transitionPullback_ && close < transitionImpulse_->Price) {
        const StructureLevel protectedLevel = *transitionPullback_;
        ActivateTrend(TrendDirection::Bearish, protectedLevel, transitionImpulse_->BarIndex);
    }
}

// Mirrors the bearish reversal: a high as impulse, then a low above the reference low, then a
// close above the impulse.
void MarketStructureEngine::EvaluateBullishReversal(double close) {
    const auto latestHigh = FindLatest(true, chochBar_);
    if (reversalReference_ && latestHigh && close < reversalReference_->Price) {
        ActivateTrend(TrendDirection::Bearish, *latestHigh, reversalReference_->BarIndex);
        return;
    }
    if (!transitionImpulse_) {
        transitionImpulse_ = FindFirst(true, chochBar_);
        if (!transitionImpulse_) return;
    }
    const auto pullback = FindLatest(false, After(transitionImpulse_->BarIndex));
    if (pullback && (!reversalReference_ || pullback->Price > reversalReference_->Price)) transitionPullback_ = pullback;
    if (transitionPullback_ && close > transitionImpulse_->Price) {
        const StructureLevel protectedLevel = *transitionPullback_;
        ActivateTrend(TrendDirection::Bullish, protectedLevel, transitionImpulse_->BarIndex);
    }
}

void MarketStructureEngine::ActivateTrend(TrendDirection direction, const StructureLevel& protectedLevel,
                                          std::int32_t brokenSwingBar) {
    const StructureLevel level = protectedLevel;  // may refer to state cleared below
    direction_ = direction;
    protectedLevel_ = level;
    lastBrokenSwingBar_ = brokenSwingBar;
    // Keeps the rule that a reversal is pending only while there is no trend.
    ClearPendingReversal();
}

void MarketStructureEngine::ClearPendingReversal() noexcept {
    pendingReversal_ = TrendDirection::None;
    chochBar_ = -1;
    reversalReference_.reset();
    transitionImpulse_.reset();
    transitionPullback_.reset();
}

// The swing can be one that price has already closed beyond, while it still waits for an opposite
// swing to follow it. There is none without a trend or when no such swing has formed since the
// last broken one.
std::optional<double> MarketStructureEngine::NextSwingToBreakPrice() const {
    std::optional<StructureLevel> swing;
    if (direction_ == TrendDirection::Bullish)
        swing = FindLatest(true, After(lastBrokenSwingBar_));
    else if (direction_ == TrendDirection::Bearish)
        swing = FindLatest(false, After(lastBrokenSwingBar_));
    if (!swing) return std::nullopt;
    return swing->Price;
}

std::optional<StructureLevel> MarketStructureEngine::FindLatest(bool isHigh, std::int32_t minimumBar,
                                                                std::optional<std::int32_t> maximumBar) const {
    // Levels are in bar order, so the first match from the back is the newest. It is returned as a
    // copy and does not depend on levels_ staying unchanged.
    for (auto it = levels_.rbegin(); it != levels_.rend(); ++it)
        if (Matches(*it, isHigh, minimumBar, maximumBar)) return *it;
    return std::nullopt;
}

std::optional<StructureLevel> MarketStructureEngine::FindFirst(bool isHigh, std::int32_t minimumBar,
                                                               std::optional<std::int32_t> maximumBar) const {
    for (const StructureLevel& level : levels_)
        if (Matches(level, isHigh, minimumBar, maximumBar)) return level;
    return std::nullopt;
}

// A timeframe without trend does not count against agreement, but one opposite trend prevents it.
// With 2 required, bullish, none, bullish gives Bullish, while bullish, bullish, bearish gives
// None.
TrendDirection MarketStructureEngine::EvaluateConfluence(std::span<const TrendDirection> directions,
                                                         std::int32_t requiredAgreement) {
    // At least one is required, so an empty list yields None.
    const std::size_t required = static_cast<std::size_t>(std::max(1, requiredAgreement));
    if (directions.size() < required) return TrendDirection::None;
    const auto up = static_cast<std::size_t>(std::count(directions.begin(), directions.end(), TrendDirection::Bullish));
    const auto down = static_cast<std::size_t>(std::count(directions.begin(), directions.end(), TrendDirection::Bearish));
    if (up >= required && down == 0) return TrendDirection::Bullish;
    if (down >= required && up == 0) return TrendDirection::Bearish;
    return TrendDirection::None;
}

}  // namespace vc::core::analysis
