/*
 * Drives a real chart control in a host widget to check how macro events reach the frame, the
 * painted labels and the tooltip. The fixture fills an engine with simulated candles, takes event
 * times from those candles, and attaches both to the control. One test examines the prepared
 * frame's list of lines without relying on painting. The other moves the mouse, waits for the
 * label to be painted, points at the place the renderer reports, and follows the tooltip as it
 * appears and goes away.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <QCoreApplication>
#include <QTest>
#include <QToolTip>

#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/FootprintDrawOperation.h"
#include "App/Chart/FootprintRenderer.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Common/TimeZones.h"
#include "Core/Macro/MacroEventLines.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Rendering/FrameLabels.h"
#include "Core/Rendering/TradeMarks.h"
#include "Support/RunUntil.h"

namespace vc::test::macro_events_control {
namespace {

using namespace std::chrono;
using app::chart::FootprintChartControl;
using core::chart::ChartEngine;
using core::macro::MacroEvent;
using core::macro::MacroEventLines;
using core::market::Instruments;
using core::market::Timeframes;
using vc::test::RunUntil;

// A fixed time on a whole minute instead of the clock, so the candles don't depend on when the
// test runs.
constexpr double Now = 1704189600.0;

// A chart of 60 one-minute candles on screen with three macro events: two in view (the 4th-last
// and the 2nd-last candle) and one a day before.
class MacroEventsControlTest : public ::testing::Test {
protected:
    // The order matters: the ticks are posted, the flush is waited for, and only then are there
    // candles whose open times can date the events. The control gets its engine and events before
    // the host is shown.
    MacroEventsControlTest() {
        engine_ = std::make_shared<ChartEngine>(Instruments::Get("ES"), Timeframes::M1, 0);
        core::chart::SimulatedTickSource source(Instruments::Get("ES"), 5);
        engine_->PostTicks(std::make_shared<const std::vector<core::market::Tick>>(
            source.InitialTicks(Timeframes::M1, 60, Now, 30)));
        // Blocks until the engine has worked through the posted ticks; the snapshot stays in a
        // local because candles refers into it.
        const auto snapshot = engine_->FlushAsync().get();
        const auto& candles = snapshot->Candles;
        const int count = candles.Count();
        events_ = std::make_shared<const std::vector<MacroEvent>>(std::vector<MacroEvent>{
            {"Retail Sales m/m", "USD", candles[0].OpenTime() - 86400, "High", "", ""},
            {"Non-Farm Employment Change", "USD", candles[count - 4].OpenTime(), "High", "185K", "175K"},
            {"Final Services PMI", "EUR", candles[count - 2].OpenTime(), "Medium", "", "53.3"}});
        host_.resize(900, 600);
        // The host is the parent and deletes the control, so the fixture must not delete it.
        chart_ = new FootprintChartControl(&host_);
        chart_->setGeometry(host_.rect());
        chart_->Attach(engine_);
        chart_->SetMacroEvents(events_);
        host_.show();
        // Lets Qt deliver the pending show, resize and paint events before a test starts.
        QCoreApplication::processEvents();
    }
    // Disposes the engine while the control is still alive. The members then go in reverse order,
    // the host with its control before the fixture's hold on the engine.
    ~MacroEventsControlTest() override { engine_->Dispose(); }

    // Qt shows and hides tooltips through its event loop and timers, so this keeps processing
    // events for up to two seconds. The result is read afresh at the end, which makes a timeout
    // return false.
    static bool TooltipBecomes(bool visible) {
        const auto until = steady_clock::now() + seconds(2);
        while (QToolTip::isVisible() != visible && steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(milliseconds(2));
        }
        return QToolTip::isVisible() == visible;
    }

    std::shared_ptr<ChartEngine> engine_;
    FootprintChartControl::MacroEventList events_;
    QWidget host_;
    FootprintChartControl* chart_;
};

TEST_F(MacroEventsControlTest, TheFrameCarriesTheLinesOfTheEventsInView) {
    const auto frame = chart_->PrepareFrame();
    ASSERT_TRUE(frame && frame->MacroEvents);
    const auto& lines = *frame->MacroEvents;
    // Three events went in; the one a day before the first candle gets no line.
    ASSERT_EQ(lines.size(), 2u);
    const auto zone = core::common::TimeZone::Local();
    EXPECT_EQ(lines[0].Event, (*events_)[1]);
    EXPECT_EQ(lines[0].Label, MacroEventLines::LabelOf((*events_)[1], zone));
    EXPECT_EQ(lines[1].Event, (*events_)[2]);
    EXPECT_GT(lines[1].X, lines[0].X);
    EXPECT_LT(lines[1].X, chart_->LastLayout()->AxisLeft);
    // An unchanged chart hands the same list, so the frame equals the last one.
    const auto again = chart_->PrepareFrame();
    // Compares the lists themselves, not their contents: a new list with equal lines would fail
    // here.
    EXPECT_EQ(again->MacroEvents, frame->MacroEvents);
    EXPECT_TRUE(again->Equals(*frame));

    chart_->SetShowMacroEvents(false);
    EXPECT_FALSE(chart_->PrepareFrame()->MacroEvents);
    chart_->SetShowMacroEvents(true);
    // An empty list of events must leave the frame with no list at all, the same as switching the
    // events off.
    chart_->SetMacroEvents(std::make_shared<const std::vector<MacroEvent>>());
    EXPECT_FALSE(chart_->PrepareFrame()->MacroEvents);
}

// The label is pointed at where the chart draws it: with the pointer over the chart the candle's
// header holds the top row, so the label sits in the row under it.
TEST_F(MacroEventsControlTest, PointingAtALabelShowsTheEventsTooltip) {
    // Prepares a frame first, since the lines shown are read right after it.
    chart_->PrepareFrame();
    const auto lines = chart_->MacroLinesShown();
    ASSERT_TRUE(lines && lines->size() == 2u);
    const double x = (*lines)[0].X + 3;
    QTest::mouseMove(chart_, QPoint(static_cast<int>(x), 300));  // a move to where the pointer already is sends nothing
    const std::string text = MacroEventLines::LabelOf((*events_)[1], core::common::TimeZone::Local());
    // Gives the label's place only once the header is among the labels too. Before that the label
    // may still be in the top row, and pointing there would miss it after it has moved down.
    const auto drawn = [&]() -> std::optional<core::rendering::ScreenRect> {
        const auto labels = chart_->Renderer().LastLabels();
        bool header = false;
        std::optional<core::rendering::ScreenRect> rect;
        for (const auto& l : labels.All()) {
            header = header || l.What == core::rendering::FrameLabels::Kind::Header;
            if (l.What == core::rendering::FrameLabels::Kind::Plot && l.Text == text) rect = l.Rect;
        }
        return header ? rect : std::nullopt;
    };
    // The move alone doesn't repaint at once, so the test waits, for ten seconds at most, for a
    // frame that has both header and label.
    ASSERT_TRUE(RunUntil([&] { return drawn().has_value(); }, seconds(10)));
    const auto rect = *drawn();
    const QPoint label(static_cast<int>(x), static_cast<int>(rect.Y + rect.Height / 2));
    QTest::mouseMove(chart_, label);
    const std::string expected = MacroEventLines::TooltipOf((*events_)[1], core::common::TimeZone::Local());
    // The control's own text is set by the move itself and can be checked directly; the popup on
    // screen needs the event loop, hence the wait below.
    EXPECT_EQ(chart_->Tooltip(), expected);
    EXPECT_NE(expected.find("Previsión: 185K · Anterior: 175K"), std::string::npos);
    ASSERT_TRUE(TooltipBecomes(true));
    EXPECT_EQ(QToolTip::text().toStdString(), expected);

    // Below the label band, and with the events switched off, there is no tooltip.
    QTest::mouseMove(chart_, QPoint(label.x(), static_cast<int>(rect.Bottom()) + 40));
    EXPECT_EQ(chart_->Tooltip(), "");
    EXPECT_TRUE(TooltipBecomes(false));
    chart_->SetShowMacroEvents(false);
    // The pointer was moved off the label above, so this is a real move and the empty text comes
    // from the switch, not from a move that was never sent.
    QTest::mouseMove(chart_, label);
    EXPECT_EQ(chart_->Tooltip(), "");
}

}  // namespace
}  // namespace vc::test::macro_events_control
