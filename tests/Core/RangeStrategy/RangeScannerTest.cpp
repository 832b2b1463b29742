#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <vector>

#include "Core/RangeStrategy/PatternScanner.h"
#include "Core/RangeStrategy/RangeScanner.h"
#include "Support/CandleScript.h"
#include "Support/SimulatedCandles.h"
#include "Support/UtcTime.h"
#include "Support/ZoneTime.h"

namespace range_scanner_test {

using namespace vc::core::rangestrategy;
using vc::core::brokers::Side;
using vc::test::CandleScript;

namespace {

constexpr double Tick = 0.25;
constexpr int ImpulseAt = 20;

// Twenty flat candles (true range 1), a bullish impulse from 100.5 to 104 on candle 20 and a candle
// whose body bottom 101.5 defines the floor: a "P" range from 101.5 to 104 (height 2.5, touch
// tolerance 0.25) that starts building on candle 20.
CandleScript Impulse(double firstOpen = vc::test::Utc(2024, 1, 15, 8)) {
    CandleScript s(firstOpen);
    s.Repeat(ImpulseAt, 100, 100.5).Body(100.5, 104).Body(102.5, 101.5);
    return s;
}
// Candles inside the range: touching the floor, touching the ceiling, in the middle, and with a
// body top exactly at the ceiling less the tolerance.
void Floor(CandleScript& s) { s.Body(102.5, 101.5); }
void Ceiling(CandleScript& s) { s.Body(103, 104); }
void Middle(CandleScript& s, int count = 1) {
    for (int i = 0; i < count; ++i) s.Body(102.5, 103);
}
void AtTolerance(CandleScript& s) { s.Body(103, 103.75); }

// Default settings but two touches and six candles validate.
RangeStrategySettings Quick() {
    RangeStrategySettings s;
    s.MinTouches = 2;
    s.MinRangeCandles = 6;
    return s;
}

// Validated on candle 26 by two touches of the floor.
CandleScript ValidatedOnTheFloor(double firstOpen = vc::test::Utc(2024, 1, 15, 8)) {
    CandleScript s = Impulse(firstOpen);
    Middle(s), Floor(s), Middle(s), Floor(s), Middle(s);
    return s;
}

// Validated on candle 26 by two touches of the ceiling.
CandleScript ValidatedOnTheCeiling() {
    CandleScript s = Impulse();
    Ceiling(s), Middle(s), Ceiling(s), Middle(s, 2);
    return s;
}

RangeScan ScanOf(const CandleScript& s, const RangeStrategySettings& settings = Quick()) {
    return RangeScanner::Scan(s.Candles(), settings, Tick);
}

TEST(RangeScannerTest, AtrIsThePlainMeanThenWildersSmoothing) {
    CandleScript s;
    s.Bar(1, 2, 0, 1).Bar(1, 4, 1, 3).Bar(3, 3, 2.5, 2.75).Bar(3, 5, 3, 4);
    const std::vector<double> atr = RangeScanner::Atr(s.Candles(), 3);
    ASSERT_EQ(atr.size(), 4u);
    EXPECT_DOUBLE_EQ(atr[0], 2);                                                           // the first candle's range
    EXPECT_DOUBLE_EQ(atr[1], 2.5);                                                         // (2 + 3) / 2
    EXPECT_DOUBLE_EQ(atr[2], (2 * 2.5 + 0.5) / 3);                                         // mean of three
    EXPECT_DOUBLE_EQ(atr[3], (2 * atr[2] + 2.25) / 3);                                     // Wilder from the period on
    EXPECT_EQ(RangeScanner::Atr(s.Candles(), 0), (std::vector<double>{2, 3, 0.5, 2.25}));  // period 1
    EXPECT_TRUE(RangeScanner::Atr({}, 14).empty());
}

TEST(RangeScannerTest, NothingWithoutCandlesOrTick) {
    const CandleScript s = ValidatedOnTheFloor();
    EXPECT_EQ(RangeScanner::Scan({}, Quick(), Tick), RangeScan{});
    EXPECT_EQ(RangeScanner::Scan(s.Candles(), Quick(), 0), RangeScan{});
    EXPECT_EQ(RangeScanner::Scan(s.Candles(), Quick(), -0.25), RangeScan{});
}

TEST(RangeScannerTest, AnImpulseStartsARangeAtItsExtremeBody) {
    const RangeScan scan = ScanOf(Impulse());
    ASSERT_EQ(scan.Ranges.size(), 1u);
    const TrackedRange& r = *scan.Ranges[0];
    EXPECT_EQ(r.Impulse, Side::Buy);
    EXPECT_EQ(r.ImpulseEndIndex, ImpulseAt);
    EXPECT_EQ(r.ImpulseOrigin, 100);  // the open of the first candle of the four-candle window
    EXPECT_EQ(r.Top, 104);
    EXPECT_EQ(r.Bottom, 101.5);
    EXPECT_EQ(r.Letter(), "P");

    // A move of exactly three ATR starts one; a doji or a close below the open on the last candle
    // does not, nor does a window whose ATR is 0.
    const auto starts = [](double close, bool doji) {
        CandleScript s;
        s.Repeat(ImpulseAt, 100, 100.5).Body(doji ? close : 100.5, close);
        return !RangeScanner::Scan(s.Candles(), Quick(), Tick).Ranges.empty();
    };
    EXPECT_TRUE(starts(103.5, false));
    EXPECT_FALSE(starts(103.25, false));
    EXPECT_FALSE(starts(104, true));
    CandleScript zeroAtr;
    for (int i = 0; i < 6; ++i) zeroAtr.Bar(100, 100, 100, 100);
    zeroAtr.Bar(100, 100, 100, 104);
    EXPECT_TRUE(RangeScanner::Scan(zeroAtr.Candles(), Quick(), Tick).Ranges.empty());
}

TEST(RangeScannerTest, TouchesCountOncePerRunAndNeverForTheDefiningCandles) {
    CandleScript s = Impulse();
    Middle(s), Floor(s), Floor(s), Middle(s), Floor(s), AtTolerance(s), Ceiling(s), Middle(s), AtTolerance(s);
    RangeStrategySettings settings = Quick();
    settings.MinTouches = 5;  // nothing validates
    const RangeScan scan = ScanOf(s, settings);
    ASSERT_EQ(scan.Ranges.size(), 1u);
    const TrackedRange& r = *scan.Ranges[0];
    EXPECT_EQ(r.BottomTouches, 2);  // the defining candle and the second of a run do not count
    EXPECT_EQ(r.TopTouches, 2);     // a body top at exactly the ceiling less the tolerance touches
    EXPECT_FALSE(r.IsConfirmed());
    EXPECT_EQ(r.TouchesText(), "2 toques abajo");  // still building: the bottom count
}

TEST(RangeScannerTest, ACloseAboveTheCeilingRestartsTheImpulseBeforeValidation) {
    CandleScript s = Impulse();
    Middle(s), Floor(s);
    s.Body(103.5, 105);  // candle 24
    const RangeScan scan = ScanOf(s);
    ASSERT_EQ(scan.Ranges.size(), 1u);
    const TrackedRange& r = *scan.Ranges[0];
    EXPECT_EQ(r.ImpulseEndIndex, 24);
    EXPECT_EQ(r.ImpulseOrigin, 100);
    EXPECT_EQ(r.Top, 105);
    EXPECT_TRUE(std::isnan(r.Bottom));
    EXPECT_EQ(r.BottomTouches, 0);
    EXPECT_TRUE(r.PreviousTopTouched && r.PreviousBottomTouched);
}

TEST(RangeScannerTest, ValidatesOnTheCandleMinRangeCandlesAfterTheImpulse) {
    // Default settings: three touches of the floor within ten candles, validation on candle 24
    // after the impulse end.
    CandleScript s = Impulse();
    Middle(s), Floor(s), Middle(s), Floor(s), Middle(s), Floor(s);
    Middle(s, 44 - s.Last());
    ASSERT_EQ(s.Last(), ImpulseAt + 24);
    const RangeStrategySettings defaults;
    const auto& all = s.Candles();
    const RangeScan before = RangeScanner::Scan(std::span(all).first(all.size() - 1), defaults, Tick);
    ASSERT_EQ(before.Ranges.size(), 1u);
    EXPECT_FALSE(before.Ranges[0]->IsConfirmed());
    EXPECT_EQ(before.Ranges[0]->BottomTouches, 3);

    const RangeScan scan = RangeScanner::Scan(all, defaults, Tick);
    const TrackedRange& r = *scan.Ranges[0];
    EXPECT_EQ(r.ConfirmedIndex, ImpulseAt + 24);
    EXPECT_TRUE(r.ConfirmedBottom);
    EXPECT_FALSE(r.ConfirmedTop);
    EXPECT_EQ(r.TouchesText(), "3 toques abajo");
    EXPECT_TRUE(scan.Plans.empty());  // entries inside the range are off by default
}

TEST(RangeScannerTest, RangeEntriesOnlyBeforeTheMadridEveningCutoff) {
    RangeStrategySettings settings = Quick();
    settings.TradeRange = true;
    // The validation candle (26) opens at 19:00 Madrid, or at 18:45.
    const auto scanWithValidationAt = [&](int hour, int minute) {
        return ScanOf(ValidatedOnTheFloor(vc::test::Madrid(2024, 1, 15, hour, minute) - 26 * 900.0), settings);
    };
    EXPECT_TRUE(scanWithValidationAt(19, 0).Plans.empty());

    const RangeScan scan = scanWithValidationAt(18, 45);
    ASSERT_EQ(scan.Ranges[0]->ConfirmedIndex, 26);
    ASSERT_EQ(scan.Plans.size(), 2u);
    const RangePlan& buy = scan.Plans[0];
    const RangePlan& sell = scan.Plans[1];
    EXPECT_EQ(buy,
              (RangePlan{26, RangePlanKind::RangeTrade, Side::Buy, 101.5, 100.5, 104, scan.Ranges[0],
                         "Rango P validado con 2 toques abajo (101,50–104,00). Compra limitada en el suelo, stop 4 "
                         "ticks por debajo, objetivo en el techo."}));
    EXPECT_EQ(sell,
              (RangePlan{26, RangePlanKind::RangeTrade, Side::Sell, 104, 105, 101.5, scan.Ranges[0],
                         "Rango P validado con 2 toques abajo (101,50–104,00). Venta limitada en el techo, stop 4 "
                         "ticks por encima, objetivo en el suelo."}));

    // Keys: the open of the impulse's last candle + 0.2 + 0.01 (buy) or 0.02 (sell).
    const auto candles = ValidatedOnTheFloor(vc::test::Madrid(2024, 1, 15, 18, 45) - 26 * 900.0).Candles();
    const double impulseOpen = candles[ImpulseAt].OpenTime();
    EXPECT_EQ(buy.ZoneKey(candles), impulseOpen + 0.2 + 0.01);
    EXPECT_EQ(sell.ToEntryPlan(candles),
              (EntryPlan{impulseOpen + 0.2 + 0.02, Side::Sell, 104, 105, 101.5, 26, sell.Note}));
}

TEST(RangeScannerTest, ExpiryComesBeforeABreak) {
    RangeStrategySettings settings = Quick();
    settings.MaxRangeCandles = 6;
    CandleScript s = ValidatedOnTheFloor();
    Middle(s, 5);
    s.Body(103.5, 104.5);  // candle 32: a close above, pending
    s.Body(104.5, 105);    // candle 33: seven candles after validation
    const RangeScan scan = ScanOf(s, settings);
    const TrackedRange& r = *scan.Ranges[0];
    EXPECT_EQ(r.ConfirmedIndex, 26);
    EXPECT_EQ(r.BreakIndex, 32);
    EXPECT_EQ(r.EndIndex, 33);
    EXPECT_EQ(r.EndReason, "el rango caducó sin romperse");
    EXPECT_TRUE(scan.Plans.empty());
}

TEST(RangeScannerTest, ACloseBackInsideIsAFalseBreakoutOnTheTouchedSide) {
    CandleScript s = ValidatedOnTheFloor();
    s.Bar(102, 102.25, 101, 101.25);    // 27: closes below the floor
    s.Bar(101.25, 102.5, 101, 102.25);  // 28: back inside
    const RangeScan scan = ScanOf(s);
    ASSERT_EQ(scan.Plans.size(), 1u);
    EXPECT_EQ(scan.Plans[0],
              (RangePlan{28, RangePlanKind::FalseBreakout, Side::Buy, 101.5, 100.75, 104, scan.Ranges[0],
                         "Falsa ruptura por debajo del rango P (101,50–104,00): una vela cerró fuera y la siguiente "
                         "volvió a cerrar dentro. Compra limitada en el borde, stop pegado al extremo de la falsa "
                         "ruptura (3 ticks), objetivo en el borde contrario (riesgo/beneficio 1:3,3)."}));
    EXPECT_EQ(scan.Ranges[0]->BreakIndex, -1);
    EXPECT_EQ(scan.Ranges[0]->EndIndex, -1);
    EXPECT_EQ(scan.Plans[0].ZoneKey(s.Candles()), s.Candles()[ImpulseAt].OpenTime() + 0.1 + 0.01);

    // Not on the side without touches, not with a reward under MinRiskRewardFalseBreakout.
    CandleScript above = ValidatedOnTheFloor();
    above.Body(103.5, 104.5).Body(104.5, 103.5);
    EXPECT_TRUE(ScanOf(above).Plans.empty());
    RangeStrategySettings demanding = Quick();
    demanding.MinRiskRewardFalseBreakout = 3.5;
    EXPECT_TRUE(ScanOf(s, demanding).Plans.empty());
}

TEST(RangeScannerTest, TwoClosesOutsideAreABreakoutRetest) {
    CandleScript s = ValidatedOnTheCeiling();
    s.Body(103.75, 104.5).Body(104.5, 105);  // 27 and 28 close above
    const RangeScan scan = ScanOf(s);
    ASSERT_EQ(scan.Ranges[0]->ConfirmedIndex, 26);
    ASSERT_TRUE(scan.Ranges[0]->ConfirmedTop);
    EXPECT_EQ(scan.Ranges[0]->TouchesText(), "2 toques arriba");
    ASSERT_EQ(scan.Plans.size(), 1u);
    EXPECT_EQ(scan.Plans[0],
              (RangePlan{28, RangePlanKind::BreakoutRetest, Side::Buy, 104, 103, 106.5, scan.Ranges[0],
                         "Ruptura válida por encima del rango P (101,50–104,00): dos cierres seguidos fuera. Compra "
                         "limitada esperando el retest del borde roto, stop 4 ticks dentro del rango, objetivo la "
                         "altura del rango proyectada."}));
    EXPECT_EQ(scan.Ranges[0]->EndIndex, 28);
    EXPECT_EQ(scan.Ranges[0]->EndReason, "ruptura confirmada: dos cierres seguidos fuera");

    // Above then below: a breakout downward, which needs touches of the floor.
    CandleScript downward = ValidatedOnTheCeiling();
    downward.Body(103.75, 104.5).Body(102, 101);
    const RangeScan down = ScanOf(downward);
    EXPECT_TRUE(down.Plans.empty());
    EXPECT_EQ(down.Ranges[0]->EndIndex, 28);
}

TEST(RangeScannerTest, ABreakoutThatIsAlsoAnImpulseStartsTheNextRange) {
    CandleScript s = ValidatedOnTheCeiling();
    s.Body(103.75, 104.5).Body(104.5, 110);  // 28 closes 6 above candle 24
    const RangeScan scan = ScanOf(s);
    ASSERT_EQ(scan.Ranges.size(), 2u);
    EXPECT_EQ(scan.Ranges[0]->EndIndex, 28);
    EXPECT_EQ(scan.Ranges[1]->ImpulseEndIndex, 28);
    EXPECT_EQ(scan.Ranges[1]->Top, 110);
}

TEST(RangeScannerTest, StoredSettingsNeverLeadOutsideTheListOrToAZeroStop) {
    const auto candles = vc::test::SimulatedCandles(600, vc::test::Utc(2024, 3, 4, 20), 60, 11);
    const std::function<void(RangeStrategySettings&)> hostile[] = {
        [](auto& s) { s.ImpulseCandles = 0, s.ImpulseAtrMultiple = 1; },
        [](auto& s) { s.ImpulseCandles = -5, s.ImpulseAtrMultiple = 1; },
        [](auto& s) { s.ImpulseCandles = INT_MAX; },
        [](auto& s) { s.AtrPeriod = 0, s.ImpulseAtrMultiple = 1; },
        [](auto& s) { s.AtrPeriod = -3; },
        [](auto& s) { s.MinStopTicks = 0, s.StopPercentOfRange = 0, s.MinRiskRewardRange = 0, s.TradeRange = true; },
        [](auto& s) { s.MinStopTicks = INT_MIN, s.StopPercentOfRange = -50, s.MinRiskRewardFalseBreakout = 0; },
        [](auto& s) { s.MaxRangeCandles = -1, s.MinRangeCandles = INT_MIN, s.MinTouches = 0; },
        [](auto& s) { s.MinPatternCandles = -10, s.MaxPatternCandles = INT_MAX, s.MinTouches = -1; },
        [](auto& s) { s.MinPatternCandles = INT_MAX, s.MaxPatternCandles = INT_MIN; },
        [](auto& s) { s.MinPatternCandles = -10, s.MaxPatternCandles = -5; },
        [](auto& s) { s.MinPatternCandles = 0, s.MaxPatternCandles = 0, s.TouchTolerancePercent = 0; },
    };
    for (const auto& set : hostile) {
        RangeStrategySettings settings;
        settings.TradeRange = true;
        set(settings);
        for (const RangePlan& p : RangeScanner::Scan(candles, settings, Tick).Plans) {
            EXPECT_TRUE(std::isfinite(p.Entry) && std::isfinite(p.Stop) && std::isfinite(p.Target));
            EXPECT_GE(std::fabs(p.Entry - p.Stop), Tick) << settings.ToString();
        }
        for (const PatternPlan& p : PatternScanner::Scan(candles, settings, Tick).Plans) {
            EXPECT_TRUE(std::isfinite(p.Entry) && std::isfinite(p.Stop) && std::isfinite(p.Target));
            EXPECT_GE(std::fabs(p.Entry - p.Stop), Tick) << settings.ToString();
        }
    }
}

}  // namespace

}  // namespace range_scanner_test
