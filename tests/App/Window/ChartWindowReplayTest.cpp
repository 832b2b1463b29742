// A chart window replaying tick tapes: entering replay, the replay bar in the window, the replay
// clock, played ticks as quotes of the panels' replay accounts, rewinds (strategies first) and
// timeframe changes.

#include <gtest/gtest.h>

#include <QComboBox>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QMenu>
#include <QVBoxLayout>

#include <boost/asio/io_context.hpp>

#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Window/ChartWindow.h"
#include "App/Window/TickerBox.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Feeds/ReplayFeedDriver.h"
#include "App/Replay/ReplayBar.h"
#include "App/Trading/TradingPanel.h"
#include "App/AutoStrategies/ChartStrategies.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/AutoStrategies/AutoStrategySettings.h"
#include "Core/Brokers/Sim/SimulatedTradingSession.h"
#include "Core/Strategies/ChartStrategyList.h"
#include "Core/Strategies/StrongObStrategyManager.h"
#include "Core/Market/Tick.h"
#include "Core/Market/Timeframes.h"
#include "Core/Replay/TickTape.h"
#include "Core/Replay/TickTapeWriter.h"
#include "Support/PumpUiAndIo.h"
#include "Support/TempFolder.h"
#include "Support/UiThreadWrites.h"

namespace chart_window_replay_test {

using namespace std::chrono;
using vc::app::ChartWindow;
using vc::core::brokers::SimulatedTradingSession;
using vc::core::market::Tick;
using vc::core::market::Timeframes;

// The tape's trades and every time made by At fall on this one day, so a replay position always
// compares directly with the trades.
constexpr sys_days TapeDay = sys_days(year{2025} / January / 15);

// One trade a second from 14:00 to 16:00 UTC; the price climbs a tick a trade from 5000.
std::vector<Tick> TapeTicks() {
    // The last trade is i = 7199, at 15:59:59 and 6799.75, so a replay that ends at 16:00 covers
    // the tape to its end. Each second has its own price, so a quote tells exactly which trade was
    // played last: 15:00:00 is i = 3600, at 5900.
    std::vector<Tick> ticks;
    // Ticks carry their time as seconds since the epoch in a double; 14 * 3600 moves midnight to
    // 14:00.
    const double start = static_cast<double>(duration_cast<seconds>(TapeDay.time_since_epoch()).count()) + 14 * 3600;
    for (int i = 0; i < 7200; ++i) ticks.push_back(Tick{start + i, 5000 + i * 0.25, 1});
    return ticks;
}

// Plain arithmetic from the tape day's midnight, with no time zone conversion, in the milliseconds
// ReplayTime counts in.
ChartWindow::ReplayTime At(int hour, int minute, int second = 0) {
    return time_point_cast<milliseconds>(TapeDay) + hours(hour) + minutes(minute) + seconds(second);
}

// Each test gets its own tape folder, io context and window. The window starts outside replay; a
// test that needs one calls Start itself.
class ChartWindowReplayTest : public ::testing::Test {
protected:
    ChartWindowReplayTest() : connection_(std::nullopt, {hours(1), hours(1), seconds(2)}) {
        // A local of the constructor, so it stays in force past the tape's writing, until the
        // window is built and pumped.
        const vc::test::FixtureWrites fixture;  // the test's own files
        vc::core::replay::TickTapeWriter::Write(tapes_.Path(), "ES", year_month_day(TapeDay), TapeTicks(), 0.25);
        ChartWindow::Inputs inputs;
        inputs.Symbol = "ES";
        inputs.Ibkr = &connection_;
        // The panels' work is queued on io_, which runs when a test pumps it, so the results of an
        // action show up after Pump.
        inputs.TradingPanelSetup = [this](vc::app::trading::TradingPanelInputs& in) { in.Ui = io_.get_executor(); };
        // Records the parent it is given instead of opening a launcher, so a test can count the
        // requests and see who made them.
        inputs.OpenReplayLauncher = [this](QWidget* parent) { launcherParents_.push_back(parent); };
        inputs.Alerts = &alerts_;
        inputs.IndicatorsFile = tapes_ / "indicators.json";
        window_ = std::make_unique<ChartWindow>(inputs);
        Pump();
    }
    // Closes and destroys the window while the log, the io context and the connection it was given
    // by pointer or executor still exist.
    ~ChartWindowReplayTest() override {
        window_->CloseConfirmed();
        window_.reset();
    }
    void Pump() { vc::test::PumpUiAndIo(io_); }
    void Start() {
        // The tape begins an hour before the replay does, so 3600 trades lie behind the starting
        // position.
        window_->StartReplay(vc::core::replay::TickTape(tapes_.Path(), "ES"), At(15, 0), At(16, 0));
        Pump();
    }
    // The replay sessions of every panel (main panel first), null where none is open.
    std::vector<std::shared_ptr<SimulatedTradingSession>> Sessions() const {
        // Keeps the order of AllTradingPanels, so two calls can be compared index by index. The
        // cast gives null both for a panel without a session and for a session of another type.
        std::vector<std::shared_ptr<SimulatedTradingSession>> sessions;
        for (auto* panel : window_->AllTradingPanels())
            sessions.push_back(std::dynamic_pointer_cast<SimulatedTradingSession>(panel->Model().Session()));
        return sessions;
    }

