// The trading panel widget on the simulated account: its controls, the one-operation rule on
// clicks, and a bracketed trade from the panel to the chart and the journal.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <boost/asio/io_context.hpp>

#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/FootprintDrawOperation.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Trading/ChartTradingLink.h"
#include "App/Trading/TradingPanel.h"
#include "Core/Brokers/ClosedTrade.h"
#include "Core/Brokers/Money.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Journal/TradeJournal.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Rendering/TradingLineGeometry.h"
#include "Core/Settings/Preferences.h"
#include "Support/Pictures.h"
#include "Support/Pixels.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"

namespace trading_panel_test {

using vc::app::trading::TradingPanel;
using vc::core::brokers::OrderKind;
using vc::core::brokers::Side;
using vc::core::chart::ChartEngine;
using vc::core::market::Instruments;
using vc::core::market::Tick;
using vc::core::market::Timeframes;

// The chart ends a minute before now: the simulated account stamps its fills with the clock.
double ChartEnd() {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return std::floor(now / 60) * 60 - 60;
}

// The closed trade's mark lies inside the forming candle's column only in its first seconds: a
// fill late in the minute is drawn past the price axis until the next candle opens. The scenario
// starts early in a minute so that its fills stay in view.
void AwayFromTheMinutesEnd() {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const double left = 60 - std::fmod(now, 60);
    if (left < 15) std::this_thread::sleep_for(std::chrono::duration<double>(left + 0.05));
}

// A panel over a chart engine of MES that the test feeds, its coroutines on an I/O context the
// test pumps, the dialogs answered yes.
class PanelOnEngine {
public:
    explicit PanelOnEngine(std::string chartSymbol = "MES") : symbol(std::move(chartSymbol)) {
        engine = std::make_shared<ChartEngine>(Instruments::Get(symbol), Timeframes::M1, 0);
        // History around the prices the test trades at.
        vc::core::market::Instrument history = Instruments::Get(symbol);
        history.SimulatedStartPrice = 5000;
        vc::core::chart::SimulatedTickSource source(history, 5);
        engine->PostTicks(std::make_shared<const std::vector<Tick>>(source.InitialTicks(Timeframes::M1, 60, ChartEnd(), 30)));
        engine->FlushAsync().get();
        vc::app::trading::TradingPanelInputs in;
        in.Quotes = [e = engine] { return e->Latest(); };
        in.Ui = io.get_executor();
        vc::core::panel::PanelHooks hooks;
        hooks.HasWindow = [] { return true; };
        hooks.Confirm = [this](vc::core::panel::ConfirmRequest request, std::function<void(bool)> done) {
            questions.push_back(request.Text);
            done(true);
        };
        hooks.EnsureOrderRisk = [](std::string, std::function<void(bool)> done) { done(true); };
        hooks.OrderRiskAccepted = [] { return true; };
        in.Hooks = hooks;
        panel = std::make_unique<TradingPanel>(std::move(in));
    }
    ~PanelOnEngine() {
        panel.reset();
        engine->Dispose();
    }

    void Open() {
        panel->Model().SetInstrument(Instruments::Get(symbol));
        panel->Model().Rebind();
        Pump();
    }
    void Pump() {
        for (int i = 0; i < 100; ++i) {
            QCoreApplication::processEvents();
            io.restart();
            if (io.poll() == 0) break;
        }
    }
    // One trade at the price with the quote one tick around it, then the panel's quote timer.
    void Trade(double price) {
        // At the clock's time: the simulated account stamps its fills with it.
        const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        time = std::max(time + 0.001, now);
        const Tick tick{time, price, 1, price, price + 0.25};
        engine->PostTicks(std::make_shared<const std::vector<Tick>>(std::vector<Tick>{tick}));
        engine->FlushAsync().get();
        panel->Model().FeedSimulatedQuote();
        Pump();
    }
    std::vector<vc::core::brokers::Order> Orders() const {
        const auto& session = panel->Model().Session();
        return session && session->Latest() ? *session->Latest()->Orders : std::vector<vc::core::brokers::Order>{};
    }

