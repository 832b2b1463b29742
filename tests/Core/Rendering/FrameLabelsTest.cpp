#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Rendering/FrameLabels.h"

namespace frame_labels_test {

using vc::core::rendering::FrameLabels;
using vc::core::rendering::ScreenRect;
using Kind = FrameLabels::Kind;

TEST(FrameLabels, RectanglesThatOnlyTouchOrAreEmptyDoNotMeet) {
    const ScreenRect a{10, 10, 20, 10};
    struct Case {
        ScreenRect Other;
        bool Meets;
    };
    for (const Case& c : {Case{{29, 19, 5, 5}, true}, Case{{30, 10, 5, 10}, false}, Case{{10, 20, 20, 5}, false},
                          Case{{0, 0, 100, 100}, true}, Case{{15, 15, 0, 5}, false}}) {
        EXPECT_EQ(FrameLabels::Intersect(a, c.Other), c.Meets) << c.Other.X << "," << c.Other.Y;
        EXPECT_EQ(FrameLabels::Intersect(c.Other, a), c.Meets);
    }
}

TEST(FrameLabels, PlotLabelsGiveWayAndOnlyTheExclusiveKindsCountAsOverlaps) {
    FrameLabels labels;
    labels.Add(Kind::Header, {4, 2, 200, 14}, "ES M5");
    labels.Add(Kind::Trading, {300, 2, 120, 18}, "TP");
    EXPECT_FALSE(labels.Place(Kind::Plot, {150, 5, 40, 10}, "LH"));  // under the header: left out
    EXPECT_TRUE(labels.Place(Kind::Plot, {210, 5, 40, 10}, "BOS"));
    // Another plot label may share a plot label's place, not the fixed texts'.
    EXPECT_TRUE(labels.Place(Kind::Plot, {220, 5, 40, 10}, "CHoCH", false));
    EXPECT_FALSE(labels.Place(Kind::Plot, {220, 5, 40, 10}, "EQH"));
    EXPECT_FALSE(labels.IsFree({310, 5, 5, 5}, false));
    // Trading and plot labels over each other are not this check's business; the header is.
    labels.Add(Kind::Plot, {310, 5, 30, 10}, "POC");
    EXPECT_TRUE(labels.Overlaps().empty());
    labels.Add(Kind::CandleLabel, {100, 10, 30, 10}, "V 120");
    ASSERT_EQ(labels.Overlaps().size(), 1u);
    EXPECT_EQ(labels.Describe(labels.Overlaps()[0]), "cabecera «ES M5» / rótulo de vela «V 120»");
}

TEST(FrameLabels, LabelsOfTwoTradingLinesAndTheInsetOverAnyFixedTextAreOverlaps) {
    FrameLabels labels;
    labels.Add(Kind::Trading, {500, 90, 240, 22}, "Posición  +1  PnL +$25 (+5)", 0);
    labels.Add(Kind::Trading, {716, 90, 24, 22}, "×", 0);  // its close box, inside it
    labels.Add(Kind::Trading, {450, 90, 44, 22}, "BE", 0);
    labels.Add(Kind::Trading, {620, 99, 120, 22}, "SL", 1);  // another line's label over it
    labels.Add(Kind::Trading, {700, 99, 10, 10}, "×");          // a range's close button: no line
    ASSERT_EQ(labels.Overlaps().size(), 2u);
    EXPECT_EQ(labels.Describe(labels.Overlaps()[0]),
              "línea de operativa «Posición  +1  PnL +$25 (+5)» / línea de operativa «SL»");
    EXPECT_EQ(labels.Describe(labels.Overlaps()[1]), "línea de operativa «×» / línea de operativa «SL»");

    FrameLabels inset;
    inset.Add(Kind::Trading, {500, 300, 240, 22}, "SL", 0);
    inset.Add(Kind::Hud, {600, 40, 140, 50}, "M5");
    inset.Add(Kind::Inset, {380, 310, 360, 220}, "LTF");
    inset.Add(Kind::Inset, {380, 60, 10, 10}, "LTF");
    ASSERT_EQ(inset.Overlaps().size(), 1u);
    EXPECT_EQ(inset.Describe(inset.Overlaps()[0]), "línea de operativa «SL» / ventana de temporalidad inferior «LTF»");
    // A plot label gives way to the inset.
    EXPECT_FALSE(inset.Place(Kind::Plot, {400, 400, 30, 10}, "POC", false));
}

// The newest candle, its volume bar and the last price are no texts: only what gives way to them
// (the header line, the heads-up display, the inset, the bar timer and the trading labels) may not
// cover them; the plot's and the drawings' labels may lie over them, and the legend keeps its place.
TEST(FrameLabels, WhatGivesWayToTheNewestCandleOrTheLastPriceOverThemAreOverlaps) {
    FrameLabels labels;
    labels.Add(Kind::NewestCandle, {600, 20, 30, 200});
    labels.Add(Kind::LastPrice, {600, 118, 122, 3});
    labels.Add(Kind::NewestVolume, {603, 420, 24, 40});
    labels.Add(Kind::Legend, {8, 24, 600, 30}, "Indicadores");
    labels.Add(Kind::Trading, {400, 110, 156, 22}, "Posición", 0);
    labels.Add(Kind::Plot, {590, 150, 40, 10}, "VWAP");
    labels.Add(Kind::Drawing, {590, 170, 60, 10}, "0,62  (6801.25)");
    labels.Add(Kind::Crosshair, {590, 100, 200, 18}, "6800.25");
    EXPECT_TRUE(labels.Overlaps().empty());
    EXPECT_TRUE(labels.IsFree({605, 160, 10, 10}, false));
    EXPECT_TRUE(labels.IsFree({605, 172, 10, 5}, false));  // a drawing's text: the plot's labels may meet it
    EXPECT_FALSE(labels.IsFree({605, 160, 10, 10}));

    labels.Add(Kind::Header, {4, 2, 640, 20}, "ES M5");
    labels.Add(Kind::Hud, {580, 24, 136, 57}, "M5");
    labels.Add(Kind::BarTimer, {560, 430, 60, 24}, "03:20");
    labels.Add(Kind::Inset, {356, 200, 360, 200}, "LTF");
    labels.Add(Kind::Trading, {520, 140, 156, 22}, "Sell stop 1 @ 6843", 1);
    std::vector<std::string> described;
    for (const auto& overlap : labels.Overlaps()) described.push_back(labels.Describe(overlap));
    EXPECT_EQ(described, (std::vector<std::string>{
                             "vela en curso / cabecera «ES M5»",
                             "vela en curso / HUD «M5»",
                             "vela en curso / ventana de temporalidad inferior «LTF»",
                             "vela en curso / línea de operativa «Sell stop 1 @ 6843»",
                             "volumen de la vela en curso / contador de la vela «03:20»",
                             "leyenda «Indicadores» / HUD «M5»",
                         }));
}

// A drawing's text stays where the user put it: the inset over it is an overlap; the fixed texts,
// the trading labels and the plot's labels over it are not this check's business.
TEST(FrameLabels, TheInsetOverADrawingsTextIsAnOverlap) {
    FrameLabels labels;
    labels.Add(Kind::Drawing, {420, 300, 90, 12}, "0,62  (6801.25)");
    labels.Add(Kind::Header, {400, 290, 100, 14}, "ES M5");
    labels.Add(Kind::Trading, {380, 305, 150, 22}, "TP", 0);
    labels.Add(Kind::Plot, {470, 306, 30, 5}, "POC");
    labels.Add(Kind::Hint, {300, 2, 280, 20}, "Perfil de volumen: marca el final  ·  Esc cancela");
    EXPECT_TRUE(labels.Overlaps().empty());
    labels.Add(Kind::Inset, {380, 290, 300, 200}, "LTF");
    ASSERT_EQ(labels.Overlaps().size(), 4u);
    EXPECT_EQ(labels.Describe(labels.Overlaps()[0]), "rótulo de dibujo «0,62  (6801.25)» / ventana de temporalidad inferior «LTF»");
    // The hint of the range being marked never shares its place.
    labels.Add(Kind::Plot, {310, 8, 30, 10}, "VAH");
    EXPECT_EQ(labels.Describe(labels.Overlaps().back()), "indicación «Perfil de volumen: marca el final  ·  Esc cancela» / rótulo del gráfico «VAH»");
}

// Trading labels must lie whole inside the plot: between its left edge and the price axis, and
// between its top and the panels under it. Other texts are not this check's business.
TEST(FrameLabels, TradingLabelsCutByAnEdgeOfThePlotAreFaults) {
    FrameLabels labels;
    labels.Add(Kind::Trading, {-40, 90, 300, 22}, "Sell stop 1 @ 6885.75  Riesgo -$10 (-8 ticks)", 0);
    labels.Add(Kind::Trading, {-60, 90, 30, 22}, "BE", 0);
    labels.Add(Kind::Trading, {400, -8, 100, 22}, "TP", 1);    // over the plot's top
    labels.Add(Kind::Trading, {480, 200, 40, 22}, "SL", 2);    // past the price axis
    labels.Add(Kind::Trading, {300, 389, 150, 22}, "Posición", 3);  // cut by the panel under the plot
    labels.Add(Kind::Trading, {100, 378, 150, 22}, "BUY LMT 1", 4);  // whole, at the bottom
    labels.Add(Kind::Plot, {-10, 300, 40, 10}, "POC");
    EXPECT_TRUE(labels.Cut().empty());  // no plot yet
    labels.SetPlot({0, 0, 500, 400});
    EXPECT_EQ(labels.Cut(), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    const std::vector<std::string> faults = labels.Faults();
    ASSERT_EQ(faults.size(), 5u);
    EXPECT_EQ(faults[0],
              "línea de operativa «Sell stop 1 @ 6885.75  Riesgo -$10 (-8 ticks)» cortada por el borde del gráfico");
}

}  // namespace frame_labels_test
