// The left panel over a real trading panel on the simulated account, a journal, an alert log and
// a calendar service holding a kept week: hints with nothing open, the simulated account's row,
// working orders and their buttons, the closed trades since the panel opened, alerts posted from
// another thread, and the calendar list with its filters, faded past rows and the event dialog;
// with both brokers connected, the market-data mark on the provider's account row only.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <boost/asio/io_context.hpp>

#include "App/Connections/IbkrConnection.h"
#include "App/Connections/RithmicConnection.h"
#include "App/Panel/CellLabel.h"
#include "App/Panel/ColumnGrid.h"
#include "App/Panel/LeftPanel.h"
#include "App/Panel/MacroCalendarService.h"
#include "App/Panel/MacroEventDialog.h"
#include "App/Panel/PanelBox.h"
#include "App/Panel/PanelTabs.h"
#include "App/Trading/TradingPanel.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/Brokers/Money.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Journal/TradeJournal.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Panel/TradingDestinations.h"
#include "Support/AgreeingPanelHooks.h"
#include "Support/FakeRithmic/LoopbackRithmic.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FileText.h"
#include "Support/MacroCalendarWeek.h"
#include "Support/ManualUiDispatcher.h"
#include "Support/Pictures.h"
#include "Support/RunAwaitable.h"
#include "Support/RunOnPool.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"