    std::string symbol;
    boost::asio::io_context io;
    std::shared_ptr<ChartEngine> engine;
    std::unique_ptr<TradingPanel> panel;
    std::vector<std::string> questions;
    double time = ChartEnd() + 60;
};

QImage GrabPanel(TradingPanel& panel, const char* name) {
    panel.resize(TradingPanel::PanelWidth, panel.sizeHint().height());
    QImage image = panel.grab().toImage();
    vc::test::KeepPicture(image, name);
    return image;
}

// A prepared frame painted here with a renderer of its own: the chart's renderer belongs to the
// render thread, which may be painting that chart at the same time.
QImage PaintApart(const vc::app::chart::FootprintDrawOperation& op, QSize size) {
    vc::app::chart::FootprintDrawOperation own = op;
    own.Renderer = std::make_shared<vc::app::chart::FootprintRenderer>();
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    own.RenderDirect(painter);
    return frame;
}

TEST(TradingPanelLayoutTest, ANewPanelShowsItsDefaultsAndTheBracketBoxHidesItsRows) {
    const vc::test::ThemedApplication theme;
    PanelOnEngine f;
    TradingPanel& p = *f.panel;
    EXPECT_EQ(p.OffsetBox()->text(), "0");
    EXPECT_EQ(p.TriggerBox()->text(), "0");
    EXPECT_EQ(p.ContractsBox()->value(), 1);
    EXPECT_EQ(p.StopBox()->value(), 20);
    EXPECT_EQ(p.TargetBox()->value(), 40);
    EXPECT_TRUE(p.BracketBox()->isChecked());
    EXPECT_FALSE(p.StopTargetRows()->isHidden());
    EXPECT_EQ(p.StatusTitle()->text(), "Sin sesión de operativa");
    EXPECT_FALSE(p.TradeButton(0)->isEnabled());
    QStringList items;
    for (int i = 0; i < p.Selector()->count(); ++i) items << p.Selector()->itemText(i);
    EXPECT_EQ(items, (QStringList{"Simulado", "IBKR"}));

    QSignalSpy changed(&p, &TradingPanel::BracketEnabledChanged);
    p.BracketBox()->setChecked(false);
    EXPECT_TRUE(p.StopTargetRows()->isHidden());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_FALSE(changed.at(0).at(0).toBool());
    vc::core::settings::Preferences preferences;
    preferences.BracketEnabled = true;
    p.ApplyPreferences(preferences);
    EXPECT_TRUE(p.BracketBox()->isChecked());
    EXPECT_EQ(changed.count(), 1) << "applying preferences raises nothing";

    // The switch's text is read whole in either state (the panel's width does not grow).
    const auto fits = [&] {
        p.adjustSize();
        return p.Toggle()->sizeHint().width() <= p.Toggle()->width();
    };
    EXPECT_TRUE(p.Toggle()->text().contains("DESACTIVADO"));
    EXPECT_TRUE(fits()) << p.Toggle()->sizeHint().width() << " > " << p.Toggle()->width();
    f.Open();
    EXPECT_EQ(p.StatusTitle()->text(), "SIMULADO · MES · no sale nada al broker");
    EXPECT_TRUE(p.TradeButton(0)->isEnabled());
    EXPECT_TRUE(p.Toggle()->text().contains("ACTIVADO"));
    EXPECT_TRUE(fits()) << p.Toggle()->sizeHint().width() << " > " << p.Toggle()->width();
    const QImage image = GrabPanel(p, "trading-panel-simulated.png");
    // The blue chip of the simulated account and the green buy buttons are painted.
    EXPECT_GT(vc::test::CountNear(image, qRgb(0x1f, 0x6f, 0xeb), 0, 0, image.width(), image.height(), 3), 500);
    EXPECT_GT(vc::test::CountNear(image, qRgb(0x1f, 0x6f, 0x54), 0, 0, image.width(), image.height(), 3), 500);
}

TEST(TradingPanelBusyTest, DoubleClickSendsOneOrder) {
    PanelOnEngine f;
    f.Open();
    TradingPanel& p = *f.panel;
    // Clicks while the first order is in flight (the context is not pumped in between).
    p.TradeButton(0)->click();
    p.TradeButton(0)->click();
    p.TradeButton(4)->click();
    p.BreakEvenButton()->click();
    p.CloseAllButton()->click();
    p.Toggle()->click();
    p.Model().SendLimit(Side::Buy, false);  // a call that gets past the disabled buttons
    EXPECT_EQ(p.MessageLine()->text(), "Enviando…");
    EXPECT_FALSE(p.TradeButton(0)->isEnabled());
    EXPECT_FALSE(p.Toggle()->isEnabled());
    f.Pump();
    EXPECT_EQ(f.Orders().size(), 1u);
    EXPECT_TRUE(p.Model().Session()->Armed());
    EXPECT_TRUE(f.questions.empty());

    // With sending off nothing reaches the session.
    p.Toggle()->click();
    f.Pump();
    ASSERT_FALSE(p.Model().Session()->Armed());
    for (int i = 0; i < 6; ++i) p.TradeButton(i)->click();
    p.BreakEvenButton()->click();
    p.CloseAllButton()->click();
    f.Pump();
    EXPECT_EQ(f.Orders().size(), 1u);
    EXPECT_TRUE(f.questions.empty());
}

// Buy MKT with SL 20, TP 40 and BE 8 (offset 2): the fill, the panel's lines, the chart's lines
// and chip, the stop moved by the watch, the target's fill and the closed trade's mark.
TEST(TradingPanelScenarioTest, BracketedMarketBuyToItsTarget) {
    const vc::test::ThemedApplication theme;
    AwayFromTheMinutesEnd();
    PanelOnEngine f;
    TradingPanel& p = *f.panel;
    QWidget host;
    host.resize(1100, 600);
    auto* chart = new vc::app::chart::FootprintChartControl(&host);
    chart->setGeometry(host.rect());
    chart->Attach(f.engine);
    chart->SetTradesOnChart(vc::core::indicators::TradesOnChartSettings{});
    vc::app::trading::ChartTradingLink::Connect(&p, chart);
    vc::test::TempFolder folder;
    vc::core::journal::TradeJournal journal(folder.Path() / "trades.json");
    p.Model().ExecutionReported.connect([&](const vc::core::brokers::ExecutionReport& report) {
        const auto seconds = std::chrono::duration<double>(report.Time.time_since_epoch()).count();
        journal.RecordFill("MES", "MES", 0.25, 5, false, report.Side == Side::Buy, report.Quantity, report.Price,
                           seconds, report.ExecId, p.Model().AccountLabel());
        chart->SetClosedTrades(journal.TradesFor("MES"));
    });
    host.show();
    f.Open();
    p.TriggerBox()->setValue(8);
    p.OffsetBox()->setValue(2);

    f.Trade(5000.00);
    p.TradeButton(4)->click();  // Buy MKT
    f.Pump();
    EXPECT_EQ(p.MessageLine()->text(), "Buy a mercado 1 enviada");
    f.Trade(5000.00);  // fills at the ask, 5000.25
    EXPECT_TRUE(p.PositionLine()->text().startsWith("Posición: +1 @ 5000,"));
    const auto exits = f.Orders();
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_EQ(exits[0].Kind, OrderKind::Stop);
    EXPECT_EQ(exits[0].Price, 4995.25);
    EXPECT_EQ(exits[1].Price, 5010.25);
    EXPECT_EQ(p.MessageLine()->text(), "Entrada ejecutada: SL y TP colocados");
    ASSERT_TRUE(p.Model().ArmedBreakEven());
    EXPECT_EQ(p.Model().ArmedBreakEven()->TriggerPrice, 5002.25);

    f.Trade(5001.00);
    p.Model().Tick();
    EXPECT_EQ(p.ResultLine()->text(), "Abierto: +3 ticks · +$3.75");
    EXPECT_EQ(p.OrderList()->findChildren<QPushButton*>().size(), 2) << "one ✕ per own order";
    // The chart: position, stop and target lines, and the armed break-even at its trigger.
    const auto lines = chart->CurrentTradingLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines[0].IsPosition());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& l) {
        return l.PlanLeg == std::optional<std::string>("BE") && l.Price == 5002.25 && l.PlanOrderId == 0;
    }));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.Price == 4995.25; }));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.Price == 5010.25; }));
    {
        const auto op = chart->PrepareFrame();
        ASSERT_TRUE(op && op->Trading);
        vc::test::KeepPicture(PaintApart(*op, host.size()), "trading-chart-bracket.png");
        vc::test::KeepPicture(GrabPanel(p, "trading-panel-position.png"), "trading-panel-position.png");
    }

    // The watch moves the stop to the entry and 2 ticks.
    f.Trade(5002.25);
    p.Model().Tick();
    f.Pump();
    EXPECT_EQ(p.MessageLine()->text(), "Break even aplicado");
    EXPECT_EQ(f.Orders().at(0).Price, 5000.75);

    // The target fills: flat, the exits gone, the closed trade marked on the chart.
    f.Trade(5010.50);
    f.Trade(5010.50);
    EXPECT_EQ(p.PositionLine()->text(), "Posición: plana");
    EXPECT_TRUE(f.Orders().empty());
    ASSERT_EQ(journal.TradesFor("MES").size(), 1u);
    EXPECT_GT(journal.TradesFor("MES")[0].ExitPrice, 5010.0);
    const auto op = chart->PrepareFrame();
    ASSERT_TRUE(op);
    ASSERT_TRUE(op->Trades);
    ASSERT_EQ(op->Trades->Marks->size(), 1u);
    const QImage frame = PaintApart(*op, host.size());
    vc::test::KeepPicture(frame, "trading-chart-closed-trade.png");
    // The buy arrow's green is painted.
    EXPECT_GT(vc::test::CountNear(frame, qRgb(0x3f, 0xb9, 0x50), 0, 0, frame.width(), frame.height(), 6), 20);

    // Buy BID then Close in the same run.
    p.TradeButton(0)->click();
    f.Pump();
    EXPECT_EQ(f.Orders().size(), 1u);
    p.CloseAllButton()->click();
    f.Pump();
    EXPECT_EQ(f.questions.back(), "Se cancelarán las órdenes pendientes.");
    EXPECT_TRUE(f.Orders().empty());
    EXPECT_EQ(p.MessageLine()->text(), "Cierre enviado");
}

