// A burst of gateway messages into the connection that a main chart window follows (its status
// bar, left panel and trading panels listen to it): what waits for the UI thread is bounded by the
// listeners, not by the number of messages.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <QApplication>
#include <QEvent>

#include "App/Window/ChartWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Connections/IbkrStatusBar.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/RunAwaitable.h"
#include "Support/RunUntil.h"

namespace gateway_flood_test {

using namespace std::chrono_literals;
using vc::app::ChartWindow;
using vc::app::connections::IbkrConnection;
using vc::test::FakeTwsGateway;

// Counts the queued calls the UI thread runs.
class QueuedCalls final : public QObject {
public:
    int Count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) ++Count;
        return false;
    }
};

TEST(GatewayFloodTest, ABurstOfNoticesLeavesOneRefreshPerListenerWaitingForTheUiThread) {
    constexpr int Notices = 5000;
    FakeTwsGateway fake({.StartupNotices = false});
    IbkrConnection connection(std::nullopt, {1h, 1h, 5s});
    ASSERT_EQ(vc::test::RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 4440, "", "CME"})),
              std::nullopt);
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.SimulationSeed = 7;
    inputs.Ibkr = &connection;
    inputs.IsMain = true;
    ChartWindow window(inputs);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    ASSERT_TRUE(vc::test::RunUntil([&] { return window.StatusBar()->IbkrText()->text().startsWith("IBKR · conectado"); }));

    // The UI thread is held while the link reads the whole burst.
    for (int i = 0; i < Notices; ++i) fake.SendError(-1, 2100 + i % 50, "aviso " + std::to_string(i));
    fake.SendError(-1, 2199, "fin");
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until &&
           (connection.RecentMessages().empty() || !connection.RecentMessages().back().ends_with("fin")))
        std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(connection.RecentMessages().back().ends_with("fin"));

    QueuedCalls calls;
    qApp->installEventFilter(&calls);
    bool reached = false;
    QMetaObject::invokeMethod(qApp, [&] { reached = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(vc::test::RunUntil([&] { return reached; }));
    qApp->removeEventFilter(&calls);
    // A few refreshes (and the chart's own work meanwhile), never one per notice and listener.
    EXPECT_LT(calls.Count, Notices / 10);
    EXPECT_EQ(window.StatusBar()->IbkrText()->text().toStdString().rfind("IBKR · conectado", 0), 0u);
    window.close();
}

}  // namespace gateway_flood_test
