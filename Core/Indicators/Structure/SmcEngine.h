#pragma once
// The smart-money market structure of a price series, read one bar at a time: pivots found by a
// leg detector on the swing scale (configurable), the internal scale (5 bars) and the equal-level
// scale; breaks of structure (BOS) and changes of character (CHoCH) with a trend per scale; equal
// highs and lows within a fraction of a 200-bar ATR; the trailing extremes of the swing range; and
// the previous trading day's, week's and month's high and low. Bars are referred to by their index
// in Bars. Used by one thread; feed every bar once, in time order.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Indicators/Structure/EqualLevel.h"
#include "Core/Indicators/Structure/PeriodLevels.h"
#include "Core/Indicators/Structure/SmcBar.h"
#include "Core/Indicators/Structure/StructureBreak.h"
#include "Core/Indicators/Structure/SwingPoint.h"

namespace vc::core::indicators {

class SmcEngine {
public:
    static constexpr std::int32_t Bullish = 1;
    static constexpr std::int32_t Bearish = -1;
    static constexpr std::int32_t BullishLeg = 1;
    static constexpr std::int32_t BearishLeg = 0;
    static constexpr std::int32_t InternalLength = 5;
    static constexpr std::int32_t AtrLength = 200;

    // Lengths below 1 make the first Process fail with an ArgumentOutOfRangeError.
    explicit SmcEngine(std::int32_t swingLength = 50, std::int32_t equalLength = 3, double equalThreshold = 0.1,
                       bool confluenceFilter = false);

    void Process(const SmcBar& bar);

    // "day", "week" or "month": the levels of the last finished period of that kind, none before
    // one has finished. A KeyNotFoundError for any other name.
    std::optional<PeriodLevels> PreviousPeriod(std::string_view name) const;

    const std::vector<SmcBar>& Bars() const noexcept { return bars_; }
    // In order of detection; within one bar internal before swing, bullish before bearish.
    const std::vector<StructureBreak>& StructureBreaks() const noexcept { return breaks_; }
    const std::vector<SwingPoint>& SwingPoints() const noexcept { return swingPoints_; }
    const std::vector<EqualLevel>& EqualLevels() const noexcept { return equalLevels_; }
    // 0 until the scale's first break, then Bullish or Bearish.
    std::int32_t SwingTrend() const noexcept { return swingTrend_; }
    std::int32_t InternalTrend() const noexcept { return internalTrend_; }
    // Highest high and lowest low since the latest swing pivot high and low.
    std::optional<double> TrailingTop() const noexcept { return trailingTop_; }
    std::int32_t TrailingTopBar() const noexcept { return trailingTopBar_; }
    std::optional<double> TrailingBottom() const noexcept { return trailingBottom_; }
    std::int32_t TrailingBottomBar() const noexcept { return trailingBottomBar_; }
    // Bar of the latest swing pivot of either kind.
    std::int32_t TrailingAnchorBar() const noexcept { return trailingAnchorBar_; }

private:
    struct Pivot {
        std::optional<double> Current;
        std::optional<double> Last;
        bool Crossed = false;
        std::int32_t Bar = 0;
    };

    // Reports +1 when bar b - size turned out a pivot low, -1 a pivot high, 0 neither. The window
    // extremes come from monotone queues whose heads only move forward; the entries behind a head
    // are dropped from time to time.
    class Leg {
    public:
        explicit Leg(std::int32_t size) : size_(size) {}
        std::int32_t Update(const std::vector<SmcBar>& bars, std::int32_t b);
        std::int32_t Size() const noexcept { return size_; }

    private:
        std::int32_t size_;
        std::int32_t leg_ = BearishLeg;
        std::optional<std::int32_t> previous_;
        std::vector<std::pair<double, std::int32_t>> highs_;
        std::vector<std::pair<double, std::int32_t>> lows_;
        std::size_t highHead_ = 0;
        std::size_t lowHead_ = 0;
    };

    // Whether a close crossed a level, given the level it saw on the previous bar.
    class Cross {
    public:
        bool Crossed(std::optional<double> previousClose, double close, std::optional<double> level, bool over);

    private:
        std::optional<double> previous_;
    };

    class Period {
    public:
        void Update(std::int32_t key, double high, double low, std::int32_t bar);
        const std::optional<PeriodLevels>& Previous() const noexcept { return previous_; }

    private:
        std::optional<std::int32_t> key_;
        double high_ = 0;
        double low_ = 0;
        std::int32_t highBar_ = 0;
        std::int32_t lowBar_ = 0;
        std::optional<PeriodLevels> previous_;
    };

    enum class Scale { Swing, Internal, Equal };

    void UpdateStructure(Scale scale, std::int32_t b, std::int32_t change);
    void DetectBreaks(bool internal, std::int32_t b, const SmcBar& bar, std::optional<double> previousClose);

    std::int32_t swingLength_;
    std::int32_t equalLength_;
    double equalThreshold_;
    bool confluenceFilter_;
    Pivot swingHigh_, swingLow_, internalHigh_, internalLow_, equalHigh_, equalLow_;
    Leg swingLeg_, internalLeg_, equalLeg_;
    // By (is internal, is bullish): [internal * 2 + bullish].
    std::array<Cross, 4> crosses_{};
    std::array<Period, 3> periods_{};  // day, week, month
    std::optional<double> atr_;
    double atrSeedSum_ = 0;
    std::vector<SmcBar> bars_;
    std::vector<StructureBreak> breaks_;
    std::vector<SwingPoint> swingPoints_;
    std::vector<EqualLevel> equalLevels_;
    std::int32_t swingTrend_ = 0;
    std::int32_t internalTrend_ = 0;
    std::optional<double> trailingTop_;
    std::optional<double> trailingBottom_;
    std::int32_t trailingTopBar_ = 0;
    std::int32_t trailingBottomBar_ = 0;
    std::int32_t trailingAnchorBar_ = 0;
};

}  // namespace vc::core::indicators
