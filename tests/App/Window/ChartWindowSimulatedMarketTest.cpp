// On simulated data the window's market is kept across view actions (a side pane's timeframe chip,
// a chart's "Recargar velas", the main timeframe): they never move the price the simulated accounts
// trade at, nor change a candle a chart already showed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

#include <boost/asio/io_context.hpp>

#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/LoadingShield.h"
#include "App/Chart/LowerTimeframeWindow.h"
#include "App/Chart/SidePane.h"
#include "App/Chart/TimeframeChips.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Trading/TradingPanel.h"
#include "App/Window/ChartWindow.h"
#include "Core/Brokers/ExecutionReport.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Journal/TradeJournal.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/PriceMath.h"
#include "Core/Settings/PreferencesStore.h"
#include "Support/CandleFace.h"
#include "Support/Pictures.h"
#include "Support/PumpUiAndIo.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"
#include "Support/UiThreadWrites.h"

namespace chart_window_simulated_market_test {

using namespace std::chrono;
using vc::app::ChartWindow;
using vc::core::brokers::Side;
using vc::core::chart::ChartEngine;
using vc::core::market::PriceMath;

// The widest move, in ticks, of one chart's quote and last price from one published snapshot to
// the next that has them (a reset's empty snapshots are passed over, so a rebuild is measured from
// the price before it to the price after it).
class SimulatedMarketQuoteWatch {
public:
    SimulatedMarketQuoteWatch(ChartEngine& engine, double tickSize) : tickSize_(tickSize) {
        connection_ = engine.Published.connect([this](const ChartEngine::SnapshotPtr& snapshot) {
            std::lock_guard lock(mutex_);
            Note(snapshot->Bid, bid_);
            Note(snapshot->LastPrice, last_);
        });
    }
    int WidestMove() const {
        std::lock_guard lock(mutex_);
        return widest_;
    }

private:
    void Note(std::optional<double> price, std::optional<std::int32_t>& previous) {
        if (!price) return;
        const std::int32_t ticks = PriceMath::PriceToTicks(*price, tickSize_);
        if (previous) widest_ = std::max(widest_, std::abs(ticks - *previous));
        previous = ticks;
    }

    const double tickSize_;
    mutable std::mutex mutex_;
    std::optional<std::int32_t> bid_;
    std::optional<std::int32_t> last_;
    int widest_ = 0;
    boost::signals2::scoped_connection connection_;
};

// Every snapshot the watched charts publish, held against what any of them showed before: a closed
// candle of an instrument, timeframe and open time keeps its face whichever chart shows it; a
// chart's candle count, within one instrument and timeframe, never falls, nor jumps by more than
// the one new candle of a trade (a history that came in pieces), nor starts below what the chart
// showed of them before; and a chart that showed candles never goes blank.
class ShownCandlesWatch {
public:
    void Watch(ChartEngine& engine, std::string name) {
        auto chart = std::make_unique<Chart>();
        chart->Name = std::move(name);
        Chart* state = chart.get();
        charts_.push_back(std::move(chart));
        connections_.emplace_back(engine.Published.connect(
            [this, state](const ChartEngine::SnapshotPtr& snapshot) { Note(*state, snapshot); }));
    }
    std::vector<std::string> Faults() const {
        std::lock_guard lock(mutex_);
        return faults_;
    }
    // Closed candles held against the face they were first shown with.
    int Compared() const {
        std::lock_guard lock(mutex_);
        return compared_;
    }
    // Snapshots with candles a chart published so far.
    int Published(int chart) const {
        std::lock_guard lock(mutex_);
        return charts_[static_cast<std::size_t>(chart)]->Published;
    }

private:
    struct Chart {
        std::string Name;
        ChartEngine::SnapshotPtr Last;  // the last with candles
        std::map<std::string, int> Shown;  // the most candles shown of each instrument and timeframe
        int Published = 0;
    };

    void Fault(const Chart& chart, const std::string& what) {
        if (faults_.size() < 20) faults_.push_back(chart.Name + ": " + what);
    }

