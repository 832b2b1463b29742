// Closing a chart window with working orders: the question names the orders and where they stay
// alive, in the danger style only for a real account; the sessions of a closed window close after
// it is gone.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <boost/asio/io_context.hpp>

#include "App/Window/ChartWindow.h"
#include "App/Dialogs/ConfirmDialog.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/SidePane.h"
#include "App/Trading/ExitDialog.h"
#include "App/Trading/TradingPanel.h"
#include "Core/Brokers/OrderKind.h"
#include "Core/Brokers/Side.h"
#include "Core/Chart/ChartEngine.h"
#include "Support/AgreeingPanelHooks.h"
#include "Support/PumpUiAndIo.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FakeTws/FakeTwsOrderDesk.h"
#include "Support/Pictures.h"
#include "Support/ProbingIbkrOptions.h"
#include "Support/ScreenSize.h"
#include "Support/RunAwaitable.h"
#include "Support/ThemedApplication.h"

namespace chart_window_close_test {

using namespace std::chrono;
using vc::app::ChartWindow;
using vc::app::ConfirmDialog;
using vc::app::connections::IbkrConnection;
using vc::app::trading::ExitDialog;
using vc::app::trading::TradingPanel;
using vc::core::brokers::OrderKind;
using vc::core::brokers::Side;

// A chart window whose panels run on a context the test pumps and answer their questions yes.
class ChartWindowCloseTest : public ::testing::Test {
protected:
    // `mainInSteps`: a main window (with its left panel) built in steps, as the start-up builds it.
    ChartWindow* Open(const std::string& symbol, IbkrConnection& connection, bool mainInSteps = false) {
        ChartWindow::Inputs inputs;
        inputs.Symbol = symbol;
        inputs.Ibkr = &connection;
        inputs.IsMain = mainInSteps;
        inputs.BuiltInSteps = mainInSteps;
        inputs.TradingPanelSetup = [this](vc::app::trading::TradingPanelInputs& in) {
            in.Ui = io_.get_executor();
            in.Hooks = vc::test::AgreeingPanelHooks();
        };
        return new ChartWindow(inputs);  // deletes itself once closed
    }
    void Pump() { vc::test::PumpUiAndIo(io_); }
    template <class Condition>
    bool PumpUntil(Condition condition) {
        const auto until = steady_clock::now() + seconds(20);
        while (!condition() && steady_clock::now() < until) {
            Pump();
            std::this_thread::sleep_for(milliseconds(10));
        }
        return condition();
    }
    template <class T>
    T* Shown(QWidget* parent) {
        T* found = nullptr;
        PumpUntil([&] { return (found = parent->findChild<T*>()) != nullptr && found->isVisible(); });
        return found;
    }
    // A buy limit 10 points under the chart's bid from the panel's chart, once its session is armed
    // and the panel runs nothing else.
    bool PlaceFromChart(TradingPanel* panel, const vc::core::chart::ChartEngine& engine) {
        auto& model = panel->Model();
        if (!PumpUntil([&] { return model.Session() && model.Session()->Armed() && !model.Busy() && engine.Latest()->Bid; }))
            return false;
        model.PlaceFromChart(Side::Buy, OrderKind::Limit, *engine.Latest()->Bid - 10);
        return PumpUntil([&] {
            const auto latest = model.Session()->Latest();
            return latest && latest->Orders->size() == 1;
        });
    }
    static bool Dangerous(const QPushButton* button) { return button->styleSheet().contains("#a8433b"); }
    static bool Says(QWidget* dialog, const QString& text) {
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text().contains(text)) return true;
        return false;
    }

    boost::asio::io_context io_;
};

