/*
 * Builds a synthetic week of candles with known prices and checks the lines, colours and
 * histograms that Valhalla draws from it. Fixture produces the candles, Compute runs them with a
 * fixed tick and candle length, and Labels and Level read the resulting overlay by order or by
 * name. The tests vary where the newest candle stands, whether later candles touch a level, and
 * which parts are switched on. The last test goes through the indicator catalogue and compares its
 * live result with the direct call.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Sessions/Valhalla.h"
#include "Core/Indicators/Sessions/ValhallaIndicator.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Support/ZoneTime.h"

using namespace std::chrono;
using vc::test::Madrid;
using namespace vc::core::indicators;
using vc::core::market::FootprintCandle;

namespace {

// Candle length in seconds, the unit of the candle times as well, so it can be added to them
// directly.
constexpr int M5 = 300;

struct Volume {
    double Price;
    double Size;
};

// The candle opens at its low and closes at its high. Volume is stored by tick number, which on a
// 0.25 grid is the price times 4: 5082 becomes 20328. Prices should be multiples of 0.25, because
// the cast drops any remainder.
FootprintCandle Bar(double time, double low, double high, std::initializer_list<Volume> volumes = {}) {
    FootprintCandle c(time, low, high, low, high, 0.25);
    for (const Volume& v : volumes) c.AddVolume(static_cast<std::int32_t>(v.Price * 4), v.Size, true);
    return c;
}

// Regular sessions 15:30–22:15 Madrid from Monday 11 to Friday 15 March 2024, each day's prices 20
// points above the day before (B = 5000 + 20 × day): an overnight candle at 09:00 (B−5..B−3),
// three session candles at 16:00 (B..B+4, the volume around the point of control B+2), 20:00 and
// 22:15 (exactly the session's end, B+6..B+10: the day's high), and one at 23:00 below the next
// day's base. Then Monday 18 (B = 5100) until `until`: 09:00, 16:00 and either a newest candle at
// 18:00 in the session or the full day and 23:00.
enum class Today { At1800, At2300 };

std::vector<FootprintCandle> Fixture(Today until) {
    std::vector<FootprintCandle> candles;
    const unsigned days[] = {11, 12, 13, 14, 15, 18};
    for (int d = 0; d < 6; ++d) {
        const unsigned day = days[d];
        // The base follows the position in the list and not the date, so the weekend adds no gap:
        // Friday 15 has 5080 and Monday 18 has 5100.
        const double b = 5000 + 20.0 * d;
        candles.push_back(Bar(Madrid(2024, 3, day, 9, 0), b - 5, b - 3));
        candles.push_back(
            Bar(Madrid(2024, 3, day, 16, 0), b, b + 4, {{b, 10}, {b + 1, 20}, {b + 2, 100}, {b + 3, 20}, {b + 4, 10}}));
        // Stopping here leaves Monday's 09:00, 16:00 and 18:00 candles as the last three, which
        // LevelsTradedThroughAfterTheirSession relies on when it indexes from the end.
        if (d == 5 && until == Today::At1800) {
            candles.push_back(Bar(Madrid(2024, 3, day, 18, 0), b + 1, b + 5, {{b + 5, 3}}));
            break;
        }
        candles.push_back(Bar(Madrid(2024, 3, day, 20, 0), b + 2, b + 8, {{b + 5, 1}}));
        candles.push_back(Bar(Madrid(2024, 3, day, 22, 15), b + 6, b + 10, {{b + 10, 1}}));
        // This candle already belongs to the next overnight. Its low, b + 14, stays above the
        // session's high of b + 10, so it does not touch the levels of the day just ended.
        candles.push_back(Bar(Madrid(2024, 3, day, 23, 0), b + 14, b + 16));
    }
    return candles;
}

// Keeps the liquidity lines out of the overlay, so that the label lists hold session levels alone.
ValhallaSettings NoLiquidity() {
    ValhallaSettings s;
    s.ShowLiquidity = false;
    return s;
}

Overlay Compute(const std::vector<FootprintCandle>& candles, const ValhallaSettings& settings) {
    return Valhalla::Compute(candles, 0.25, M5, settings);
}

// Labels keep the drawing order, so comparing two lists also checks the order of the segments.
std::vector<std::string> Labels(const Overlay& overlay) {
    std::vector<std::string> labels;
    for (const Segment& s : overlay.Segments()) labels.push_back(s.Label);
    return labels;
}

// Returns the first segment with that label, or null when the level was not drawn. The pointer
// leads into the overlay, so it may be used only while the overlay lives.
const Segment* Level(const Overlay& overlay, const std::string& label) {
    for (const Segment& s : overlay.Segments())
        if (s.Label == label) return &s;
    return nullptr;
}

// The order matches the one in which a session's levels are drawn. The prefix may also name a
// week, as in W1103.
std::vector<std::string> Daily(const std::string& prefix) {
    return {prefix + " HOD", prefix + " LOD", prefix + " VAL", prefix + " VAH", prefix + " POC"};
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Monday's session is still open, so "Y" is Friday, the dated sets run back from Thursday 14 to
// Monday 11, and "W" is the finished week. Monday's own prices give no level.
TEST(ValhallaTest, NewestCandleInsideTodaysSession) {
    const auto candles = Fixture(Today::At1800);
    const Overlay overlay = Compute(candles, NoLiquidity());
    EXPECT_EQ(Labels(overlay), Concat({{"ONH", "ONL", "YHOD", "YLOD", "YVAL", "YVAH", "YPOC"},
                                       Daily("1403"),
                                       Daily("1303"),
                                       Daily("1203"),
                                       Daily("1103"),
                                       {"WHOD", "WLOD", "WVAL", "WVAH", "WPOC"}}));
    // Lines run three candle lengths past the opening of the newest candle.
    const double lineEnd = candles.back().OpenTime() + 3 * M5;
    // Friday's base is 5080 and its volume is 162, of which 100 trade at 5082, the point of
    // control. The value area adds the 20 at 5083, reaching 120, and leaves out the equal 20 at
    // 5081. The weekly low of 5000 comes from Monday and the weekly high of 5090 from Friday.
    const struct {
        const char* label;
        double price;
        double start;
    } levels[] = {
        {"ONH", 5097, Madrid(2024, 3, 15, 23, 0)},  // Friday 23:00 and Monday 09:00
        {"ONL", 5094, Madrid(2024, 3, 15, 23, 0)},
        {"YHOD", 5090, Madrid(2024, 3, 15, 16, 0)},  // from the candle at exactly 22:15
        {"YLOD", 5080, Madrid(2024, 3, 15, 16, 0)},
        {"YVAL", 5082, Madrid(2024, 3, 15, 16, 0)},
        {"YVAH", 5083, Madrid(2024, 3, 15, 16, 0)},
        {"YPOC", 5082, Madrid(2024, 3, 15, 16, 0)},
        {"1103 HOD", 5010, Madrid(2024, 3, 11, 16, 0)},
        {"WHOD", 5090, Madrid(2024, 3, 11, 16, 0)},
        {"WLOD", 5000, Madrid(2024, 3, 11, 16, 0)},
    };
    for (const auto& l : levels) {
        const Segment* s = Level(overlay, l.label);
        // Stops the test at a level that was not drawn, since the checks below read through the
        // pointer.
        ASSERT_NE(s, nullptr) << l.label;
        EXPECT_EQ(s->StartPrice, l.price) << l.label;
        EXPECT_EQ(s->EndPrice, l.price) << l.label;
        EXPECT_EQ(s->StartTime, l.start) << l.label;
        EXPECT_EQ(s->EndTime, lineEnd) << l.label;
        EXPECT_TRUE(s->Dashed) << l.label;
    }
    EXPECT_EQ(Level(overlay, "ONH")->Color, "#ff87cefa");
    EXPECT_EQ(Level(overlay, "ONH")->Width, 1.0);
    EXPECT_EQ(Level(overlay, "YHOD")->Color, "#ff808080");
    EXPECT_EQ(Level(overlay, "YVAL")->Color, "#ffffa500");
    EXPECT_EQ(Level(overlay, "YPOC")->Color, "#ffff0000");
    EXPECT_EQ(Level(overlay, "YPOC")->Width, 2.0);
    EXPECT_EQ(Level(overlay, "WPOC")->Color, "#ff8b0000");
    EXPECT_EQ(Level(overlay, "WPOC")->Width, 4.0);
    EXPECT_TRUE(overlay.Histograms().empty());

    // With the profiles on: the five daily sessions and today's, which has no levels of its own.
    ValhallaSettings profiles = NoLiquidity();
    profiles.ShowVolumeProfile = true;
    const Overlay withProfiles = Compute(candles, profiles);
    EXPECT_EQ(Labels(withProfiles), Labels(overlay));
    // A wrong count ends the test here, before front and back are read. The first histogram is
    // Friday's and the last is that of today's open session.
    ASSERT_EQ(withProfiles.Histograms().size(), 6u);
    const Histogram& yesterday = withProfiles.Histograms().front();
    EXPECT_EQ(yesterday.StartTime, Madrid(2024, 3, 15, 16, 0));
    // A profile ends when its last candle closes, one candle length after 22:15, and not at the
    // session's end time.
    EXPECT_EQ(yesterday.EndTime, Madrid(2024, 3, 15, 22, 15) + M5);
    EXPECT_EQ(yesterday.ValTicks, 5082 * 4);
    EXPECT_EQ(yesterday.VahTicks, 5083 * 4);
    // Five prices come from the 16:00 candle and the other two from the later candles: 5085 and
    // 5090. Prices without volume have no entry.
    EXPECT_EQ(yesterday.Bars->size(), 7u);
    EXPECT_EQ(yesterday.Bars->at(5082 * 4), 100);
    const Histogram& today = withProfiles.Histograms().back();
    EXPECT_EQ(today.StartTime, Madrid(2024, 3, 18, 16, 0));
    EXPECT_EQ(today.EndTime, candles.back().OpenTime() + M5);
    EXPECT_EQ(today.Bars->size(), 6u);
    EXPECT_EQ(today.Bars->at(5105 * 4), 3);
}

// Monday's session is over, so every name moves on by one: "Y" is Monday, Friday becomes 1503, and
// "W" is the new week, which holds only Monday so far. An overnight is dated by the session it
// leads into, so "ON 1503" runs from Thursday night to Friday morning.
TEST(ValhallaTest, NewestCandleAfterTodaysSession) {
    const auto candles = Fixture(Today::At2300);
    ValhallaSettings settings = NoLiquidity();
    settings.DailySessionsToLoad = 2;
    settings.OvernightSessionsToLoad = 2;
    settings.WeeklySessionsToLoad = 2;
    const Overlay overlay = Compute(candles, settings);
    // Today's session has just ended: it is "Y". The overnight after today's close has no levels;
    // the one before today's session is "ON".
    EXPECT_EQ(Labels(overlay), Concat({{"ONH", "ONL", "ON 1503 H", "ON 1503 L", "YHOD", "YLOD", "YVAL", "YVAH", "YPOC"},
                                       Daily("1503"),
                                       {"WHOD", "WLOD", "WVAL", "WVAH", "WPOC"},
                                       Daily("W1103")}));
    EXPECT_EQ(Level(overlay, "YHOD")->StartPrice, 5110);
    // 5097 is the high of Monday's 09:00 candle. Had the 23:00 candle after the close been
    // counted, the high would be 5116.
    EXPECT_EQ(Level(overlay, "ONH")->StartPrice, 5097);
    EXPECT_EQ(Level(overlay, "1503 HOD")->StartPrice, 5090);
    EXPECT_EQ(Level(overlay, "WHOD")->StartPrice, 5110);
    EXPECT_EQ(Level(overlay, "W1103 HOD")->StartPrice, 5090);
}

// Friday's high is 5090 for both the day and the week, so YHOD and WHOD share one fate. A low of
// exactly 5090 already counts as a touch. Friday's low of 5080 lies under all the lows tried here
// and has to stay in each case.
TEST(ValhallaTest, LevelsTradedThroughAfterTheirSession) {
    struct Case {
        const char* name;
        double onLow;    // low of today's 09:00 overnight candle
        double rthLow;   // low of today's 16:00 session candle
        bool invalidate;
        const char* mode;
        bool shown;      // Friday's high (YHOD and WHOD) drawn
    } cases[] = {
        {"untouched", 5095, 5100, true, "rth_only", true},
        {"session candle through the high", 5095, 5090, true, "rth_only", false},
        {"check off", 5095, 5090, false, "rth_only", true},
        {"overnight candle, session touches only", 5088, 5100, true, "rth_only", true},
        {"overnight candle, any hour", 5088, 5100, true, "any_session", false},
        {"unknown mode reads as session only", 5088, 5100, true, "siempre", true},
    };
    for (const Case& c : cases) {
        // A fresh set for each case, because SetLow changes the candles in place.
        auto candles = Fixture(Today::At1800);
        const std::size_t n = candles.size();
        // Counted from the end, n - 3 is Monday's 09:00 candle and n - 2 the 16:00 one. The values
        // 5095 and 5100 are the lows they already have.
        candles[n - 3].SetLow(c.onLow);
        candles[n - 2].SetLow(c.rthLow);
        ValhallaSettings settings = NoLiquidity();
        settings.InvalidateOnPriceCross = c.invalidate;
        settings.InvalidationMode = c.mode;
        const Overlay overlay = Compute(candles, settings);
        EXPECT_EQ(Level(overlay, "YHOD") != nullptr, c.shown) << c.name;
        EXPECT_EQ(Level(overlay, "WHOD") != nullptr, c.shown) << c.name;
        EXPECT_NE(Level(overlay, "YLOD"), nullptr) << c.name;
    }
}

TEST(ValhallaTest, LabelsOffAndTooFewCandles) {
    const auto candles = Fixture(Today::At1800);
    ValhallaSettings quiet = NoLiquidity();
    quiet.ShowLabels = false;
    const Overlay labelled = Compute(candles, NoLiquidity());
    const Overlay bare = Compute(candles, quiet);
    ASSERT_EQ(bare.Segments().size(), labelled.Segments().size());
    for (std::size_t i = 0; i < bare.Segments().size(); ++i) {
        // Only the label is cleared in the copy, so the comparison also shows that the switch
        // leaves times, prices and styles alone.
        Segment expected = labelled.Segments()[i];
        expected.Label.clear();
        EXPECT_EQ(bare.Segments()[i], expected);
    }
    // A single candle or none gives an empty overlay, even with the default settings.
    EXPECT_TRUE(Compute({candles.front()}, ValhallaSettings{}).IsEmpty());
    EXPECT_TRUE(Compute({}, ValhallaSettings{}).IsEmpty());
}

TEST(ValhallaTest, NearestUnsweptHighsAsLiquidity) {
    // M5 candles from Friday 15 March 10:00 Madrid, all inside no session: highs at 60 with six
    // falling peaks (100, 95, … 75) that no later candle reaches.
    std::vector<FootprintCandle> candles;
    for (int i = 0; i < 31; ++i) {
        double high = 60;
        // Peaks stand at candles 4, 8, … 24, so a window of three candles on either side holds
        // only flat ones. The flat candles share the low 59 with a neighbour on their left, which
        // keeps them from being pivots, so no low is drawn.
        if (i >= 4 && i <= 24 && i % 4 == 0) high = 100 - 5.0 * (i / 4 - 1);
        candles.push_back(Bar(Madrid(2024, 3, 15, 10, 0) + i * M5, high - 1, high));
    }
    ValhallaSettings settings;
    settings.ShowOvernight = settings.ShowYesterday = settings.ShowWeekly = false;
    settings.LiquidityPivotBars = 3;
    const Overlay overlay = Compute(candles, settings);
    ASSERT_EQ(overlay.Segments().size(), 4u);
    // The peaks fall with time, so the four newest are also the four nearest to the last price of
    // 60; 95 and 100 are left out. Index 24 - 4k goes from 24 down to 12.
    const double prices[] = {75, 80, 85, 90};
    for (std::size_t k = 0; k < 4; ++k) {
        const Segment& s = overlay.Segments()[k];
        EXPECT_EQ(s.StartPrice, prices[k]);
        EXPECT_EQ(s.StartTime, candles[24 - 4 * k].OpenTime());
        EXPECT_EQ(s.EndTime, candles.back().OpenTime() + 3 * M5);
        EXPECT_EQ(s.Label, "Liq H 1503");
        EXPECT_EQ(s.Color, "#ffc77dff");
        EXPECT_EQ(s.Width, 1.0);
        EXPECT_TRUE(s.Dashed);
    }
}

TEST(ValhallaTest, TheCatalogueEntryDrawsEverythingInItsLivePart) {
    const Indicator& indicator = IndicatorCatalog::All()->At("valhalla");
    // A cast to the wrong type gives null, so this proves which class the catalogue returns for
    // the name.
    ASSERT_NE(dynamic_cast<const ValhallaIndicator*>(&indicator), nullptr);
    const auto candles = Fixture(Today::At1800);
    const IndicatorInput input(candles, vc::core::market::Instruments::Get("ES"), vc::core::market::Timeframes::M5);
    const ValhallaSettings settings;
    // The closed part stays empty and the live part carries the full result, because a new candle
    // can end a session or invalidate an old level. The labels can match the direct call only if
    // the instrument and timeframe stand for a 0.25 tick and 300 seconds.
    EXPECT_TRUE(indicator.ComputeClosed(input, settings).IsEmpty());
    EXPECT_EQ(Labels(indicator.ComputeLive(input, settings)), Labels(Compute(candles, settings)));
    EXPECT_EQ(settings.ToProfileSettings(), ProfileSettings{});
    ValhallaSettings narrow;
    narrow.ValueAreaPercent = 50;
    narrow.ValueAreaStep = 3;
    EXPECT_EQ(narrow.ToProfileSettings(), (ProfileSettings{50, 3, 99, 1, 0}));
}

}  // namespace