// An ES chart trading ES itself (cross trading off), short one contract: the chart's position
// line and the panel's open result value it at the same price (the ask that would close it) with
// the instrument traded, and the panel follows each frame the chart shows.
TEST(TradingPanelChartTest, ThePositionLineAndTheOpenResultReadTheSamePrice) {
    const vc::test::ThemedApplication theme;
    AwayFromTheMinutesEnd();
    PanelOnEngine f("ES");
    TradingPanel& p = *f.panel;
    vc::core::settings::Preferences preferences;
    preferences.CrossTrading = false;
    p.ApplyPreferences(preferences);
    QWidget host;
    host.resize(900, 500);
    auto* chart = new vc::app::chart::FootprintChartControl(&host);
    chart->setGeometry(host.rect());
    chart->Attach(f.engine);
    vc::app::trading::ChartTradingLink::Connect(&p, chart);
    host.show();
    f.Open();
    ASSERT_TRUE(p.Model().Session());
    ASSERT_EQ(p.Model().Session()->TradeInstrument().Symbol, "ES");
    f.Trade(5000.00);
    p.TradeButton(5)->click();  // Sell MKT
    f.Pump();
    f.Trade(5000.00);  // filled at the bid
    ASSERT_EQ(p.Model().Session()->Latest()->PositionQuantity, -1);
    ASSERT_EQ(p.Model().Session()->Latest()->AveragePrice, 5000.00);

    // Shown once a frame of the newest snapshot is on screen.
    const auto shown = [&](double last, const std::string& ticks, double dollars) {
        f.Trade(last);
        const auto latest = f.engine->Latest();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (chart->PaintedSnapshot() != latest && std::chrono::steady_clock::now() < until) f.Pump();
        ASSERT_EQ(chart->PaintedSnapshot(), latest);
        const auto lines = chart->CurrentTradingLines();
        ASSERT_FALSE(lines.empty());
        ASSERT_TRUE(lines[0].IsPosition());
        EXPECT_EQ(lines[0].Badge, "-1  PnL " + vc::core::brokers::Money::Signed(dollars, "USD", 0) + " (" + ticks + ")");
        EXPECT_EQ(p.ResultLine()->text().toStdString(),
                  "Abierto: " + ticks + " · " + vc::core::brokers::Money::Signed(dollars, "USD", 2));
    };
    shown(5001.00, "-5 ticks", -62.5);   // last and bid 5001.00, ask 5001.25
    shown(5002.00, "-9 ticks", -112.5);  // the next frame, without waiting for the panel's timer
    vc::test::KeepPicture(chart->grab().toImage(), "trading-chart-short-result.png");
    GrabPanel(p, "trading-panel-short-result.png");
}

