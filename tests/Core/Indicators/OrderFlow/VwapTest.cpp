/*
 * Tests the volume-weighted average price from the sums of one candle up to the drawn line. Traded
 * gives a candle's price × volume and volume, AnchorOf says which day, week or month a time
 * belongs to, and Series adds the sums up and restarts when that period changes. The closed part
 * joins neighbouring closed candles of one period. The live part draws only the last step, to the
 * forming candle, and must start where the closed line ended.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/Common/DayNumber.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/OrderFlow/VwapCalculation.h"
#include "Core/Indicators/OrderFlow/VwapIndicator.h"
#include "Core/Indicators/Profiles/ProfileSettings.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Support/ZoneTime.h"

using namespace vc::core::indicators;
using vc::core::market::FootprintCandle;
using vc::test::NewYork;

namespace {

// Size is the whole trade; At splits it between the two sides.
struct Trade {
    double Price;
    double Size;
};

// A candle on the 0.25 grid with these trades (half bought, half sold) and a bar volume.
FootprintCandle At(double time, std::initializer_list<Trade> trades, double barVolume = 0, double high = 102,
                   double low = 99, double close = 101) {
    // Open is fixed at 100 and the tick at 0.25, so a price times 4 is its tick: 101 becomes 404.
    FootprintCandle c(time, 100, high, low, close, 0.25);
    for (const Trade& t : trades) {
        c.AddVolume(static_cast<std::int32_t>(t.Price * 4), t.Size / 2, true);
        c.AddVolume(static_cast<std::int32_t>(t.Price * 4), t.Size / 2, false);
    }
    // The bar volume is stored apart from the levels and may disagree with them, which the first
    // case below relies on.
    c.SetBarVolume(barVolume);
    return c;
}

// The candles are five minutes apart to match M5, and the last one in the list counts as forming.
IndicatorInput Input(const std::vector<FootprintCandle>& candles) {
    return {candles, vc::core::market::Instruments::Get("ES"), vc::core::market::Timeframes::M5};
}

// The text is taken as it is, so a test can also pass an anchor that does not exist.
VwapSettings Anchored(const char* anchor) {
    VwapSettings s;
    s.Anchor = anchor;
    return s;
}

const VwapIndicator Vwap;

// Three sources in order: the levels if there are any, else the typical price by the bar volume,
// else zero. In the first case the levels give 100 + 303 = 403 over 4, and the bar volume of 50 is
// ignored.
TEST(VwapTest, TradedVolumeOfACandle) {
    // Levels at their exact prices, not the typical price (102 + 99 + 101) / 3.
    const auto levels = VwapCalculation::Traded(At(0, {{100, 1}, {101, 3}}, 50));
    EXPECT_EQ(levels.PriceVolume, 100 * 1 + 101 * 3);
    EXPECT_EQ(levels.Volume, 4);
    // A history bar without levels: the typical price by the bar volume.
    const auto bar = VwapCalculation::Traded(At(0, {}, 30));
    // The typical price is 302 / 3, which has no exact binary form, hence the tolerant comparison;
    // the level sums are whole numbers and are compared exactly.
    EXPECT_DOUBLE_EQ(bar.PriceVolume, (102 + 99 + 101) / 3.0 * 30);
    EXPECT_EQ(bar.Volume, 30);
    // Zero volume is reported as it is, so code that divides by it has to check first.
    const auto none = VwapCalculation::Traded(At(0, {}));
    EXPECT_EQ(none.PriceVolume, 0);
    EXPECT_EQ(none.Volume, 0);
}

// A period starts at 18:00 New York time, and the evening belongs to the next date. Friday 8 March
// 18:00 is therefore already the 9th, and Sunday 10 March 18:00 opens Monday's week. The cases
// around 10 March and 3 November 2024 cross the clock changes, where a fixed offset from UTC would
// cut an hour off. An anchor that is not known counts as the day.
TEST(VwapTest, AnchorPeriodsCutAt1800NewYork) {
    struct Case {
        const char* name;
        const char* anchor;
        double a;
        double b;
        bool same;
    } cases[] = {
        {"day: 17:55 and 18:00 before the spring switch", "day", NewYork(2024, 3, 8, 17, 55), NewYork(2024, 3, 8, 18, 0), false},
        {"day: 18:00 and the next morning", "day", NewYork(2024, 3, 8, 18, 0), NewYork(2024, 3, 9, 10, 0), true},
        {"day: on the spring switch", "day", NewYork(2024, 3, 10, 17, 55), NewYork(2024, 3, 10, 18, 0), false},
        {"day: Sunday evening is Monday", "day", NewYork(2024, 3, 10, 18, 0), NewYork(2024, 3, 11, 17, 55), true},
        {"day: on the autumn switch", "day", NewYork(2024, 11, 3, 17, 55), NewYork(2024, 11, 3, 18, 0), false},
        {"day: after the autumn switch", "day", NewYork(2024, 11, 3, 18, 0), NewYork(2024, 11, 4, 17, 55), true},
        {"week: Sunday evening opens Monday's week", "week", NewYork(2024, 3, 10, 18, 0), NewYork(2024, 3, 15, 16, 0), true},
        {"week: Friday and the next Sunday evening", "week", NewYork(2024, 3, 8, 16, 0), NewYork(2024, 3, 10, 18, 0), false},
        {"week: Sunday 17:55 is the old week", "week", NewYork(2024, 3, 10, 17, 55), NewYork(2024, 3, 8, 16, 0), true},
        {"week: across the autumn switch", "week", NewYork(2024, 11, 3, 18, 0), NewYork(2024, 11, 8, 16, 0), true},
        {"month: the last evening of October is November", "month", NewYork(2024, 10, 31, 18, 0), NewYork(2024, 11, 1, 10, 0), true},
        {"month: the last afternoon of October", "month", NewYork(2024, 10, 31, 17, 55), NewYork(2024, 10, 31, 18, 0), false},
        {"month: Sunday 31 March 18:00 is April", "month", NewYork(2024, 3, 31, 18, 0), NewYork(2024, 4, 1, 9, 30), true},
        {"unknown anchor is the day", "trimestral", NewYork(2024, 3, 8, 17, 55), NewYork(2024, 3, 8, 18, 0), false},
        {"unknown anchor, same day", "", NewYork(2024, 3, 8, 18, 0), NewYork(2024, 3, 9, 12, 0), true},
    };
    // Only equality of the two keys matters here, so the cases do not depend on how a week or
    // month is numbered.
    for (const Case& c : cases)
        EXPECT_EQ(VwapCalculation::AnchorOf(c.anchor, c.a) == VwapCalculation::AnchorOf(c.anchor, c.b), c.same)
            << c.name;
    using namespace std::chrono;
    // Pins the day key itself: the evening of the 10th carries the number of the 11th.
    EXPECT_EQ(VwapCalculation::AnchorOf("day", NewYork(2024, 3, 10, 18, 0)),
              vc::core::common::DayNumber(year{2024} / 3 / 11));
}

// Six candles, five of them closed, across the 18:00 cut. The first day runs 100, then (200 + 204)
// / 4 = 101. The 18:00 candle has no volume, so the new day's line begins at 18:05 with 105 and
// reaches 430 / 4 = 107.5.
TEST(VwapTest, ClosedLineRestartsEachDayAndSkipsCandlesWithoutVolume) {
    const std::vector<FootprintCandle> candles = {
        At(NewYork(2024, 3, 8, 17, 50), {{100, 2}}),
        At(NewYork(2024, 3, 8, 17, 55), {{102, 2}}),
        At(NewYork(2024, 3, 8, 18, 0), {}),            // a new day, no volume yet
        At(NewYork(2024, 3, 8, 18, 5), {{104, 1}, {106, 1}}),
        At(NewYork(2024, 3, 8, 18, 10), {{110, 2}}),
        At(NewYork(2024, 3, 8, 18, 15), {{111, 1}}),   // forming
    };
    const Overlay closed = Vwap.ComputeClosed(Input(candles), VwapSettings{});
    // Five closed candles give four neighbouring pairs, but the cut and the candle without volume
    // leave only two to draw.
    ASSERT_EQ(closed.Segments().size(), 2u);
    const Segment& first = closed.Segments()[0];
    EXPECT_EQ(first.StartTime, candles[0].OpenTime());
    EXPECT_EQ(first.StartPrice, 100);
    EXPECT_EQ(first.EndTime, candles[1].OpenTime());
    EXPECT_EQ(first.EndPrice, 101);
    EXPECT_EQ(first.Color, "#fff0883e");
    EXPECT_EQ(first.Width, 2);
    EXPECT_FALSE(first.Dashed);
    EXPECT_EQ(first.Label, "");
    // 17:55 and 18:00 are never joined; the line of the new day starts at its first volume.
    const Segment& second = closed.Segments()[1];
    EXPECT_EQ(second.StartTime, candles[3].OpenTime());
    EXPECT_EQ(second.StartPrice, 105);
    EXPECT_EQ(second.EndTime, candles[4].OpenTime());
    EXPECT_EQ(second.EndPrice, (104 + 106 + 220) / 4.0);

    // The live segment counts its day again from the 18:00 candle.
    const Overlay live = Vwap.ComputeLive(Input(candles), VwapSettings{});
    ASSERT_EQ(live.Segments().size(), 1u);
    // The live segment starts at 107.5, the value the closed line ended on, and ends at 541 / 5 =
    // 108.2 with the forming candle added.
    EXPECT_EQ(live.Segments()[0].StartPrice, (104 + 106 + 220) / 4.0);
    EXPECT_EQ(live.Segments()[0].EndTime, candles[5].OpenTime());
    EXPECT_EQ(live.Segments()[0].EndPrice, (104 + 106 + 220 + 111) / 5.0);

    // The search goes back to the first candle of the period even though that one has no volume;
    // from index 1 it reaches the start of the list.
    EXPECT_EQ(VwapCalculation::SessionStart(candles, 5, "day"), 2);
    EXPECT_EQ(VwapCalculation::SessionStart(candles, 1, "day"), 0);
    // Both ends are included, so 1 to 3 gives three values. The sums start at the first index
    // asked for: candle 1 alone gives 102, not the 101 of its whole day. A caller who wants the
    // true value must start at SessionStart.
    const auto series = VwapCalculation::Series(candles, 1, 3, "day");
    ASSERT_EQ(series.Vwap.size(), 3u);
    EXPECT_EQ(series.Vwap[0], 102);
    // A period without volume so far is NaN, not zero, which would pull the line down to the
    // bottom of the chart. Its key is still set, as the checks below show.
    EXPECT_TRUE(std::isnan(series.Vwap[1]));
    EXPECT_EQ(series.Vwap[2], 105);
    EXPECT_NE(series.Keys[0], series.Keys[1]);
    EXPECT_EQ(series.Keys[1], series.Keys[2]);
}

// The smallest inputs. With two candles only one is closed, so there is no closed line, and the
// live part joins 100 to (100 + 102) / 2 = 101.
TEST(VwapTest, TwoCandlesAndANewPeriodInTheFormingCandle) {
    const std::vector<FootprintCandle> two = {At(NewYork(2024, 3, 8, 10, 0), {{100, 1}}),
                                              At(NewYork(2024, 3, 8, 10, 5), {{102, 1}})};
    EXPECT_TRUE(Vwap.ComputeClosed(Input(two), VwapSettings{}).IsEmpty());
    const Overlay live = Vwap.ComputeLive(Input(two), VwapSettings{});
    ASSERT_EQ(live.Segments().size(), 1u);
    EXPECT_EQ(live.Segments()[0].StartPrice, 100);
    EXPECT_EQ(live.Segments()[0].EndPrice, 101);
    // A single candle has no earlier point to join.
    EXPECT_TRUE(Vwap.ComputeLive(Input({two[0]}), VwapSettings{}).IsEmpty());

    // The forming candle opens a new day, so nothing may join it to the candle before.
    const std::vector<FootprintCandle> cut = {At(NewYork(2024, 3, 8, 17, 55), {{100, 1}}),
                                              At(NewYork(2024, 3, 8, 18, 0), {{102, 1}})};
    EXPECT_TRUE(Vwap.ComputeLive(Input(cut), VwapSettings{}).IsEmpty());
    // Over the week the two candles are one period.
    EXPECT_EQ(Vwap.ComputeLive(Input(cut), Anchored("week")).Segments().size(), 1u);
}

// Unknown anchors are described as the day, in line with how AnchorOf treats them.
TEST(VwapTest, CatalogueEntryAndDescription) {
    const Indicator& indicator = IndicatorCatalog::All()->At("vwap");
    ASSERT_NE(dynamic_cast<const VwapIndicator*>(&indicator), nullptr);
    EXPECT_EQ(indicator.Describe(VwapSettings{}), "(diario)");
    EXPECT_EQ(indicator.Describe(Anchored("week")), "(semanal)");
    EXPECT_EQ(indicator.Describe(Anchored("month")), "(mensual)");
    EXPECT_EQ(indicator.Describe(Anchored("otro")), "(diario)");
    // Settings of another indicator's type must give an empty text and not be read as VWAP
    // settings.
    EXPECT_EQ(indicator.Describe(ProfileSettings{}), "");
    EXPECT_TRUE(indicator.HasLivePart());
    EXPECT_TRUE(indicator.AllowsSeveral());
}

}  // namespace