namespace left_panel_test {

using namespace std::chrono;
using vc::app::panel::CellLabel;
using vc::app::panel::ColumnGrid;
using vc::app::panel::LeftPanel;
using vc::app::panel::MacroCalendarService;
using vc::app::panel::PanelBox;
using vc::core::market::Instruments;

// Wednesday 5 June 2024, 12:00 UTC: inside the kept week.
constexpr double PanelNow = 1717588800;

// The texts of a list, child by child: a hint's text, or a row's cell texts joined by "|".
std::vector<QString> Texts(QWidget* list) {
    std::vector<QString> texts;
    for (int i = 0; i < list->layout()->count(); ++i) {
        QWidget* child = list->layout()->itemAt(i)->widget();
        // A plain label is a line of its own, such as the hint of an empty list, and has no cells
        // to read.
        if (auto* label = qobject_cast<QLabel*>(child)) {
            texts.push_back(label->text());
            continue;
        }
        auto* box = qobject_cast<PanelBox*>(child);
        auto* grid = box ? qobject_cast<ColumnGrid*>(box->Child()) : nullptr;
        if (!grid) {
            // Keeps a place for a child that is neither a label nor a grid, so the indexes of the
            // result stay those of the layout.
            texts.push_back(QStringLiteral("(line)"));
            continue;
        }
        QStringList cells;
        for (int c = 0; c < grid->ColumnCount(); ++c)
            for (QWidget* cell : grid->CellsIn(c)) {
                // Text gives the whole text of a cell, even where a narrow column shows it
                // shortened. A button is put in brackets, as in
                // "MES|Compra|Limite|1|4900|[Cancelar]", and a cell of another kind adds nothing,
                // so a row can have fewer parts than columns.
                if (auto* text = qobject_cast<CellLabel*>(cell)) cells << text->Text();
                else if (auto* label = qobject_cast<QLabel*>(cell)) cells << label->text();
                else if (auto* button = cell->findChild<QPushButton*>()) cells << "[" + button->text().trimmed() + "]";
            }
        texts.push_back(cells.join('|'));
    }
    return texts;
}

// The child index counts the header, so the first row is usually 1. That child must be a box
// around a grid; null is returned only for a column without cells or one whose first cell is not a
// CellLabel.
CellLabel* CellOf(QWidget* list, int child, int column) {
    auto* box = qobject_cast<PanelBox*>(list->layout()->itemAt(child)->widget());
    auto cells = qobject_cast<ColumnGrid*>(box->Child())->CellsIn(column);
    return cells.empty() ? nullptr : qobject_cast<CellLabel*>(cells.front());
}

// Puts a real panel together with a fixed clock and with queues the test runs by hand. Work
// reaches the panel in three ways: Qt events, the dispatcher's loop_ and the handlers on io_.
// Nothing from the last two runs by itself, so a test can look at the panel before and after an
// update is delivered.
class LeftPanelTest : public ::testing::Test {
protected:
    LeftPanelTest() : connection_(std::nullopt, {hours(1), hours(1), seconds(2)}) {
        engine_ = std::make_shared<vc::core::chart::ChartEngine>(Instruments::Get("MES"), vc::core::market::Timeframes::M1, 0);
        vc::core::market::Instrument history = Instruments::Get("MES");
        // Only this copy gets the starting price of 5000; the engine keeps the registered
        // instrument. The tests choose their order prices around that number.
        history.SimulatedStartPrice = 5000;
        vc::core::chart::SimulatedTickSource source(history, 5);
        // Rounds down to a whole minute, the length of the chart's bars. PanelNow is one already,
        // 28626480 times 60, so the history ends exactly at the panel's clock.
        const double end = std::floor(PanelNow / 60) * 60;
        engine_->PostTicks(std::make_shared<const std::vector<vc::core::market::Tick>>(
            source.InitialTicks(vc::core::market::Timeframes::M1, 30, end, 30)));
        // Waits until the engine has taken in the ticks, so that the panels built below find
        // prices in its latest snapshot.
        engine_->FlushAsync().get();
        vc::app::trading::TradingPanelInputs in;
        in.Ibkr = &connection_;
        in.Quotes = [e = engine_] { return e->Latest(); };
        // The trading panel's handlers are queued on io_ and run only when Pump polls it.
        in.Ui = io_.get_executor();
        in.Hooks = vc::test::AgreeingPanelHooks();
        trading_ = std::make_unique<vc::app::trading::TradingPanel>(std::move(in));

        // The week has to be on disk before the service is built, as this is the file it is told
        // to keep its calendar in.
        vc::test::WriteAll(folder_.Path() / "macro_calendar.json", std::string(vc::test::MacroCalendarWeek));
        MacroCalendarService::Options options;
        options.Feed.Address = [] { return std::string(); };
        options.Feed.KeptFile = folder_.Path() / "macro_calendar.json";
        calendar_ = std::make_unique<MacroCalendarService>(options);
        journal_ = std::make_shared<vc::core::journal::TradeJournal>(std::nullopt);

        vc::app::panel::LeftPanelInputs inputs;
        inputs.Ibkr = &connection_;
        inputs.Trading = trading_.get();
        inputs.LatestSnapshot = [e = engine_] { return e->Latest(); };
        inputs.Alerts = &alerts_;
        inputs.Journal = journal_;
        inputs.Calendar = calendar_.get();
        // Posted work waits for RunPending and the timer for TickTimer, so neither depends on real
        // time.
        inputs.Dispatcher = std::make_shared<vc::test::ManualUiDispatcher>(loop_);
        inputs.Now = [] { return PanelNow; };
        // Madrid is two hours ahead of UTC in June, so the panel's clock reads 14:00. Events at
        // 14:15 are still to come and those at 10:00 are past.
        inputs.Zone = vc::core::common::TimeZone::Find("Europe/Madrid");
        panel_ = new LeftPanel(inputs, &host_);
        auto* layout = new QVBoxLayout(&host_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(panel_);
        host_.resize(LeftPanel::PanelWidth, 900);
        host_.show();
    }
    ~LeftPanelTest() override {
        // The panel goes first because it holds plain pointers to the trading panel, the calendar
        // and the alerts. The trading panel comes next, since it reads its quotes from the engine,
        // and the engine is shut down last.
        delete panel_;
        trading_.reset();
        engine_->Dispose();
    }
    // Gives the trading model its instrument and then binds it, which opens the session on the
    // simulated account. Before this the accounts list has nothing but its hint.
    void Open() {
        trading_->Model().SetInstrument(Instruments::Get("MES"));
        trading_->Model().Rebind();
        Pump();
    }
    void Pump() {
        // One kind of work can queue another, so the rounds repeat until io_ has nothing left to
        // run. The limit of 100 ends the loop if handlers keep queuing more.
        for (int i = 0; i < 100; ++i) {
            QCoreApplication::processEvents();
            loop_->RunPending();
            // An io_context that has run out of work is stopped, and poll would return 0 at once
            // from then on; restart makes it run handlers again.
            io_.restart();
            if (io_.poll() == 0) break;
        }
    }
    // Records one closed long trade of a single contract, bought at time and sold a second later.
    // At 0.25 a tick and $5 a point, buying at 5000 and selling at 5001 gives 4 ticks and $5. The
    // suffixes keep the two fill ids apart.
    void Fill(double buy, double sell, double time, const std::string& id) {
        journal_->RecordFill("MES", "MES", 0.25, 5, false, true, 1, buy, time, id + "a", "Simulado");
        journal_->RecordFill("MES", "MES", 0.25, 5, false, false, 1, sell, time + 1, id + "b", "Simulado");
    }

    // Declared first, so the theme is in place before any widget is made and is still there when
    // the last one goes.
    const vc::test::ThemedApplication theme_;
    vc::test::TempFolder folder_;
    boost::asio::io_context io_;
    vc::app::connections::IbkrConnection connection_;
    vc::core::alerts::AlertLog alerts_;
    std::shared_ptr<vc::core::journal::TradeJournal> journal_;
    std::shared_ptr<vc::core::chart::ChartEngine> engine_;
    std::unique_ptr<vc::app::trading::TradingPanel> trading_;
    std::unique_ptr<MacroCalendarService> calendar_;
    std::shared_ptr<vc::test::ManualUiDispatcher::Loop> loop_ = std::make_shared<vc::test::ManualUiDispatcher::Loop>();
    QWidget host_;
    LeftPanel* panel_ = nullptr;
};

TEST_F(LeftPanelTest, TabsAndHintsWithNothingConnectedAndNoSession) {
    std::vector<QString> headers;
    for (int i = 0; i < panel_->Tabs()->Count(); ++i) headers.push_back(panel_->Tabs()->HeaderText(i));
    EXPECT_EQ(headers, (std::vector<QString>{"Cuentas", "Posiciones", "Órdenes", "Trades", "Alertas"}));
    EXPECT_EQ(panel_->width(), LeftPanel::PanelWidth);
    struct Case {
        LeftPanel::List list;
        const char* hint;
    };
    // Each list must hold its hint and nothing else, not even a header. The accounts list counts
    // as empty too, because no session has been opened.
    for (const Case& c : {Case{LeftPanel::Accounts, "Sin conexiones activas"},
                          Case{LeftPanel::Positions, "Sin posiciones abiertas"},
                          Case{LeftPanel::Orders, "Sin órdenes activas"},
                          Case{LeftPanel::Trades, "Sin trades cerrados desde que se abrió VeltranoCharts"},
                          Case{LeftPanel::Alerts, "Sin alertas"}})
        EXPECT_EQ(Texts(panel_->ListOf(c.list)), std::vector<QString>{QString::fromUtf8(c.hint)}) << c.hint;
    EXPECT_TRUE(Texts(panel_->ListOf(LeftPanel::Calendar)).empty()) << "the calendar waits for its first fill";
}

TEST_F(LeftPanelTest, TheSimulatedAccountRowAndAWorkingOrderWithItsCancelButton) {
    Open();
    ASSERT_TRUE(trading_->Model().Session());
    // Opening the session is followed by an explicit refresh here; the orders further down must
    // appear without one.
    panel_->Refresh();
    const auto accounts = Texts(panel_->ListOf(LeftPanel::Accounts));
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0], "Conexión|Cuenta|Balance|PnL abierto|PnL cerrado");
    EXPECT_TRUE(accounts[1].startsWith("Simulado|")) << accounts[1].toStdString();
    EXPECT_TRUE(accounts[1].contains(" (paper)|—|+$0.00|+$0.00")) << accounts[1].toStdString();
    // Column 3 is the open profit, and zero is shown in the neutral grey, neither gain nor loss.
    EXPECT_EQ(CellOf(panel_->ListOf(LeftPanel::Accounts), 1, 3)->Colour(), QColor("#8b949e"));