// Simulated orders of the main and a side pane's panel: the secondary window asks "Órdenes
// activas" without the danger style; "Cancelar" keeps it open, confirming closes it, and the
// sessions close after the window is gone.
TEST_F(ChartWindowCloseTest, SimulatedOrdersAskBeforeASecondaryWindowCloses) {
    const vc::test::ThemedApplication theme;
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    ChartWindow* window = Open("ES", connection);
    window->show();
    ASSERT_TRUE(PlaceFromChart(window->MainTradingPanel(), window->MainEngine()));
    ASSERT_TRUE(PlaceFromChart(window->Side(0)->Trading(), *window->Side(0)->Engine()));
    const auto mainSession = window->MainTradingPanel()->Model().Session();
    const auto sideSession = window->Side(0)->Trading()->Model().Session();
    const std::optional<QString> warning = window->CloseWarning();
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->startsWith("Hay 2 órdenes activas (simuladas):\n  · Buy limit 1 @ ")) << warning->toStdString();
    EXPECT_TRUE(warning->endsWith("Son simuladas: se perderán al cerrar.\n\n¿Cerrar la aplicación de todos modos?"));

    window->close();
    ConfirmDialog* question = Shown<ConfirmDialog>(window);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), "Órdenes activas");
    EXPECT_EQ(question->ActionButton()->text(), "Cerrar de todos modos");
    EXPECT_FALSE(Dangerous(question->ActionButton()));
    EXPECT_TRUE(Says(question, "Hay 2 órdenes activas (simuladas):"));
    vc::test::KeepPicture(question->grab().toImage(), "close-question-working-orders.png");
    question->CancelButton()->click();
    Pump();
    EXPECT_TRUE(window->isVisible());

    QPointer<ChartWindow> alive(window);
    window->close();
    Shown<ConfirmDialog>(window)->ActionButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive) << "closed and deleted";
    EXPECT_TRUE(PumpUntil([&] { return !mainSession->Armed() && !sideSession->Armed(); })) << "the sessions closed";
}

