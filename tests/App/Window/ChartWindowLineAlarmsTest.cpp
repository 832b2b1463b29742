/*
 * Feeds hand-built chart snapshots to a chart window's line alarm check and looks at what comes
 * out: the notice label, the alert log and the mark on the drawing. The calls build on one
 * another, because the window remembers earlier checks and a fired line stays marked. The sound
 * goes to a file in a temporary folder, so no audio hardware is needed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QLabel>

#include "App/Alerts/SoundPlayer.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Window/ChartWindow.h"
#include "Core/Alerts/AlertLog.h"
#include "Support/RenderFixture.h"
#include "Support/TempFolder.h"

namespace chart_window_line_alarms_test {

using vc::app::ChartWindow;
using vc::app::alerts::SoundPlayer;
using vc::core::drawings::Drawing;
using vc::core::drawings::DrawingKind;
using vc::core::drawings::MakeDrawing;
using vc::core::drawings::MakePoints;

namespace {

constexpr double T0 = 1741962900;

// Ten M5 candles of ES whose newest closes at the price.
vc::core::chart::ChartSnapshot ClosingAt(double close) {
    std::vector<vc::core::market::FrozenCandle> candles;
    // The high rises with the close, so a close of 6804.5 still lies inside its candle; below 6801
    // the high stays at 6801.
    for (int i = 0; i < 10; ++i)
        candles.push_back(vc::test::MakeCandle(T0 + 300 * i, 6800, std::max(6801.0, close), 6799, i == 9 ? close : 6800, {}));
    return vc::test::SnapshotOf(vc::core::market::Instruments::Get("ES"), vc::core::market::Timeframes::M5,
                                vc::test::ListOf(std::move(candles)));
}

TEST(ChartWindowLineAlarmsTest, ALineFiresOnceWhenThePriceComesWithinTheDistanceAndIsMarkedFired) {
    vc::test::TempFolder folder;
    SoundPlayer::UseDevice("file:'" + (folder.Path() / "out.raw").string() + "',raw");
    // Declared before the window, which gets a pointer to it, so it is destroyed after the window.
    vc::core::alerts::AlertLog log;
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.SimulationSeed = 7;
    inputs.Alerts = &log;
    ChartWindow window(std::move(inputs));
    Drawing line;
    line.Kind = DrawingKind::HorizontalLine;
    line.Points = MakePoints({{T0, 6805}});
    line.Alarm = true;
    window.MainChart()->SetDrawings({MakeDrawing(line)});

    window.CheckLineAlarms(ClosingAt(6804.5));  // first sight: silent even within the distance
    // 20 ticks of 0.25 below the line at 6805, so the next check is a fresh approach.
    window.CheckLineAlarms(ClosingAt(6800));
    EXPECT_TRUE(log.Entries().empty());
    window.CheckLineAlarms(ClosingAt(6804.5));  // exactly 2 ticks away
    EXPECT_EQ(window.findChild<QLabel*>("notice")->text().toStdString(),
              "Alarma: El precio (6804.50) está a 2 ticks de línea horizontal");
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].Message, "Línea horizontal a 6804.50 (±2 ticks)");
    // Read back from the chart, as the local `line` is not what gets marked.
    ASSERT_EQ(window.MainChart()->Drawings().size(), 1u);
    EXPECT_TRUE(window.MainChart()->Drawings()[0]->AlarmFired);

    // Leaves and comes back, so only the fired mark can keep the second approach silent.
    window.CheckLineAlarms(ClosingAt(6800));
    window.CheckLineAlarms(ClosingAt(6805));  // fired: silent until re-armed
    EXPECT_EQ(log.Entries().size(), 1u);
    // Playback must end before the device changes and the folder holding its output goes.
    EXPECT_TRUE(SoundPlayer::WaitUntilPlayed(std::chrono::seconds(10)));
    SoundPlayer::UseDevice(std::string(SoundPlayer::DefaultDevice));
}

}  // namespace

}  // namespace chart_window_line_alarms_test