    // A buy limit 100 points under the history's starting price is meant to stay working, so that
    // there is an order to list and cancel.
    trading_->Model().PlaceFromChart(vc::core::brokers::Side::Buy, vc::core::brokers::OrderKind::Limit, 4900);
    Pump();
    auto orders = Texts(panel_->ListOf(LeftPanel::Orders));
    ASSERT_EQ(orders.size(), 2u) << "the panel's StateChanged refreshed the list";
    EXPECT_EQ(orders[1], "MES|Compra|Limite|1|4900|[Cancelar]");
    EXPECT_EQ(CellOf(panel_->ListOf(LeftPanel::Orders), 1, 1)->Colour(), QColor("#3fb950"));
    // The button belongs to the row built by the last refresh, so it is looked up after Pump.
    // Cancelling rebuilds the list, and the pointer must not be used after that.
    auto* cancel = panel_->ListOf(LeftPanel::Orders)->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_EQ(cancel->toolTip(), "Cancela la orden");
    cancel->click();
    Pump();
    EXPECT_EQ(Texts(panel_->ListOf(LeftPanel::Orders)), std::vector<QString>{"Sin órdenes activas"});
}

TEST_F(LeftPanelTest, TradesSinceTheOpeningSummaryOfAllAndAtMostTwoHundredRows) {
    Fill(5000, 4000, PanelNow - 100, "before");  // closed before the panel opened
    // Every fifth trade loses a point, which makes 50 losers and 200 winners, or 80 % of 250. The
    // earlier trade lost 1000 points, so counting it by mistake would upset the number, the rate
    // and the sum below.
    for (int i = 0; i < 250; ++i) Fill(5000, i % 5 == 0 ? 4999 : 5001, PanelNow + 10 * i, "t" + std::to_string(i));
    loop_->RunPending();
    QWidget* list = panel_->ListOf(LeftPanel::Trades);
    // One summary, one header and the 200 rows allowed. The summary still covers all 250 trades,
    // not just the ones listed.
    ASSERT_EQ(list->layout()->count(), 1 + 1 + 200);
    auto* summary = list->layout()->itemAt(0)->widget();
    const auto labels = summary->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[0]->text(), "250 trades");
    EXPECT_EQ(labels[1]->text(), "Acierto 80 %");
    // 200 winners of 1 point and 50 losers of 1 point at $5: +$750.
    EXPECT_EQ(labels[2]->text(), "+$750.00");
    EXPECT_EQ(labels[2]->palette().color(QPalette::WindowText), QColor("#3fb950"));
    const auto texts = Texts(list);
    // Row 2 is the first trade under the summary and the header. The last one recorded has i =
    // 249, which is not a multiple of 5, so it is a winner that closed at 5001.
    EXPECT_TRUE(texts[2].endsWith("|MES|Largo 1|5000|5001|+$5.00")) << texts[2].toStdString() << " newest first";
    EXPECT_EQ(list->layout()->itemAt(2)->widget()->toolTip(), "+4 ticks · +$5.00 · Simulado");

    // While a column is dragged the list is not rebuilt.
    QWidget* first = list->layout()->itemAt(2)->widget();
    panel_->WidthsOf(LeftPanel::Trades).Dragging = true;
    panel_->Refresh();
    EXPECT_EQ(list->layout()->itemAt(2)->widget(), first);
    panel_->WidthsOf(LeftPanel::Trades).Dragging = false;
    panel_->Refresh();
    EXPECT_NE(list->layout()->itemAt(2)->widget(), first);
}