    vc::test::TempFolder tapes_;
    vc::core::alerts::AlertLog alerts_;
    boost::asio::io_context io_;
    vc::app::connections::IbkrConnection connection_;
    std::vector<QWidget*> launcherParents_;
    // Declared last because it refers to the members above; they must be built before it and
    // outlive it.
    std::unique_ptr<ChartWindow> window_;
};

TEST_F(ChartWindowReplayTest, EnteringReplayDocksTheBarUnderTheMenuAndPutsEveryPanelOnAReplayAccount) {
    EXPECT_FALSE(window_->IsReplay());
    EXPECT_EQ(window_->windowTitle(), "VeltranoCharts · ES · Simulado");
    Start();
    ASSERT_TRUE(window_->IsReplay());
    EXPECT_EQ(window_->windowTitle(), "VeltranoCharts · ES · Replay");
    EXPECT_EQ(window_->FeedStatus(), "● Replay ES");
    // The strategies run on the replay's clock, at their replay pace.
    EXPECT_TRUE(window_->IsReplayDriven());
    // The bar's place is checked by layout index: menu row, symbol row, replay bar. The symbol box
    // sits two parents below the widget that the layout holds, hence the double parentWidget.
    auto* root = static_cast<QVBoxLayout*>(window_->layout());
    EXPECT_EQ(root->indexOf(window_->ReplayControls()),
              root->indexOf(window_->SymbolBox()->parentWidget()->parentWidget()) + 1) << "under the symbol row";
    EXPECT_EQ(root->indexOf(window_->ReplayControls()), root->indexOf(window_->MenuRow()) + 2);
    EXPECT_FALSE(window_->SymbolBox()->isEnabled());
    EXPECT_FALSE(window_->Ticker()->isEnabled());
    EXPECT_EQ(window_->ReplayControls()->PlayButton()->text(), "Reproducir");
    EXPECT_EQ(window_->ReplayAwareNow(), At(15, 0));
    const auto panels = window_->AllTradingPanels();
    ASSERT_EQ(panels.size(), 3u);  // the main chart and both side panes
    for (const auto& session : Sessions()) {
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->Account(), "Replay");
    }
    // The instrument and the source stay those of the tapes.
    window_->ChangeInstrument("NQ");
    // Neither call may take effect during a replay; the symbol and title checked next must be
    // unchanged.
    window_->SwitchSource(vc::app::feeds::ChartSource::Ibkr);
    EXPECT_EQ(window_->Instrument().Symbol, "ES");
    EXPECT_EQ(window_->windowTitle(), "VeltranoCharts · ES · Replay");
}

TEST_F(ChartWindowReplayTest, PlayedTradesAreTheQuotesOfEveryPanelsReplayAccount) {
    Start();
    // One M1 step plays from 15:00 to 15:01 including the trade at 15:01:00 itself, as the
    // expected price below requires.
    window_->ReplayDriver()->StepCandle(Timeframes::M1);
    EXPECT_EQ(window_->ReplayAwareNow(), At(15, 1));
    // The candles' countdowns run on the replay's clock too.
    const double position = static_cast<double>(duration_cast<seconds>(At(15, 1).time_since_epoch()).count());
    // Whole seconds are exact in a double, so plain equality is enough.
    for (auto* chart : window_->AllCharts()) EXPECT_EQ(chart->Renderer().Now(), position);
    // 3660 trades after the first, at a quarter point each: 5000 + 915 = 5915, expected on both
    // sides of the quote.
    const double last = 5000 + (3600 + 60) * 0.25;  // the trade at 15:01:00
    for (const auto& session : Sessions()) {
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->LastQuote().first, last);
        EXPECT_EQ(session->LastQuote().second, last);
    }
}