// +1 MES open with its stop and target, then alone: closing the window names the position (side,
// size, contract, result) with the orders, under «Posición abierta», in a box whole on 1920 × 1080,
// 1280 × 800 and 1100 × 700 screens; the main window's exit box names it too.
TEST_F(ChartWindowCloseTest, AnOpenPositionIsNamedWithTheOrdersBeforeTheWindowCloses) {
    const vc::test::ThemedApplication theme;
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    ChartWindow* window = Open("MES", connection);
    window->show();
    auto& model = window->MainTradingPanel()->Model();
    const auto latest = [&] { return model.Session() ? model.Session()->Latest() : nullptr; };
    ASSERT_TRUE(PumpUntil([&] {
        const auto chart = window->MainEngine().Latest();
        return model.Session() && model.Session()->Armed() && !model.Busy() && chart && chart->Bid && chart->Ask;
    }));
    vc::core::panel::PanelInputs in = model.Inputs();
    in.Bracket = true;
    in.StopTicks = 40;
    in.TargetTicks = 80;
    model.SetInputs(in);
    model.SendMarket(Side::Buy);
    ASSERT_TRUE(PumpUntil([&] { return latest() && latest()->PositionQuantity == 1 && latest()->Orders->size() == 2; }));
    ASSERT_TRUE(PumpUntil([&] { return !model.View().Result.empty(); }));

    struct Case {
        bool Orders;
        const char* Consequence;
    };
    for (const Case c : {Case{true, "Son simuladas: se perderán al cerrar."}, Case{false, "Es simulada: se perderá al cerrar."}}) {
        if (!c.Orders) {
            model.CancelOrdersFromHotkey();
            ASSERT_TRUE(PumpUntil([&] { return latest()->Orders->empty() && !model.Busy(); }));
        }
        const std::string warning = window->CloseWarning().value_or(QString()).toStdString();
        const std::string position = "Posición abierta (simulada):\n  · Largo 1 MES @ ";
        EXPECT_EQ(warning.rfind(position, 0), 0u) << warning;
        EXPECT_NE(warning.find(" · Abierto: "), std::string::npos) << warning;
        EXPECT_EQ(warning.find("Hay 2 órdenes activas (simuladas):\n  · Sell stop 1 @ ") != std::string::npos, c.Orders)
            << warning;
        EXPECT_NE(warning.find(c.Consequence), std::string::npos) << warning;

        for (const QSize size : {QSize(1920, 1080), QSize(1280, 800), QSize(1100, 700)}) {
            const vc::test::ScreenSize screen(size.width(), size.height());
            window->setGeometry(vc::test::ScreenSize::Area().adjusted(40, 40, -40, -40));
            if (vc::test::KeepingPictures()) {
                // The charts painted at this size, for the picture.
                const std::int64_t painted = window->MainChart()->FramesPainted();
                PumpUntil([&] { return window->MainChart()->FramesPainted() > painted + 1; });
            }
            window->close();
            ConfirmDialog* question = Shown<ConfirmDialog>(window);
            ASSERT_NE(question, nullptr) << c.Orders;
            EXPECT_EQ(question->windowTitle().toStdString(), "Posición abierta");
            EXPECT_TRUE(Says(question, "Largo 1 MES @ "));
            EXPECT_TRUE(vc::test::ScreenSize::Whole(question->ActionButton())) << size.width();
            EXPECT_TRUE(vc::test::ScreenSize::Whole(question->findChild<QLabel*>(QStringLiteral("confirmMessage"))))
                << size.width();
            const std::string name = std::string("close-box-open-position") + (c.Orders ? "-and-orders-" : "-alone-") +
                                     std::to_string(size.width()) + "x" + std::to_string(size.height()) + ".png";
            vc::test::KeepScreen(name.c_str());
            question->CancelButton()->click();
            Pump();
            EXPECT_TRUE(window->isVisible());
        }
    }

    window->SetMainWindowHooks({[] { return std::vector<ChartWindow*>{}; }, [] { return true; }, [] {}});
    window->close();
    ExitDialog* exit = Shown<ExitDialog>(window);
    ASSERT_NE(exit, nullptr);
    EXPECT_TRUE(Says(exit, "Posición abierta (simulada):"));
    EXPECT_TRUE(Says(exit, "Largo 1 MES @ "));
    exit->ExitButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A window closed right after it was built, its panels' sessions still opening: it closes, and
// the panels' work left on the executor never touches them.
TEST_F(ChartWindowCloseTest, AWindowClosedRightAfterItIsBuiltClosesCleanly) {
    const vc::test::ThemedApplication theme;
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    ChartWindow* window = Open("ES", connection);
    window->show();
    QPointer<ChartWindow> alive(window);
    window->close();
    if (ConfirmDialog* question = alive ? window->findChild<ConfirmDialog*>() : nullptr)
        question->ActionButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive) << "closed and deleted";
    for (int i = 0; i < 20; ++i) Pump();
}

// A main window built in steps: a notice told before it is laid out shows once it is; built to the
// end it has its panels and its data, and closes. One closed half-way builds nothing more and goes.
TEST_F(ChartWindowCloseTest, AWindowBuiltInStepsEndsWholeOrClosedHalfWayBuildsNoMore) {
    const vc::test::ThemedApplication theme;
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    ChartWindow* window = Open("ES", connection, true);
    EXPECT_FALSE(window->Built());
    EXPECT_EQ(window->MainTradingPanel(), nullptr);
    window->ShowNotice(QStringLiteral("Aviso antes de la disposición"), 30);
    while (window->BuildNextStep()) Pump();
    ASSERT_TRUE(window->Built());
    EXPECT_EQ(window->NoticeText(), QStringLiteral("Aviso antes de la disposición"));
    EXPECT_NE(window->MainTradingPanel(), nullptr);
    EXPECT_NE(window->LeftPanel(), nullptr);
    window->show();
    EXPECT_TRUE(PumpUntil([&] { return window->MainEngine().Latest() && window->MainEngine().Latest()->Candles.Count() > 100; }));
    QPointer<ChartWindow> alive(window);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);

    ChartWindow* half = Open("NQ", connection, true);
    alive = half;
    half->BuildNextStep();  // laid out, nothing more
    half->SetApplicationClosing();
    half->close();
    EXPECT_FALSE(half->BuildNextStep());
    EXPECT_TRUE(half->Built());
    EXPECT_EQ(half->MainTradingPanel(), nullptr);
    EXPECT_EQ(half->LeftPanel(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive) << "closed and deleted";
    for (int i = 0; i < 20; ++i) Pump();
}