TEST_F(LeftPanelTest, AlertsRecordedOnAnotherThreadArePostedAndClearedByTheButton) {
    // The thread has ended before the check, so the alert is certainly recorded; only the posted
    // update is still waiting in loop_. Clearing takes the same way and needs RunPending too.
    std::thread([&] { alerts_.Record("ES", "Cruce de la línea 5000", system_clock::now()); }).join();
    EXPECT_EQ(Texts(panel_->ListOf(LeftPanel::Alerts)), std::vector<QString>{"Sin alertas"}) << "posted, not inline";
    loop_->RunPending();
    const auto texts = Texts(panel_->ListOf(LeftPanel::Alerts));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Hora|Activo|Alerta");
    EXPECT_TRUE(texts[1].endsWith("|ES|Cruce de la línea 5000"));
    panel_->ClearAlertsButton()->click();
    loop_->RunPending();
    EXPECT_EQ(Texts(panel_->ListOf(LeftPanel::Alerts)), std::vector<QString>{"Sin alertas"});
}

TEST_F(LeftPanelTest, CalendarFiltersPreferencesTimerAndTheEventDialog) {
    QWidget* list = panel_->ListOf(LeftPanel::Calendar);
    // The service's start refresh fails (no address) and its Changed fills the list; the kept
    // week stays, under the failure's hint.
    ASSERT_TRUE(vc::test::RunUntil([&] { return !calendar_->IsRefreshing() && !Texts(list).empty(); }));
    // Then every 30th timer tick fills it again.
    LeftPanel::Clear(list);
    // No tick has been given before, so the count starts at zero: 29 leave the cleared list empty,
    // and the 30th fills it and sets the count back to 0. The wait above matters here, since a
    // refresh ending now would fill the list early.
    for (int i = 0; i < 29; ++i) loop_->TickTimer();
    EXPECT_TRUE(Texts(list).empty());
    loop_->TickTimer();
    EXPECT_EQ(panel_->CalendarTicks(), 0);
    auto texts = Texts(list);
    // The failure's hint takes row 0 and the header row 1, so events start at index 2 throughout
    // this test.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_TRUE(texts[0].startsWith("Calendario sin actualizar: ")) << texts[0].toStdString();
    EXPECT_EQ(texts[1], "Hora|Divisa|Evento|Prev. / Ant.");
    EXPECT_TRUE(texts[2].startsWith("mié 14:15|USD|ADP Non-Farm Employment Change|173K / 192K")) << texts[2].toStdString();

    // A stored preference refills without an event; a user toggle raises one.
    int raised = 0;
    panel_->HighImpactOnlyChanged.connect([&](bool) { ++raised; });
    panel_->SetHighImpactOnly(true);
    EXPECT_EQ(raised, 0);
    EXPECT_TRUE(panel_->HighImpactBox()->isChecked());
    panel_->SetUnitedStatesOnly(true);
    EXPECT_FALSE(Texts(list)[2].contains("EUR"));
    // The box was checked through the setter, so this click turns it off, and it is the first
    // change to count as the user's.
    panel_->HighImpactBox()->click();
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(panel_->HighImpactBox()->isChecked());

    // Today's earlier events come first, faded.
    panel_->SetUnitedStatesOnly(false);
    bool shown = false;
    panel_->ShowPastChanged.connect([&](bool on) { shown = on; });
    panel_->PastBox()->click();
    EXPECT_TRUE(shown);
    texts = Texts(list);
    ASSERT_GE(texts.size(), 4u);
    // 10:00 in Madrid is 08:00 UTC, four hours before the panel's clock, so this row can appear
    // only with past events switched on.
    EXPECT_TRUE(texts[2].startsWith("mié 10:00|EUR|Final Services PMI")) << texts[2].toStdString();
    auto* past = list->layout()->itemAt(2)->widget();
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(past->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.6);
    EXPECT_EQ(list->layout()->itemAt(texts.size() - 1)->widget()->graphicsEffect(), nullptr) << "upcoming";
    EXPECT_EQ(past->toolTip(), "Doble clic para ver qué es y cómo suele afectar");

    // Sizes settle over several rounds of layout events, and both the height check and the picture
    // need the final ones.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_GT(list->parentWidget()->height(), 200) << "the middle section sizes to the calendar's rows";
    vc::test::KeepPicture(panel_->grab().toImage(), "left-panel-calendar.png");

    // A double click opens the event's dialog over the panel's window.
    QString title;
    // Must be queued before the double click: the dialog is modal and sendEvent does not return
    // until it is closed. The timer fires inside the dialog's own event loop, notes the title and
    // closes it. With no dialog the title stays empty and the last check fails.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<vc::app::panel::MacroEventDialog*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            dialog->CloseButton()->click();
        }
    });
    // Goes to the row widget taken from the list earlier, so the list must not be refilled between
    // that point and this one.
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), past->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(past, &click);
    EXPECT_EQ(title, "Final Services PMI");
}