TEST_F(ChartWindowReplayTest, EachRewindResetsTheStrategiesInOrderThenGoesBackToTheFirstStartWithFreshAccounts) {
    Start();
    vc::core::autostrategies::AutoStrategySettings ranges;
    ranges.Strategy = std::string(vc::core::autostrategies::AutoStrategySettings::RangesKey);
    // One strategy on the main chart and one on a side pane, of different kinds, so their stop
    // messages can be told apart. Both references are used across the timeframe change and the
    // rewinds.
    auto& main = window_->Strategies(0)->List().Add({});
    auto& side = window_->Strategies(2)->List().Add(ranges);
    auto* driver = window_->ReplayDriver();
    driver->StepCandle(Timeframes::M1);
    driver->StepCandle(Timeframes::M1);
    // A timeframe change goes on from the position; a rewind still returns to the first start.
    window_->ChangeTimeframe(Timeframes::M1);
    Pump();
    EXPECT_EQ(window_->ReplayAwareNow(), At(15, 2));
    // The second round rewinds from the start itself and must again stop the strategies and
    // replace the accounts.
    for (int rewind = 0; rewind < 2; ++rewind) {
        main.Play();
        side.Play();
        // Leaves only this round's messages to compare.
        alerts_.Clear();
        // Holding the old sessions keeps them alive, so a new one cannot reuse an old address and
        // a differing pointer proves a fresh account.
        const auto before = Sessions();
        window_->ReplayControls()->StopButton()->click();
        Pump();
        EXPECT_FALSE(main.IsRunning() || side.IsRunning()) << rewind;
        std::vector<std::string> stops;
        // The log is read newest first; inserting at the front restores the order in which the
        // strategies stopped, main chart first.
        for (const auto& entry : alerts_.Entries()) stops.insert(stops.begin(), entry.Message);
        EXPECT_EQ(stops, (std::vector<std::string>{"Estrategia Strong OB parada: el replay vuelve al inicio",
                                                    "Estrategia Rangos y rupturas parada: el replay vuelve al inicio"}))
            << rewind;
        EXPECT_EQ(window_->ReplayAwareNow(), At(15, 0)) << rewind;
        const auto after = Sessions();
        for (std::size_t i = 0; i < after.size(); ++i) {
            ASSERT_NE(after[i], nullptr);
            EXPECT_NE(after[i], before[i]) << rewind;
            EXPECT_EQ(after[i]->Account(), "Replay");
        }
    }
}

// The heads-up display's session warning reads the replay's clock, as the bar timer does: paused
// at 15:00 the window shows no warning row, stepped to 15:27 it warns of the 15:30 open (local
// times), whatever the computer's clock says.
TEST_F(ChartWindowReplayTest, TheHeadsUpDisplayWarnsOfASessionOpenByTheReplaysClock) {
    window_->resize(1280, 800);
    window_->show();
    Start();
    auto* driver = window_->ReplayDriver();
    // Flushes the engine, then waits for at least two more painted frames, since the first could
    // have begun before the flushed state arrived.
    const auto hudAfterPublish = [&] {
        window_->MainEngine().FlushAsync().get();
        const auto painted = window_->MainChart()->FramesPainted();
        EXPECT_TRUE(vc::test::PumpUiAndIoUntil(io_, [&] { return window_->MainChart()->FramesPainted() > painted + 1; }));
        std::vector<std::string> texts;
        for (const auto& text : window_->MainChart()->Renderer().LastHudTexts()) texts.push_back(text.Text);
        return texts;
    };
    const std::string warning = "Apertura < 5 min";
    const auto early = hudAfterPublish();
    // Without this, a display that had drawn nothing would pass the no-warning check.
    EXPECT_FALSE(early.empty()) << "the display is on screen";
    EXPECT_EQ(std::count(early.begin(), early.end(), warning), 0);
    // Five steps of 5 minutes and two of 1 make 27, so the clock reads 15:27, 3 minutes before the
    // open and inside the warning's 5.
    for (int step = 0; step < 5; ++step) driver->StepCandle(Timeframes::M5);
    for (int step = 0; step < 2; ++step) driver->StepCandle(Timeframes::M1);
    ASSERT_EQ(window_->ReplayAwareNow(), At(15, 27));
    const auto late = hudAfterPublish();
    EXPECT_EQ(std::count(late.begin(), late.end(), warning), 1);
}

TEST_F(ChartWindowReplayTest, WithoutAReplayRewindDoesNothingAndTheClockIsTheCurrentTime) {
    const auto sessions = Sessions();
    window_->RewindReplay();
    Pump();
    EXPECT_FALSE(window_->IsReplay());
    // Compares pointers: every panel must keep the very session it had, or still have none.
    EXPECT_EQ(Sessions(), sessions);
    const auto now = window_->ReplayAwareNow();
    EXPECT_LT(abs(duration_cast<seconds>(now - system_clock::now())), seconds(5));
    // The renderer's clock is in seconds as a double; the 5 second tolerance absorbs the time
    // between the two readings.
    const double wall = duration<double>(system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(window_->MainChart()->Renderer().Now(), wall, 5);
}

TEST_F(ChartWindowReplayTest, TheViewMenuOpensTheReplayLauncherOverTheWindow) {
    window_->RebuildViewMenu();
    QAction* entry = nullptr;
    for (QAction* action : window_->ViewMenu()->actions())
        if (action->text() == "Replay en el gráfico…") entry = action;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    // Exactly one request, with this window as the parent.
    EXPECT_EQ(launcherParents_, std::vector<QWidget*>{window_.get()});
}

}  // namespace chart_window_replay_test