    void Note(Chart& chart, const ChartEngine::SnapshotPtr& snapshot) {
        std::lock_guard lock(mutex_);
        const std::string timeframe = snapshot->Instrument.Symbol + " " + std::string(snapshot->Timeframe.Code);
        const int count = snapshot->Candles.Count();
        if (count == 0) {
            if (chart.Last) Fault(chart, "en blanco en " + timeframe);
            return;
        }
        ++chart.Published;
        int from = 0;
        if (chart.Last && chart.Last->Timeframe.Code == snapshot->Timeframe.Code &&
            chart.Last->Instrument.Symbol == snapshot->Instrument.Symbol) {
            const int before = chart.Last->Candles.Count();
            if (count < before) Fault(chart, timeframe + ": " + std::to_string(count) + " velas tras " + std::to_string(before));
            if (count > before + 1)
                Fault(chart, timeframe + ": de " + std::to_string(before) + " a " + std::to_string(count) + " velas de golpe");
            // The closed candles of the same shared array were held already.
            if (&snapshot->Candles[0] == &chart.Last->Candles[0]) from = std::max(0, before - 1);
        } else if (const auto shown = chart.Shown.find(timeframe); shown != chart.Shown.end() && count < shown->second) {
            Fault(chart, timeframe + " vuelve con " + std::to_string(count) + " velas; mostró " + std::to_string(shown->second));
        }
        chart.Shown[timeframe] = std::max(chart.Shown[timeframe], count);
        chart.Last = snapshot;
        for (int i = from; i + 1 < count; ++i) {
            const vc::test::CandleFace face = vc::test::Face(snapshot->Candles[i]);
            const auto [it, added] = faces_.emplace(std::pair(timeframe, face.OpenTime), face);
            if (added) continue;
            ++compared_;
            if (it->second == face) continue;
            std::ostringstream text;
            text << timeframe << ": la vela " << face << " era " << it->second;
            Fault(chart, text.str());
        }
    }

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Chart>> charts_;
    std::map<std::pair<std::string, double>, vc::test::CandleFace> faces_;
    std::vector<std::string> faults_;
    int compared_ = 0;
    std::vector<boost::signals2::scoped_connection> connections_;
};

QPushButton* SimulatedMarketChip(vc::app::chart::TimeframeChips* row, const QString& label) {
    for (QPushButton* chip : row->Chips())
        if (chip->text() == label) return chip;
    return nullptr;
}

void TriggerSimulatedMarketMenuEntry(vc::app::chart::FootprintChartControl* chart, const QString& text) {
    std::unique_ptr<QMenu> menu(chart->BuildContextMenu(10, 10));
    for (QAction* action : menu->actions())
        if (action->text() == text) return action->trigger();
    ADD_FAILURE() << "no entry " << text.toStdString();
}

// A long with its stop and target in the main panel and a short in the top pane's panel; every
// side pane's chip clicked, every chart reloaded, the main timeframe changed: no chart's quote or
// last price ever leaves the walk by more than a few ticks, and no order fills.
TEST(ChartWindowSimulatedMarketTest, ViewActionsNeverMoveThePriceTheSimulatedAccountsTradeAt) {
    const vc::test::ThemedApplication theme;
    vc::test::TempFolder folder;
    boost::asio::io_context io;
    vc::app::connections::IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    auto journal = std::make_shared<vc::core::journal::TradeJournal>(folder.Path() / "trades.json");
    // Declared before the window, which stops their engines and panels first.
    std::vector<std::unique_ptr<SimulatedMarketQuoteWatch>> watches;
    int fills = 0;
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    inputs.Journal = journal;
    inputs.SimulationSeed = 3;
    inputs.TradingPanelSetup = [&io](vc::app::trading::TradingPanelInputs& in) { in.Ui = io.get_executor(); };
    auto window = std::make_unique<ChartWindow>(inputs);
    window->resize(1280, 800);
    window->ToggleTradingPanel();
    window->show();
    const auto until = [&io](auto condition) { return vc::test::PumpUiAndIoUntil(io, condition); };
    const double tick = window->Instrument().TickSize;
    watches.push_back(std::make_unique<SimulatedMarketQuoteWatch>(window->MainEngine(), tick));
    for (int pane = 0; pane < 2; ++pane)
        watches.push_back(std::make_unique<SimulatedMarketQuoteWatch>(*window->Side(pane)->Engine(), tick));

    // A long in the main panel and a short in the top pane's panel, each with its stop and target
    // far beyond what the walk covers in the test's few seconds.
    vc::app::trading::TradingPanel* main = window->MainTradingPanel();
    vc::app::trading::TradingPanel* top = window->Side(0)->Trading();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(top, nullptr);
    for (auto* panel : {main, top})
        panel->Model().ExecutionReported.connect([&fills](const vc::core::brokers::ExecutionReport&) { ++fills; });
    const auto open = [&](vc::app::trading::TradingPanel* panel, const ChartEngine& engine, Side side) {
        auto& model = panel->Model();
        EXPECT_TRUE(until([&] {
            const auto quote = engine.Latest();
            return model.Session() && model.Session()->Armed() && !model.Busy() && quote->Bid && quote->Ask;
        }));
        panel->BracketBox()->setChecked(true);
        panel->StopBox()->setValue(200);
        panel->TargetBox()->setValue(400);
        model.SendMarket(side);
        EXPECT_TRUE(until([&] {
            const auto latest = model.Session()->Latest();
            return latest && latest->PositionQuantity != 0 && latest->Orders->size() == 2;
        }));
        return model.Session()->Latest();
    };
    const auto mainBefore = open(main, window->MainEngine(), Side::Buy);
    const auto topBefore = open(top, *window->Side(0)->Engine(), Side::Sell);
    ASSERT_TRUE(mainBefore && topBefore);
    ASSERT_EQ(fills, 2);

    // Each action covers the charts it rebuilds; the next one waits until they show again.
    const auto rebuilt = [&](const char* action) {
        SCOPED_TRACE(action);
        EXPECT_TRUE(until([&] {
            return window->MainShield()->isHidden() && window->Side(0)->Shield()->isHidden() &&
                   window->Side(1)->Shield()->isHidden();
        }));
    };
    const auto keep = [&](const char* when) {
        if (!std::getenv("VC_PICTURES_DIR")) return;
        const auto painted = window->MainChart()->FramesPainted();
        until([&] { return window->MainChart()->FramesPainted() > painted + 1; });
        vc::test::KeepPicture(window->grab().toImage(),
                              ("simulated-market-" + std::to_string(window->width()) + "-" + when + ".png").c_str());
    };
    keep("before");
    bool pictured = false;
    for (int pane = 0; pane < 2; ++pane) {
        std::vector<QString> labels;
        for (QPushButton* chip : window->Side(pane)->Chips()->Chips()) labels.push_back(chip->text());
        for (const QString& label : labels) {
            QPushButton* chip = SimulatedMarketChip(window->Side(pane)->Chips(), label);
            ASSERT_NE(chip, nullptr) << label.toStdString();
            const std::string shown(window->Side(pane)->Engine()->Latest()->Timeframe.Code);
            chip->click();
            rebuilt(label.toStdString().c_str());
            if (!pictured && window->Side(pane)->Engine()->Latest()->Timeframe.Code != shown) {
                keep("after-chip");
                pictured = true;
            }
        }
        TriggerSimulatedMarketMenuEntry(window->Side(pane)->Chart(), QStringLiteral("Recargar velas"));
        rebuilt("Recargar velas del panel");
    }
    TriggerSimulatedMarketMenuEntry(window->MainChart(), QStringLiteral("Recargar velas"));
    rebuilt("Recargar velas");
    window->resize(1920, 1080);
    keep("before");
    QPushButton* other = nullptr;
    for (QPushButton* chip : window->MainChips()->Chips())
        if (chip->text().toStdString() != window->Timeframe().Code) other = chip;
    ASSERT_NE(other, nullptr);
    other->click();
    rebuilt("temporalidad principal");
    keep("after-timeframe");
    // The panels take a quote every 250 ms: long enough for each to see the price after the last
    // rebuild.
    const auto settled = steady_clock::now() + milliseconds(300);
    until([&] { return steady_clock::now() >= settled; });

    for (std::size_t i = 0; i < watches.size(); ++i)
        EXPECT_LE(watches[i]->WidestMove(), 20) << "chart " << i;
    EXPECT_EQ(fills, 2);
    EXPECT_EQ(journal->Trades().size(), 0u);
    for (const auto& [panel, before] : {std::pair(main, mainBefore), std::pair(top, topBefore)}) {
        const auto after = panel->Model().Session()->Latest();
        EXPECT_EQ(after->PositionQuantity, before->PositionQuantity);
        ASSERT_EQ(after->Orders->size(), 2u);
        for (std::size_t o = 0; o < 2; ++o) EXPECT_EQ((*after->Orders)[o].OrderId, (*before->Orders)[o].OrderId);
    }
    window->CloseConfirmed();
    window.reset();
}

// The main chart, both side panes and the inset, watched while each pane's chips are clicked (and
// the first again), each chart reloaded and the main timeframe changed and changed back.
TEST(ChartWindowSimulatedMarketTest, ViewActionsNeverRewriteACandleAChartShowed) {
    const vc::test::ThemedApplication theme;
    vc::test::TempFolder folder;
    auto preferences = vc::core::settings::Preferences{};
    preferences.LowerTimeframeWindow = true;
    const vc::test::FixtureWrites fixture;  // the test's own files
    vc::core::settings::PreferencesStore(folder.Path() / "preferences.json").Save(preferences);
    // Declared before the window, which stops its engines first.
    ShownCandlesWatch watch;
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.PreferencesFile = folder.Path() / "preferences.json";
    inputs.SimulationSeed = 5;
    auto window = std::make_unique<ChartWindow>(inputs);
    ASSERT_TRUE(window->LowerTimeframe()->Engine());
    watch.Watch(window->MainEngine(), "principal");
    watch.Watch(*window->Side(0)->Engine(), "panel superior");
    watch.Watch(*window->Side(1)->Engine(), "panel inferior");
    watch.Watch(*window->LowerTimeframe()->Engine(), "recuadro");
    window->resize(1920, 1080);
    window->show();
    const std::vector<ChartEngine*> engines{&window->MainEngine(), window->Side(0)->Engine().get(),
                                            window->Side(1)->Engine().get(), window->LowerTimeframe()->Engine().get()};
    // Every chart on candles of its timeframe, seen by the watch a few times since the action.
    const auto settled = [&](const char* action) {
        SCOPED_TRACE(action);
        std::vector<int> seen;
        for (int c = 0; c < 4; ++c) seen.push_back(watch.Published(c));
        EXPECT_TRUE(vc::test::RunUntil([&] {
            for (int c = 0; c < 4; ++c)
                if (watch.Published(c) < seen[static_cast<std::size_t>(c)] + 3 || engines[static_cast<std::size_t>(c)]->Latest()->Candles.Count() == 0)
                    return false;
            return true;
        }));
    };
    settled("inicio");
    for (int pane = 0; pane < 2; ++pane) {
        std::vector<QString> labels;
        for (QPushButton* chip : window->Side(pane)->Chips()->Chips()) labels.push_back(chip->text());
        labels.push_back(labels.front());
        for (const QString& label : labels) {
            QPushButton* chip = SimulatedMarketChip(window->Side(pane)->Chips(), label);
            ASSERT_NE(chip, nullptr) << label.toStdString();
            chip->click();
            settled(label.toStdString().c_str());
        }
        TriggerSimulatedMarketMenuEntry(window->Side(pane)->Chart(), QStringLiteral("Recargar velas"));
        settled("Recargar velas del panel");
    }
    TriggerSimulatedMarketMenuEntry(window->MainChart(), QStringLiteral("Recargar velas"));
    settled("Recargar velas");
    const QString first = QString::fromUtf8(window->Timeframe().Code.data(), static_cast<int>(window->Timeframe().Code.size()));
    for (const QString& label : {QString(), first}) {
        QPushButton* other = nullptr;
        for (QPushButton* chip : window->MainChips()->Chips())
            if (label.isEmpty() ? chip->text() != first : chip->text() == label) other = chip;
        ASSERT_NE(other, nullptr);
        other->click();
        settled("temporalidad principal");
    }

    EXPECT_EQ(watch.Faults(), std::vector<std::string>{});
    EXPECT_GT(watch.Compared(), 5000) << "few candles shown again";
    window->CloseConfirmed();
    window.reset();
}

// Another instrument starts a new market, and so does the first one again: each chart goes from
// the old instrument's candles to the new one's whole history in one step, under the cover of a
// new market.
TEST(ChartWindowSimulatedMarketTest, AnotherInstrumentStartsANewMarket) {
    const vc::test::ThemedApplication theme;
    // Declared before the window, which stops its engines first; each holds one change.
    ShownCandlesWatch toNq, toEs;
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.SimulationSeed = 5;
    auto window = std::make_unique<ChartWindow>(inputs);
    const std::vector<ChartEngine*> engines{&window->MainEngine(), window->Side(0)->Engine().get(),
                                            window->Side(1)->Engine().get()};
    const auto watch = [&](ShownCandlesWatch& w) {
        for (std::size_t c = 0; c < engines.size(); ++c) w.Watch(*engines[c], "gráfico " + std::to_string(c));
    };
    watch(toNq);
    window->resize(1280, 800);
    window->show();
    const auto on = [&](const std::string& symbol) {
        return vc::test::RunUntil([&] {
            if (!window->MainShield()->isHidden()) return false;
            for (ChartEngine* engine : engines)
                if (engine->Latest()->Instrument.Symbol != symbol || engine->Latest()->Candles.Count() == 0) return false;
            return true;
        });
    };
    const auto closed = [](const ChartEngine::SnapshotPtr& snapshot) { return vc::test::Faces(snapshot->Candles, true); };
    ASSERT_TRUE(on("ES"));
    const auto first = closed(window->MainEngine().Latest());

    window->ChangeInstrument("NQ");
    EXPECT_TRUE(window->MainShield()->TitleText().startsWith(QStringLiteral("Generando datos simulados")));
    ASSERT_TRUE(on("NQ"));
    const double start = vc::core::market::Instruments::Get("NQ").SimulatedStartPrice;
    EXPECT_NEAR(*window->MainEngine().Latest()->LastPrice, start, start * 0.05);
    EXPECT_EQ(toNq.Faults(), std::vector<std::string>{});

    watch(toEs);
    window->ChangeInstrument("ES");
    ASSERT_TRUE(on("ES"));
    EXPECT_NE(closed(window->MainEngine().Latest()), first) << "the same market again";
    EXPECT_EQ(toEs.Faults(), std::vector<std::string>{}) << "from NQ to ES";
    window->CloseConfirmed();
    window.reset();
}

}  // namespace chart_window_simulated_market_test