// An order line dragged while another operation runs goes back to the order's price as soon as it
// is dropped, and the panel says why; the order never moved.
TEST(TradingPanelChartTest, ALineMovedWhileAnotherOperationRunsGoesBackAtOnce) {
    PanelOnEngine f;
    TradingPanel& p = *f.panel;
    QWidget host;
    host.resize(900, 500);
    auto* chart = new vc::app::chart::FootprintChartControl(&host);
    chart->setGeometry(host.rect());
    chart->Attach(f.engine);
    vc::app::trading::ChartTradingLink::Connect(&p, chart);
    host.show();
    f.Open();
    p.BracketBox()->setChecked(false);
    f.Trade(5000.00);
    p.TradeButton(0)->click();  // Buy BID: a limit at 5000.00
    f.Pump();
    ASSERT_EQ(f.Orders().size(), 1u);
    const std::int32_t id = f.Orders()[0].OrderId;
    const auto lineOf = [&]() -> std::optional<vc::core::brokers::TradingLine> {
        for (const auto& line : chart->CurrentTradingLines())
            if (line.CancelOrderId == id) return line;
        return std::nullopt;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!lineOf() || !chart->LastLayout()) && std::chrono::steady_clock::now() < until) f.Pump();
    ASSERT_TRUE(lineOf());
    const auto& layout = *chart->LastLayout();
    const auto yOf = [&](double price) { return layout.PriceToTop(price) + layout.RowHeight / 2; };
    const auto box = vc::core::rendering::TradingLineGeometry::LabelBox(*lineOf(), yOf(5000.00), layout.AxisLeft);
    const QPoint from(static_cast<int>(box.X + 6), static_cast<int>(box.Y + box.Height / 2));
    const QPoint to(from.x(), static_cast<int>(yOf(4998.00)));

    p.Model().Run([]() -> boost::asio::awaitable<void> { co_return; }, std::nullopt);  // not pumped: still running
    QTest::mousePress(chart, Qt::LeftButton, {}, from);
    QTest::mouseMove(chart, to);
    QTest::mouseRelease(chart, Qt::LeftButton, {}, to);
    EXPECT_TRUE(chart->ProvisionalPrices().empty()) << "the line is back at the order's price";
    EXPECT_EQ(lineOf()->Price, 5000.00);
    EXPECT_EQ(p.MessageLine()->text().toStdString(),
              "Hay otra orden en curso: la orden no se ha movido, muévela otra vez cuando termine");
    f.Pump();
    ASSERT_EQ(f.Orders().size(), 1u);
    EXPECT_EQ(f.Orders()[0].Price, 5000.00);
}

}  // namespace trading_panel_test

namespace trading_panel_test {

// Without a context of its own the panel's work runs on the UI thread's event loop.
TEST(TradingPanelUiThreadTest, OpensAndSendsThroughTheEventLoop) {
    auto engine = std::make_shared<ChartEngine>(Instruments::Get("MES"), Timeframes::M1, 0);
    const Tick tick{ChartEnd(), 5000, 1, 5000, 5000.25};
    engine->PostTicks(std::make_shared<const std::vector<Tick>>(std::vector<Tick>{tick}));
    engine->FlushAsync().get();
    vc::app::trading::TradingPanelInputs in;
    in.Quotes = [engine] { return engine->Latest(); };
    TradingPanel panel(std::move(in));
    const auto until = [](auto condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return condition();
    };
    panel.Model().SetInstrument(Instruments::Get("MES"));
    panel.Model().Rebind();
    ASSERT_TRUE(until([&] { return panel.Model().Session() != nullptr; }));
    panel.TradeButton(0)->click();
    ASSERT_TRUE(until([&] { return panel.MessageLine()->text() == "Buy limit 1 @ 5000.00 enviada"; }));
    EXPECT_EQ(panel.Model().Session()->Latest()->Orders->size(), 1u);
    engine->Dispose();
}

}  // namespace trading_panel_test
