/*
 * Checks the oscillators drawn in panels of their own: RSI, stochastic, stochastic RSI and MACD.
 * OscillatorMath works on plain vectors in which NaN marks a candle without a value, and the
 * indicators turn these vectors into panel series that hold points only where a value exists.
 * Build covers a given range of candles, while ComputeClosed and ComputeLive split it at the
 * forming candle and OscillatorPanels::Collect joins the two parts again. The tests go from known
 * values through edge cases of the maths to panel contents, the join and extreme periods.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Core/Indicators/Classic/MacdIndicator.h"
#include "Core/Indicators/Classic/OscillatorBuild.h"
#include "Core/Indicators/Classic/OscillatorMath.h"
#include "Core/Indicators/Classic/RsiIndicator.h"
#include "Core/Indicators/Classic/StochRsiIndicator.h"
#include "Core/Indicators/Classic/StochasticIndicator.h"
#include "Core/Indicators/Framework/IndicatorOverlay.h"
#include "Core/Indicators/Framework/OscillatorPanels.h"
#include "Support/IndicatorInputs.h"
#include "Support/PriceSeries.h"

using namespace vc::core::indicators;
using vc::test::CandlesClosingAt;
using vc::test::FortyCandles;
using vc::test::FortyCloses;
using vc::test::InputOver;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The points of a series by candle index (open times are 60 s apart).
std::map<int, double> ByIndex(const PanelSeries& series) {
    std::map<int, double> points;
    // Two points on one candle would overwrite each other here, so a duplicate shows up as a map
    // that is too small.
    for (const PanelPoint& p : *series.Points) points[static_cast<int>(p.Time / 60)] = p.Value;
    return points;
}

// The one panel of an overlay.
const OscillatorPanel& PanelOf(const Overlay& overlay) {
    // An ASSERT cannot be used in a function that returns a value. The check only records the
    // failure, and at(0) below throws if there is no panel.
    EXPECT_EQ(overlay.Panels().size(), 1u);
    EXPECT_TRUE(overlay.Segments().empty() && overlay.Markers().empty() && overlay.Zones().empty());
    // The reference points into the overlay. Callers passing a temporary must copy the panel or
    // finish with it in the same expression.
    return overlay.Panels().at(0);
}

// The panel of an indicator over all forty candles.
template <class TIndicator>
OscillatorPanel FortyPanel(const typename TIndicator::Settings& settings) {
    const auto candles = FortyCandles();
    // The range is inclusive, from candle 0 to 39. Returning by value copies the panel before the
    // temporary overlay is destroyed.
    return PanelOf(TIndicator().Build(candles, settings, 0, 39));
}

RsiSettings Rsi(int period) {
    RsiSettings s;
    s.Period = period;
    return s;
}

StochasticSettings Stochastic(int k, int smooth, int d) {
    StochasticSettings s;
    s.KPeriod = k;
    s.KSmooth = smooth;
    s.DPeriod = d;
    return s;
}

TEST(OscillatorsTest, KnownValuesOverTheFortyCandles) {
    const OscillatorPanel rsi14 = FortyPanel<RsiIndicator>(Rsi(14));
    const OscillatorPanel rsi3 = FortyPanel<RsiIndicator>(Rsi(3));
    const OscillatorPanel slow = FortyPanel<StochasticIndicator>(Stochastic(14, 3, 3));
    const OscillatorPanel fast = FortyPanel<StochasticIndicator>(Stochastic(5, 1, 3));
    const OscillatorPanel stochRsi = FortyPanel<StochRsiIndicator>(StochRsiSettings{});
    const OscillatorPanel macd = FortyPanel<MacdIndicator>(MacdSettings{});
    // The positions in a panel are fixed: %K before %D, and for MACD the histogram, the MACD line
    // and then the signal line.
    const std::map<std::string, std::map<int, double>> series = {
        {"rsi14", ByIndex((*rsi14.Series)[0])},   {"rsi3", ByIndex((*rsi3.Series)[0])},
        {"k1433", ByIndex((*slow.Series)[0])},    {"d1433", ByIndex((*slow.Series)[1])},
        {"k513", ByIndex((*fast.Series)[0])},     {"d513", ByIndex((*fast.Series)[1])},
        {"srk", ByIndex((*stochRsi.Series)[0])},  {"srd", ByIndex((*stochRsi.Series)[1])},
        {"hist", ByIndex((*macd.Series)[0])},     {"macd", ByIndex((*macd.Series)[1])},
        {"signal", ByIndex((*macd.Series)[2])},
    };
    // The values tie together. The histogram is MACD minus signal: at candle 39, 0.592775 -
    // 0.204724 = 0.388051. %D is the mean of the last three %K values, so d513 starts two candles
    // after k513.
    const struct {
        const char* Series;
        int Index;
        double Value;
    } cases[] = {
        {"rsi14", 14, 64.1025641025641},       {"rsi14", 15, 65.98130841121495},
        {"rsi14", 22, 42.72358373975161},      {"rsi14", 31, 59.31327173115775},
        {"rsi14", 39, 58.954970253915015},     {"rsi3", 3, 71.42857142857143},
        {"rsi3", 4, 82.6086956521739},         {"rsi3", 20, 13.3176905187091},
        {"rsi3", 39, 47.84134451808662},       {"k1433", 15, 61.422333704942396},
        {"k1433", 16, 51.388888888888886},     {"k1433", 27, 38.7773795300677},
        {"k1433", 39, 70.18460466736329},      {"d1433", 17, 50.83125409212365},
        {"d1433", 18, 39.1605523470512},       {"d1433", 39, 78.52614818132061},
        {"k513", 4, 83.33333333333334},        {"k513", 5, 91.66666666666666},
        {"k513", 23, 21.052631578947366},      {"k513", 39, 30.76923076923077},
        {"d513", 6, 79.76190476190476},        {"d513", 7, 80.87301587301589},
        {"d513", 39, 35.38461538461539},       {"srk", 29, 65.46001171122454},
        {"srk", 35, 95.00048565914453},        {"srk", 39, 58.82153877070636},
        {"srd", 31, 83.16658718951385},        {"srd", 39, 76.24768528575204},
        {"macd", 25, -1.2734016524163962},     {"macd", 30, -0.5128481561001763},
        {"macd", 39, 0.592775394456396},       {"signal", 33, -0.6824239071496044},
        {"signal", 39, 0.20472445396107297},   {"hist", 33, 0.7319657518685637},
        {"hist", 39, 0.38805094049532307},
    };
    for (const auto& c : cases) {
        const auto& points = series.at(c.Series);
        ASSERT_TRUE(points.count(c.Index)) << c.Series << " " << c.Index;
        EXPECT_NEAR(points.at(c.Index), c.Value, 1e-9) << c.Series << " " << c.Index;
    }
    // Where each series starts; nothing before.
    const std::map<std::string, int> first = {{"rsi14", 14}, {"rsi3", 3},  {"k1433", 15}, {"d1433", 17},
                                              {"k513", 4},   {"d513", 6},  {"srk", 29},   {"srd", 31},
                                              {"macd", 25},  {"signal", 33}, {"hist", 33}};
    // The default stochastic RSI shows how the starts add up: the RSI begins at 14, a window of 14
    // RSI values is full at 27, smoothing over 3 gives %K at 29, and another 3 give %D at 31. The
    // MACD signal needs 9 MACD values, so it starts at 25 + 8 = 33.
    for (const auto& [name, index] : first) {
        const auto& points = series.at(name);
        EXPECT_EQ(points.begin()->first, index) << name;
        // With the first index known, this count proves that there is a point on every candle up
        // to 39, without holes.
        EXPECT_EQ(points.size(), static_cast<size_t>(40 - index)) << name;
    }
}

TEST(OscillatorsTest, RsiMatchesThePublishedFourteenPeriodExample) {
    const std::vector<double> closes = {44.3389, 44.0902, 44.1497, 43.6124, 44.3278, 44.8264, 45.0955, 45.4245, 45.8433,
                                        46.0826, 45.8931, 46.0328, 45.6140, 46.2820, 46.2820, 46.0028, 46.0328, 46.4116,
                                        46.2222, 45.6439, 46.2122, 46.2521, 45.7137, 46.4515, 45.7835, 45.3548, 44.0288,
                                        44.1783, 44.2181, 44.5672, 43.4205, 42.6628, 43.1314};
    const std::vector<double> published = {70.53, 66.32, 66.55, 69.41, 66.36, 57.97, 62.93, 63.26, 56.06, 62.38,
                                           54.71, 50.42, 39.99, 41.46, 41.87, 45.46, 37.30, 33.08, 37.77};
    // The first 14 changes add up to 3.3374 of gains and 1.3943 of losses, so the value at index
    // 14 is 100 * 3.3374 / 4.7317 = 70.53. Later values depend on the smoothing of both averages.
    const std::vector<double> rsi = OscillatorMath::Rsi(closes, 14);
    for (size_t i = 0; i < 14; ++i) EXPECT_TRUE(std::isnan(rsi[i])) << i;
    // The expected values have two decimals, so the tolerance is half a unit of the last one.
    for (size_t i = 0; i < published.size(); ++i) EXPECT_NEAR(rsi[14 + i], published[i], 0.005) << 14 + i;
}

TEST(OscillatorsTest, RsiEdges) {
    std::vector<double> rising, constant;
    for (int i = 0; i < 20; ++i) rising.push_back(100 + i), constant.push_back(100);
    // Without losses the ratio of gains to losses would divide by zero. The result must be exactly
    // 100, and 50 when there are no gains either.
    EXPECT_EQ(OscillatorMath::Rsi(rising, 14)[19], 100);
    EXPECT_EQ(OscillatorMath::Rsi(constant, 14)[19], 50);
    EXPECT_EQ(OscillatorMath::Rsi(std::vector<double>{3, 2, 1}, 2)[2], 0);

    // 14 closes give no point, 15 one, at the 15th candle.
    const auto fourteen = CandlesClosingAt(std::vector<double>(rising.begin(), rising.begin() + 14));
    EXPECT_TRUE((*PanelOf(RsiIndicator().Build(fourteen, Rsi(14), 0, 13)).Series)[0].Points->empty());
    const auto fifteen = CandlesClosingAt(std::vector<double>(rising.begin(), rising.begin() + 15));
    // The outer dereference copies the points, since the overlay they came from is gone after this
    // statement.
    const auto points = *(*PanelOf(RsiIndicator().Build(fifteen, Rsi(14), 0, 14)).Series)[0].Points;
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0], (PanelPoint{14 * 60, 100}));
}

TEST(OscillatorsTest, AveragesSkipOrKeepGaps) {
    const std::vector<double> values = {10, NaN, 11, 12, NaN, 9, 8, 14};
    // The average skips NaN without losing its state. It starts as the mean of the first three
    // real values, (10 + 11 + 12) / 3 = 11, and then moves halfway to each new value, 2 / (3 + 1)
    // = 0.5: 9 gives 10, 8 gives 9 and 14 gives 11.5.
    const std::vector<double> ema = OscillatorMath::Ema(values, 3);
    const std::vector<double> expected = {NaN, NaN, NaN, 11, NaN, 10, 9, 11.5};
    for (size_t i = 0; i < values.size(); ++i) {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(ema[i])) << i;
        else
            EXPECT_DOUBLE_EQ(ema[i], expected[i]) << i;
    }
    // The simple average instead treats a NaN in its window as no value, and recovers once the
    // window has passed it: (11 + 12) / 2 = 11.5 and (8 + 14) / 2 = 11. A running sum that once
    // took in a NaN would stay NaN.
    const std::vector<double> sma = OscillatorMath::Sma(values, 2);
    EXPECT_TRUE(std::isnan(sma[1]) && std::isnan(sma[2]) && std::isnan(sma[5]));
    EXPECT_DOUBLE_EQ(sma[3], 11.5);
    EXPECT_DOUBLE_EQ(sma[7], 11);
}

TEST(OscillatorsTest, StochasticRsiOfAMarketThatStopsMovingSettlesAt50) {
    // 16 moving closes, then 24 unchanged ones: the RSI stays where it was, so once the
    // stochastic window holds only unchanged values it has no range.
    std::vector<double> closes = {100, 101.5, 100.75, 102, 103.25, 102.5, 104, 103, 105.25, 104.5, 106, 105.75, 107,
                                  106.25, 108, 107.5};
    closes.resize(40, closes.back());
    const std::vector<double> rsi = OscillatorMath::Rsi(closes, 14);
    // Unchanged closes shrink the average gain and loss by the same factor, so the RSI keeps its
    // value. Equality must be exact: the stochastic divides by the range of its window, and a
    // difference in the last bit would count as a range and move the result away from 50.
    for (size_t i = 16; i < closes.size(); ++i) EXPECT_EQ(rsi[i], rsi[15]) << i;

    const auto candles = CandlesClosingAt(closes);
    const OscillatorPanel panel = PanelOf(StochRsiIndicator().Build(candles, StochRsiSettings{}, 0, 39));
    const auto k = ByIndex((*panel.Series)[0]);
    const auto d = ByIndex((*panel.Series)[1]);
    // The window of 14 RSI values is flat from candle 28 on; %K averages 3 of them, %D 3 of those.
    for (int i = 30; i < 40; ++i) {
        // The flat RSI runs from candle 15, so its window of 14 is flat at 28. %K then needs
        // candles 28 to 30, and %D needs %K from 30 to 32.
        EXPECT_EQ(k.at(i), 50) << i;
        if (i >= 32) EXPECT_EQ(d.at(i), 50) << i;
    }
}

TEST(OscillatorsTest, StochasticWindows) {
    // A window without range is 50; a NaN in the window or at the close leaves no value.
    const std::vector<double> flat = {5, 5, 5, 5};
    EXPECT_EQ(OscillatorMath::Stochastic(flat, flat, flat, 3)[3], 50);
    const std::vector<double> close = {1, 2, 3, NaN, 5, 6};
    const std::vector<double> stoch = OscillatorMath::Stochastic(close, close, close, 2);
    // Index 0 has no full window, index 3 is NaN itself, and index 4 still has the NaN in its
    // window of two.
    EXPECT_TRUE(std::isnan(stoch[0]) && std::isnan(stoch[3]) && std::isnan(stoch[4]));
    // The window holds 2 and 3 and the close is at its top: 100 * (3 - 2) / (3 - 2) = 100.
    EXPECT_EQ(stoch[2], 100);
    EXPECT_EQ(stoch[5], 100);

    // KSmooth 1 keeps the raw value; 3 starts two candles later.
    const OscillatorPanel raw = FortyPanel<StochasticIndicator>(Stochastic(14, 1, 3));
    const OscillatorPanel smooth = FortyPanel<StochasticIndicator>(Stochastic(14, 3, 3));
    EXPECT_EQ(ByIndex((*raw.Series)[0]).begin()->first, 13);
    EXPECT_EQ(ByIndex((*smooth.Series)[0]).begin()->first, 15);
}

TEST(OscillatorsTest, PanelsCarryTheirTitlesScalesGuidesAndSeries) {
    const OscillatorPanel rsi = FortyPanel<RsiIndicator>(RsiSettings{});
    EXPECT_EQ(rsi.Title, "RSI 14");
    // The RSI has a fixed scale from 0 to 100, so the panel does not follow the values drawn.
    EXPECT_EQ(rsi.Minimum, 0);
    EXPECT_EQ(rsi.Maximum, 100);
    EXPECT_EQ(*rsi.Guides, (std::vector<double>{30, 50, 70}));
    ASSERT_EQ(rsi.Series->size(), 1u);
    EXPECT_EQ((*rsi.Series)[0].Name, "RSI");
    EXPECT_EQ((*rsi.Series)[0].Color, "#ffb084f5");
    EXPECT_EQ((*rsi.Series)[0].Width, 1.5);

    const OscillatorPanel stochastic = FortyPanel<StochasticIndicator>(StochasticSettings{});
    EXPECT_EQ(stochastic.Title, "Estocástico 14,3,3");
    EXPECT_EQ(*stochastic.Guides, (std::vector<double>{20, 50, 80}));
    ASSERT_EQ(stochastic.Series->size(), 2u);
    EXPECT_EQ((*stochastic.Series)[0].Name, "%K");
    EXPECT_EQ((*stochastic.Series)[1].Name, "%D");
    EXPECT_EQ((*stochastic.Series)[1].Color, "#fff0883e");

    StochRsiSettings stochRsiSettings;
    stochRsiSettings.StochPeriod = 10;
    // The title names the two periods but not the smoothing, so panels that differ only in KSmooth
    // or DPeriod share a title.
    EXPECT_EQ(FortyPanel<StochRsiIndicator>(stochRsiSettings).Title, "RSI-Estocástico 14,10");

    const OscillatorPanel macd = FortyPanel<MacdIndicator>(MacdSettings{});
    EXPECT_EQ(macd.Title, "MACD 12,26,9");
    // MACD is a price difference without natural limits, so neither end of its scale is set and
    // zero is its only guide.
    EXPECT_FALSE(macd.Minimum || macd.Maximum);
    EXPECT_EQ(*macd.Guides, std::vector<double>{0});
    ASSERT_EQ(macd.Series->size(), 3u);
    const PanelSeries& bars = (*macd.Series)[0];
    EXPECT_EQ(bars.Name, "Histograma");
    EXPECT_TRUE(bars.IsHistogram);
    EXPECT_EQ(bars.Color, "#802ea67a");
    // Bars below zero have a colour of their own, separate from the one used for positive bars.
    EXPECT_EQ(bars.NegativeColor, "#80e5534b");
    EXPECT_EQ((*macd.Series)[1].Name, "MACD");
    EXPECT_FALSE((*macd.Series)[1].IsHistogram);
    EXPECT_EQ((*macd.Series)[2].Name, "Señal");
    EXPECT_EQ((*macd.Series)[2].Color, "#fff0883e");
}

TEST(OscillatorsTest, TheLivePanelHoldsTheFormingCandlesPointAndJoinsTheClosedOne) {
    const auto candles = FortyCandles();
    const IndicatorInput input = InputOver(candles);
    const RsiIndicator rsi;
    const StochasticIndicator stochastic;
    const MacdIndicator macd;
    // The indicators are held by pointer to the locals above, which outlive the table. The full
    // panels are built with default-constructed settings and the loop uses DefaultSettings, so the
    // two must agree.
    const struct {
        const Indicator* Computer;
        OscillatorPanel All;  // over all forty candles
    } cases[] = {
        {&rsi, PanelOf(rsi.Build(candles, RsiSettings{}, 0, 39))},
        {&stochastic, PanelOf(stochastic.Build(candles, StochasticSettings{}, 0, 39))},
        {&macd, PanelOf(macd.Build(candles, MacdSettings{}, 0, 39))},
    };
    for (const auto& c : cases) {
        const IndicatorSettings settings = c.Computer->DefaultSettings();
        const Overlay closed = c.Computer->ComputeClosed(input, settings);
        const Overlay live = c.Computer->ComputeLive(input, settings);
        for (const PanelSeries& series : *PanelOf(live).Series) {
            // Exactly one point: the live part must not repeat a closed candle, or the joined
            // series would hold it twice.
            ASSERT_EQ(series.Points->size(), 1u) << c.Computer->Key();
            EXPECT_EQ((*series.Points)[0].Time, 39 * 60);
        }
        // Collect takes the closed and the live overlay under one key and merges them into a
        // single panel.
        const std::vector<OscillatorPanel> joined =
            OscillatorPanels::Collect({{std::string(c.Computer->Key()), closed, live}});
        ASSERT_EQ(joined.size(), 1u);
        // The points are compared exactly, without tolerance. Smoothed values depend on all
        // earlier candles, so the live point has to come from the same calculation over the whole
        // history, not from one started near the end.
        for (size_t j = 0; j < c.All.Series->size(); ++j)
            EXPECT_EQ(*(*joined[0].Series)[j].Points, *(*c.All.Series)[j].Points) << c.Computer->Key() << " " << j;
    }

    // One candle: nothing closed; the live panel has no points while no value exists.
    const auto one = CandlesClosingAt({100});
    // The two parts differ here: with no closed candle the closed part has no panel at all, while
    // the live part has a panel whose series is empty. Without any candle the live part is empty
    // too.
    EXPECT_TRUE(rsi.ComputeClosed(InputOver(one), RsiSettings{}).IsEmpty());
    const Overlay live = rsi.ComputeLive(InputOver(one), RsiSettings{});
    EXPECT_TRUE((*PanelOf(live).Series)[0].Points->empty());
    EXPECT_TRUE(rsi.ComputeLive(InputOver({}), RsiSettings{}).IsEmpty());
}

TEST(OscillatorsTest, PeriodsAHandEditedFileMayHoldGiveEmptySeries) {
    const auto candles = FortyCandles();
    const IndicatorInput input = InputOver(candles);
    // Unlike the ATR stop and the Bollinger bands, which raise a low period to their minimum, the
    // oscillators give no values for zero or negative periods. The extreme ints also exercise the
    // window arithmetic, where adding or subtracting one could overflow, which is undefined for
    // signed ints.
    for (int period : {0, -1, 2147483647, -2147483647 - 1}) {
        RsiSettings rsi;
        rsi.Period = period;
        StochRsiSettings stochRsi;
        stochRsi.RsiPeriod = stochRsi.StochPeriod = stochRsi.KSmooth = stochRsi.DPeriod = period;
        MacdSettings macd;
        macd.Fast = macd.Slow = macd.Signal = period;
        const std::vector<Overlay> overlays = {
            RsiIndicator().ComputeClosed(input, rsi),
            StochasticIndicator().ComputeClosed(input, Stochastic(period, period, period)),
            StochRsiIndicator().ComputeLive(input, stochRsi),
            MacdIndicator().ComputeClosed(input, macd),
        };
        // PanelOf also expects one panel in each overlay, so a bad period empties the series but
        // keeps the panel itself.
        for (const Overlay& overlay : overlays)
            for (const PanelSeries& series : *PanelOf(overlay).Series)
                EXPECT_TRUE(series.Points->empty()) << period << " " << series.Name;
    }
    // The colour is optional, and a panel must still be built when it is unset.
    RsiSettings colourless;
    colourless.Color.reset();
    EXPECT_EQ((*FortyPanel<RsiIndicator>(colourless).Series)[0].Color, "");
}

}  // namespace
