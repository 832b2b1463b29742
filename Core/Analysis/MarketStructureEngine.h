#pragma once
// Swing structure and trend of one series of bars: an ATR-scaled zig-zag registers swing highs
// and lows; a close through the swing between two higher lows (two lower highs) establishes a
// bullish (bearish) trend; closes through further swings move the protected swing; a close through
// the protected swing starts a reversal, which resolves back into the old trend or into the
// opposite one. Bars are numbered 0, 1, 2 … by the caller and passed once each, in order.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "Core/Analysis/StructureLevel.h"
#include "Core/Analysis/TrendDirection.h"

namespace vc::core::analysis {

class MarketStructureEngine {
public:
    MarketStructureEngine() { Reset(); }

    void Reset();

    // ProcessSwings, then EvaluateStructure.
    void ProcessCandle(std::int32_t bar, double high, double low, double close, double atr, double reactionAtr) {
        ProcessSwings(bar, high, low, atr, reactionAtr);
        EvaluateStructure(bar, close);
    }

    // The zig-zag: confirms a swing once price has moved atr × max(0.1, multiple) away from it;
    // nothing is confirmed while atr is 0 or below.
    void ProcessSwings(std::int32_t bar, double high, double low, double atr, double multiple);

    // Advances the trend state with the bar's close.
    void EvaluateStructure(std::int32_t bar, double close);

    const std::vector<StructureLevel>& Levels() const noexcept { return levels_; }
    TrendDirection Direction() const noexcept { return direction_; }
    TrendDirection PendingReversal() const noexcept { return pendingReversal_; }

    // Price of the swing the trend must break next: the latest swing high (bullish) or low
    // (bearish) after the last broken one; none without a trend or such a swing.
    std::optional<double> NextSwingToBreakPrice() const;

    // The newest (FindLatest) or oldest (FindFirst) level of that kind with minimumBar ≤ bar
    // (≤ maximumBar when given).
    std::optional<StructureLevel> FindLatest(bool isHigh, std::int32_t minimumBar,
                                             std::optional<std::int32_t> maximumBar = std::nullopt) const;
    std::optional<StructureLevel> FindFirst(bool isHigh, std::int32_t minimumBar,
                                            std::optional<std::int32_t> maximumBar = std::nullopt) const;

    // Bullish (Bearish) when at least max(1, requiredAgreement) directions are given, at least
    // that many are Bullish (Bearish) and none is the opposite; None otherwise.
    static TrendDirection EvaluateConfluence(std::span<const TrendDirection> directions, std::int32_t requiredAgreement);

private:
    static constexpr std::int32_t AnyBar = std::numeric_limits<std::int32_t>::min();

    void RegisterSwing(std::int32_t bar, double price, bool isHigh);
    void TryEstablishTrend(double close);
    void UpdateBullishContinuation(double close);
    void UpdateBearishContinuation(double close);
    void BeginReversal(TrendDirection pendingDirection, std::int32_t bar);
    void EvaluateBearishReversal(double close);
    void EvaluateBullishReversal(double close);
    void ActivateTrend(TrendDirection direction, const StructureLevel& protectedLevel, std::int32_t brokenSwingBar);
    void ClearPendingReversal() noexcept;

    bool swingInitialized_ = false;
    std::int32_t swingLegDirection_ = 0;
    std::int32_t candidateHighBar_ = 0;
    std::int32_t candidateLowBar_ = 0;
    double candidateHigh_ = 0;
    double candidateLow_ = 0;
    std::optional<StructureLevel> protectedLevel_;
    std::int32_t lastBrokenSwingBar_ = -1;
    std::int32_t chochBar_ = -1;
    std::optional<StructureLevel> reversalReference_;
    std::optional<StructureLevel> transitionImpulse_;
    std::optional<StructureLevel> transitionPullback_;
    std::vector<StructureLevel> levels_;
    TrendDirection direction_ = TrendDirection::None;
    TrendDirection pendingReversal_ = TrendDirection::None;
};

}  // namespace vc::core::analysis