// An order at Interactive Brokers through the loopback gateway: the question says it stays alive at
// IBKR; only an account on a live port makes the dialogs dangerous. The order is left working.
TEST_F(ChartWindowCloseTest, AnInteractiveBrokersOrderWarnsAndOnlyALivePortIsDangerous) {
    for (const bool live : {false, true}) {
        vc::test::FakeTwsGateway::Script script;
        // The paper (7497) or live (7496) workstation port on a loopback address of its own, so
        // that nothing else holds it: any port but the two paper ones counts as live.
        std::mt19937 random(std::random_device{}());
        script.Address = "127.0.0." + std::to_string(2 + random() % 250);
        script.Port = live ? 7496 : 7497;
        std::unique_ptr<vc::test::FakeTwsGateway> fake;
        try {
            fake = std::make_unique<vc::test::FakeTwsGateway>(script);
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no loopback port " << script.Address << ":" << script.Port << ": " << e.what();
        }
        vc::test::FakeContractDetails mes;
        mes.Contract = {711, "MES", "FUT", "21000618", 0, "", "5", "CME", "", "USD", "MESM0", "MES"};
        fake->SetContractDetails({mes});
        vc::test::FakeTwsOrderDesk desk(*fake, mes.Contract);
        IbkrConnection connection(std::nullopt, vc::test::ProbingIbkrOptions());
        ASSERT_EQ(vc::test::RunAwaitable(connection.ConnectAsync({script.Address, fake->Port(), 4440, "", "CME"})),
                  std::nullopt);
        ChartWindow* window = Open("MES", connection);
        auto& model = window->MainTradingPanel()->Model();
        for (int i = 0; i < static_cast<int>(model.Choices().size()); ++i)
            if (model.Choices()[i].Kind == vc::core::panel::DestinationKind::Ibkr && !model.Choices()[i].Group)
                model.ChooseDestination(i);
        ASSERT_TRUE(PumpUntil([&] { return model.Session() && !model.Session()->IsSimulated(); })) << live;
        model.ToggleArmed(true);
        ASSERT_TRUE(PlaceFromChart(window->MainTradingPanel(), window->MainEngine()))
            << live << " " << model.View().Message << " armed " << model.Session()->Armed() << " orders "
            << desk.Working().size();
        const std::optional<QString> warning = window->CloseWarning();
        ASSERT_TRUE(warning) << live;
        EXPECT_TRUE(warning->startsWith("Hay 1 órdenes activas (en IBKR):")) << warning->toStdString();
        EXPECT_TRUE(warning->contains("Cerrar la aplicación NO las cancela: seguirán vivas en IBKR."));

        // As a secondary window: the plain question.
        window->close();
        ConfirmDialog* question = Shown<ConfirmDialog>(window);
        ASSERT_NE(question, nullptr) << live;
        EXPECT_EQ(Dangerous(question->ActionButton()), live);
        question->CancelButton()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // As the main window: the exit dialog, with the warning under its message.
        window->SetMainWindowHooks({[] { return std::vector<ChartWindow*>{}; }, [] { return true; }, [] {}});
        window->close();
        ExitDialog* exit = Shown<ExitDialog>(window);
        ASSERT_NE(exit, nullptr) << live;
        EXPECT_EQ(Dangerous(exit->ExitButton()), live);
        EXPECT_TRUE(Says(exit, "Hay 1 órdenes activas (en IBKR):"));
        if (live) vc::test::KeepPicture(exit->grab().toImage(), "exit-dialog-live-order.png");
        exit->ExitButton()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Pump();
        EXPECT_EQ(desk.Working().size(), 1u) << "closing leaves the order at the broker";
    }
}

}  // namespace chart_window_close_test
