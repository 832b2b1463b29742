/*
 * Checks the detection of sideways price ranges in three modes (compressed candles, low ADX, a
 * held window), the filter by touches, and the drawing. Detect returns zones as first candle, last
 * candle, top, bottom and an active flag; BuildOverlay turns such zones into boxes split by traded
 * volume, with optional bands. Most detection cases switch the touch filter off to isolate the
 * zone logic. Candles are 300 seconds apart, so zone indices times 300 give the drawn times.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/Indicators/Structure/RangeDetectorIndicator.h"
#include "Support/Candles.h"

namespace range_detector_test {

using namespace vc::core::indicators;
using vc::core::market::FootprintCandle;

namespace {

struct Ohlc {
    double Open, High, Low, Close;
};

std::vector<FootprintCandle> Candles(const std::vector<Ohlc>& bars) {
    std::vector<FootprintCandle> candles;
    for (const Ohlc& b : bars)
        candles.emplace_back(300.0 * static_cast<double>(candles.size()), b.Open, b.High, b.Low, b.Close, 0.25);
    return candles;
}

// Scripts are built from blocks, so a candle's index is the total length of the blocks before it:
// after Times(6, Big) the next candle is 6.
std::vector<Ohlc> Join(std::initializer_list<std::vector<Ohlc>> parts) {
    std::vector<Ohlc> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<Ohlc> Times(int n, Ohlc bar) { return std::vector<Ohlc>(static_cast<std::size_t>(n), bar); }

const Ohlc Big{99, 102, 98, 101};          // body exactly half the range: never compressed
const Ohlc Small{100, 100.5, 99.5, 100.25};  // compressed while the ATR(4) exceeds its range
// The close of 100.5 equals the top of a zone made by Small candles and so does not end it, while
// the high of 100.75 can raise that top.
const Ohlc Higher{100.25, 100.75, 99.75, 100.5};
const Ohlc Out{100.25, 102, 100, 101.75};  // closes above the zones

RangeDetectorSettings Untested(std::string mode = "candles") {
    RangeDetectorSettings s;
    s.DetectionMode = mode;
    // Zero required touches lets every zone through, including those with no clear impulse before
    // them.
    s.MinFavourableTouches = 0;
    return s;
}

std::vector<DetectedRange> Detect(const std::vector<Ohlc>& bars, const RangeDetectorSettings& settings) {
    return RangeDetectorIndicator::Detect(Candles(bars), settings);
}

TEST(RangeDetectorTest, CompressedCandlesMakeAZoneThatMergesOrStartsAnother) {
    RangeDetectorSettings separate = Untested();
    separate.MergeOverlap = false;
    RangeDetectorSettings byWick = Untested();
    byWick.Invalidation = "wick";
    // The close lands exactly on the zone's top, 100.5; only a close beyond the edge ends the
    // zone.
    const Ohlc separator{100, 100.5, 99.5, 100.5};  // body half the range: ends the run, stays inside
    const Ohlc wick{100.25, 101, 99.75, 100.25};     // a wick above the zone, the close inside
    struct Case {
        const char* Name;
        std::vector<Ohlc> Bars;
        RangeDetectorSettings Settings;
        std::vector<DetectedRange> Expected;
    };
    // In the merging case Small fills 6 .. 9, the separator is 10 and Higher fills 11 .. 14. The
    // merged zone takes its top, 100.75, from Higher and its bottom, 99.5, from Small, until Big
    // closes at 101 on candle 15. Without merging, the fourth Higher candle makes a second zone at
    // 14; the first one keeps 13 as its last candle and its active flag stays set.
    const Case cases[] = {
        {"three compressed candles", Join({Times(6, Big), Times(3, Small)}), Untested(), {}},
        {"the fourth makes the zone, the fifth no second one",
         Join({Times(6, Big), Times(5, Small)}),
         Untested(),
         {{6, 10, 100.5, 99.5, true}}},
        {"an overlapping run merges into the active zone",
         Join({Times(6, Big), Times(4, Small), {separator}, Times(4, Higher), {Big}}),
         Untested(),
         {{6, 15, 100.75, 99.5, false}}},
        {"without merging it is a zone of its own",
         Join({Times(6, Big), Times(4, Small), {separator}, Times(4, Higher), {Big}}),
         separate,
         {{6, 13, 100.5, 99.5, true}, {11, 15, 100.75, 99.75, false}}},
        {"after the zone ended a new one starts",
         Join({Times(6, Big), Times(4, Small), {Out}, Times(4, Higher), {Big}}),
         Untested(),
         {{6, 10, 100.5, 99.5, false}, {11, 15, 100.75, 99.75, false}}},
        {"a wick above the zone: alive by close", Join({Times(6, Big), Times(4, Small), {wick}, {Out}}), Untested(),
         {{6, 11, 100.5, 99.5, false}}},
        {"a wick above the zone: ended by wick", Join({Times(6, Big), Times(4, Small), {wick}, {Out}}), byWick,
         {{6, 10, 100.5, 99.5, false}}},
        {"candles as tall as the ATR(4) are not compressed", Times(8, Small), Untested(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Detect(c.Bars, c.Settings), c.Expected);
    }
}

TEST(RangeDetectorTest, LowAdxRunsMakeAZoneAtTheirSecondCandle) {
    const std::vector<Ohlc> bars = {{100, 101, 99, 100.5}, {100.5, 101.5, 99.5, 100}, {100, 100.75, 99, 99.5},
                                    {99.5, 101, 99.25, 100.5}, {100.5, 101, 99.5, 100}, {100, 100.5, 99.5, 100.25},
                                    {100.25, 100.75, 99.75, 100}};
    RangeDetectorSettings settings = Untested("adx");
    settings.AdxLength = 2;
    settings.AdxSmoothing = 2;
    // ADX cannot exceed 100, so a threshold of 101 accepts each value.
    settings.AdxThreshold = 101;  // every candle with an ADX is low; the ADX starts at candle 3
    EXPECT_TRUE(Detect({bars.begin(), bars.begin() + 5}, settings).empty());
    // Five candles were not enough; the sixth makes a zone reaching back to candle 3, whose high
    // and low of 101 and 99.25 set its edges. The seventh candle stays inside them and only moves
    // the end to 6.
    EXPECT_EQ(Detect({bars.begin(), bars.begin() + 6}, settings),
              (std::vector<DetectedRange>{{3, 5, 101, 99.25, true}}));
    EXPECT_EQ(Detect(bars, settings), (std::vector<DetectedRange>{{3, 6, 101, 99.25, true}}));
    // ADX is not negative, so no candle can be below zero and no run starts.
    settings.AdxThreshold = 0;
    EXPECT_TRUE(Detect(bars, settings).empty());
}

TEST(RangeDetectorTest, AVisualRangeHeldForMinCandlesInRange) {
    RangeDetectorSettings settings = Untested("visual");
    settings.MinCandlesInRange = 5;
    const Ohlc inside{100, 101, 99, 100};
    const std::vector<Ohlc> start = {inside, {100, 101.5, 99.5, 100}, {100, 101, 98.5, 100}};  // window 98.5 .. 101.5
    EXPECT_TRUE(Detect(Join({start, Times(5, inside)}), settings).empty());
    // Six candles inside the window are needed here; with five there is no zone yet. It starts at
    // candle 1, the earlier of the two that set its edges: the top of 101.5 comes from candle 1,
    // the bottom of 98.5 from candle 2.
    EXPECT_EQ(Detect(Join({start, Times(6, inside)}), settings),
              (std::vector<DetectedRange>{{1, 8, 101.5, 98.5, true}}));
    // A breakout at candle 5 drops the window; the next one is 99 .. 102 from candle 6.
    const auto broken = Join({start, Times(2, inside), {{100, 102, 99, 100}}, Times(6, inside)});
    EXPECT_TRUE(Detect(broken, settings).empty());
    // The 12 candles in `broken` are one short. The new zone starts at candle 5, the breakout
    // candle itself, because its high of 102 is the new top.
    EXPECT_EQ(Detect(Join({broken, {inside}}), settings), (std::vector<DetectedRange>{{5, 12, 102, 99, true}}));
}

TEST(RangeDetectorTest, FavourableTouchesCountRunsOfCandlesAtTheImpulseSide) {
    // Closes rising into a zone 100 .. 105 that starts at candle 10; highs then touch the top
    // (tolerance 0.5) at candles 10 .. 12 and 14.
    std::vector<Ohlc> bars;
    for (int i = 0; i < 10; ++i) bars.push_back({90.0 + i, 91.0 + i, 89.0 + i, 90.0 + i});
    // A touch needs a high of at least 105 - 0.5 = 104.5. Candles 10 .. 12 form one run, candle 13
    // at 103 ends it and candle 14 at 104.6 starts the second, hence two touches. Each low is 100,
    // on the zone's bottom.
    for (const double high : {105.0, 104.5, 104.75, 103.0, 104.6, 103.0}) bars.push_back({102, high, 100, 102});
    const auto candles = Candles(bars);
    const DetectedRange zone{10, 15, 105, 100, false};
    RangeDetectorSettings settings;
    EXPECT_EQ(RangeDetectorIndicator::ImpulseDirection(candles, zone, 10), 1);
    EXPECT_EQ(RangeDetectorIndicator::FavourableTouches(candles, zone, settings), 2);
    // A zone starting at candle 0 has no candles before it, so there is no impulse direction and
    // no side on which to count touches.
    EXPECT_EQ(RangeDetectorIndicator::ImpulseDirection(candles, {0, 5, 105, 100, false}, 10), 0);
    EXPECT_EQ(RangeDetectorIndicator::FavourableTouches(candles, {0, 5, 105, 100, false}, settings), 0);
    // A falling impulse counts the bottom.
    for (int i = 0; i < 10; ++i) bars[static_cast<std::size_t>(i)].Close = 120;
    // Closes at 120 lie above the zone, so the impulse comes from above. All six lows sit on the
    // bottom without a break and count as a single run.
    EXPECT_EQ(RangeDetectorIndicator::FavourableTouches(Candles(bars), zone, settings), 1);
}

TEST(RangeDetectorTest, TheBoxIsSplitByTheVolumeTradedInside) {
    // Levels in ticks of 0.25: 400 = 100, 404 = 101; the one at 420 lies outside the zone.
    std::vector<FootprintCandle> candles = {
        vc::test::Candle(0, {{400, 2, 0}, {404, 0, 1}, {420, 5, 5}}),
        vc::test::Candle(300, {}, 0, 103, 100, 101),
        vc::test::Candle(600, {}, 0, 103, 100, 101),
    };
    const DetectedRange zone{0, 1, 103, 100, false};
    RangeDetectorSettings settings;
    // Level 420 is a price of 105, above the top of 103. Counting it would give 7 and 6 instead of
    // 2 and 1.
    EXPECT_EQ(RangeDetectorIndicator::DeltaVolume(candles, zone, 0.25), (std::pair<double, double>{2, 1}));
    const Overlay split = RangeDetectorIndicator::BuildOverlay(candles, {zone}, settings, 0.25, 300);
    // The height of 3 is divided in the ratio 2 to 1: two thirds from 100 to 102, labelled 67%,
    // and the last third up to 103.
    EXPECT_EQ(split.Zones(), (std::vector<Zone>{{0, 300.0, 100, 102, "#7f26a69a", "#00000000", "67%"},
                                                {0, 300.0, 102, 103, "#7fef5350", "#00000000", "33%"}}));
    // Candles 1 and 2 hold no volume, so there is no ratio to split by: one grey box without a
    // label is drawn. The zone is active, so it has no end time.
    const Overlay plain =
        RangeDetectorIndicator::BuildOverlay(candles, {{1, 2, 103, 100, true}}, settings, 0.25, 300);
    EXPECT_EQ(plain.Zones(), (std::vector<Zone>{{300, std::nullopt, 100, 103, "#66808080", "#00000000", ""}}));

    settings.ShowDeltaPercent = false;
    EXPECT_EQ(RangeDetectorIndicator::BuildOverlay(candles, {zone}, settings, 0.25, 300).Zones()[0].Label, "");
}

TEST(RangeDetectorTest, OnlyTheLastZonesAreDrawnWithTheirBands) {
    const auto candles = Candles(Times(10, Ohlc{100, 101, 99, 100}));
    std::vector<DetectedRange> ranges;
    // Zone i spans 100 + i to 101 + i. Only the last three are drawn, so the first box is zone 2
    // with its bottom at 102.
    for (int i = 0; i < 5; ++i) ranges.push_back({i, i + 1, 101.0 + i, 100.0 + i, false});
    ranges.back().IsActive = true;
    RangeDetectorSettings settings;
    settings.ShowBands = true;
    settings.ShowBand2 = true;
    const Overlay overlay = RangeDetectorIndicator::BuildOverlay(candles, ranges, settings, 0.25, 300);
    ASSERT_EQ(overlay.Zones().size(), 3u);
    EXPECT_EQ(overlay.Zones()[0].Bottom, 102);
    // Each of the three boxes has four lines, two above and two below. For zone 2 they lie 1 and
    // 2.5 beyond its edges: 103 + 1 = 104, 102 - 1 = 101 and 103 + 2.5 = 105.5.
    ASSERT_EQ(overlay.Segments().size(), 12u);
    EXPECT_EQ(overlay.Segments()[0], (Segment{600, 104, 900, 104, "#ccef5350", 1, true, ""}));
    EXPECT_EQ(overlay.Segments()[1], (Segment{600, 101, 900, 101, "#cc26a69a", 1, true, ""}));
    EXPECT_EQ(overlay.Segments()[2], (Segment{600, 105.5, 900, 105.5, "#ccef5350", 1, true, ""}));
    // The active zone's bands end one candle after the last closed candle.
    EXPECT_EQ(overlay.Segments()[11], (Segment{1200, 101.5, 3000, 101.5, "#cc26a69a", 1, true, ""}));
    // Without candles there are no times to place the ranges at, so the result is empty even
    // though ranges are given.
    EXPECT_EQ(RangeDetectorIndicator::BuildOverlay({}, ranges, settings, 0.25, 300), Overlay::Empty());
}

TEST(RangeDetectorTest, WilderAveragesRestartAfterAGap) {
    const double nan = std::nan("");
    // With a length of 2 the first average is the plain mean, (1 + 2) / 2 = 1.5, and the next is
    // (1.5 + 3) / 2 = 2.25. The NaN discards that history: 4 only starts a new mean, which gives
    // 4.5 and then (4.5 + 6) / 2 = 5.25.
    const std::vector<double> out = RangeDetectorIndicator::WilderAverage({1, 2, 3, nan, 4, 5, 6}, 2);
    const std::vector<double> expected = {nan, 1.5, 2.25, nan, nan, 4.5, 5.25};
    ASSERT_EQ(out.size(), expected.size());
    // NaN does not equal itself, so undefined positions must be matched with isnan. The other
    // values are exact in binary and can be compared directly.
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_TRUE(out[i] == expected[i] || (std::isnan(out[i]) && std::isnan(expected[i]))) << i << " " << out[i];
}

}  // namespace

}  // namespace range_detector_test