TEST_F(LeftPanelTest, TheServiceChangeFillsTheListAndADetachedPanelNoLongerListens) {
    ASSERT_TRUE(vc::test::RunUntil([&] { return !Texts(panel_->ListOf(LeftPanel::Calendar)).empty(); }));
    panel_->Detach();
    // Detaching must stop the panel's timer as well as its listening, or the 30th tick would fill
    // the list again.
    EXPECT_FALSE(loop_->TimerRunning());
    vc::app::panel::LeftPanel::Clear(panel_->ListOf(LeftPanel::Calendar));
    // Waits for a refresh still running, so that the signal awaited below comes from the one
    // started here.
    ASSERT_TRUE(vc::test::RunUntil([&] { return !calendar_->IsRefreshing(); }));
    bool changed = false;
    // The test listens for itself: once its own flag is set, the signal has certainly been sent,
    // and an empty list then means that the panel did not react.
    QObject::connect(calendar_.get(), &MacroCalendarService::Changed, [&] { changed = true; });
    ASSERT_TRUE(calendar_->RefreshAsync());
    ASSERT_TRUE(vc::test::RunUntil([&] { return changed; }));
    EXPECT_TRUE(Texts(panel_->ListOf(LeftPanel::Calendar)).empty());
}

// Both brokers connected, each with its saved profile: "  · datos" follows the name of the
// connection whose profile is marked as market-data provider, and no other.
TEST(LeftPanelAccountsTest, OnlyTheMarketDataProvidersRowIsMarked) {
    using vc::core::connections::Connection;
    using vc::core::connections::ConnectionKind;
    const vc::test::TempFolder folder;
    vc::test::FakeTwsGateway gateway;
    vc::app::connections::IbkrConnection ibkr(std::nullopt, {hours(1), hours(1), seconds(2)});
    ASSERT_EQ(vc::test::RunAwaitable(ibkr.ConnectAsync({"127.0.0.1", gateway.Port(), 4442, "", "CME"})), std::nullopt);
    vc::test::LoopbackRithmic loopback;
    vc::app::connections::RithmicConnection rithmic({loopback.Chooser(), vc::test::LoopbackRithmic::ShortTiming()});
    ASSERT_EQ(vc::test::RunOnPool(rithmic.ConnectAsync(loopback.Profile())), std::nullopt);
    vc::core::connections::ConnectionStore store(folder.Path() / "connections.json");
    // The profile has the host and port of the live connection. Its name is Pasarela while the row
    // is expected to say IBKR, so the text shown is not the profile's name.
    Connection ib;
    ib.Name = "Pasarela";
    ib.Kind = ConnectionKind::Ibkr;
    ib.Host = "127.0.0.1";
    ib.Port = gateway.Port();
    store.Add(ib);
    const Connection demo = loopback.Profile();
    store.Add(demo);
    vc::core::panel::TradingDestinations destinations;
    destinations.Connections = &store;
    MacroCalendarService::Options options;
    options.Feed.Address = [] { return std::string(); };
    options.Feed.KeptFile = folder.Path() / "macro_calendar.json";
    MacroCalendarService calendar(options);
    vc::app::panel::LeftPanelInputs inputs;
    inputs.Ibkr = &ibkr;
    inputs.Rithmic = &rithmic;
    inputs.Destinations = &destinations;
    inputs.Calendar = &calendar;
    // Has no trading panel, journal or dispatcher, so nothing refreshes the accounts unless the
    // test asks for it. Declared after everything it points to, it is destroyed before them.
    LeftPanel panel(inputs);

    struct Case {
        const Connection* Provider;
        const char* IbkrName;
        const char* RithmicName;
    };
    for (const Case& c : {Case{&ib, "IBKR  · datos", "Demo"}, Case{&demo, "IBKR", "Demo  · datos"},
                          Case{nullptr, "IBKR", "Demo"}}) {
        // Both profiles are written again for each case, which also removes the mark left by the
        // case before. The loop works on copies, so ib and demo stay unmarked, and with no
        // provider neither gets one.
        for (Connection profile : {ib, demo}) {
            profile.MarketDataProvider = c.Provider && c.Provider->Name == profile.Name;
            store.Update(profile.Name, profile);
        }
        panel.Refresh();
        const std::vector<QString> rows = Texts(panel.ListOf(LeftPanel::Accounts));
        // The header and one row for each connected broker, IBKR before Rithmic.
        ASSERT_EQ(rows.size(), 3u) << (c.Provider ? c.Provider->Name : "none");
        // The bar that ends the cell is part of the comparison, so "IBKR|" does not match a row
        // that begins "IBKR  · datos|"; a mark on the wrong row would be noticed.
        EXPECT_TRUE(rows[1].startsWith(QString::fromUtf8(c.IbkrName) + "|")) << rows[1].toStdString();
        EXPECT_TRUE(rows[2].startsWith(QString::fromUtf8(c.RithmicName) + "|")) << rows[2].toStdString();
    }
    // Shuts the connection down while the loopback server is still there, before the locals are
    // destroyed.
    vc::test::RunOnPool(rithmic.DisposeAsync());
}

}  // namespace left_panel_test
