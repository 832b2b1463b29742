// A chart window's data source: simulated without a market-data provider, Interactive Brokers
// (through the connection service and the fake gateway) when the provider is an Interactive
// Brokers profile, with live ES candles on the chart.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <QApplication>
#include <QImage>
#include <QLabel>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/ChartWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Connections/IbkrStatusBar.h"
#include "Core/Chart/ChartEngine.h"
#include "Support/RunUntil.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/Pixels.h"
#include "Support/RunAwaitable.h"

using vc::app::ChartWindow;
using vc::app::connections::IbkrConnection;
using vc::app::feeds::ChartSource;
using vc::test::FakeContractDetails;
using vc::test::FakeTwsGateway;
using namespace std::chrono;

namespace {

using vc::test::RunUntil;

// The connection is handed over but MarketDataProviderKind stays unset, so this shows that a
// connection by itself does not move the window off the simulator. The connection is declared
// before the window, which holds a pointer to it, and is therefore destroyed after it.
TEST(ChartWindowSourcesTest, WithoutAMarketDataProviderTheWindowStaysSimulated) {
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    ChartWindow window(inputs);
    // With WA_DeleteOnClose set, Qt would delete the window once it closes, and a stack object
    // must not be deleted.
    window.setAttribute(Qt::WA_DeleteOnClose, false);  // on the stack here
    EXPECT_EQ(window.CurrentSource(), ChartSource::Simulated);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("VeltranoCharts · ES · Simulado"));
    EXPECT_EQ(window.FeedStatus(), QStringLiteral("● Simulado ES: emitiendo ticks"));
    // The IBKR feed exists even while the simulated source is the current one.
    EXPECT_NE(window.IbkrFeed(), nullptr);
    window.SwitchSource(ChartSource::Rithmic);  // no Rithmic feed in the window: nothing happens
    EXPECT_EQ(window.CurrentSource(), ChartSource::Simulated);
    window.CloseConfirmed();
}

// Runs the whole path from gateway to pixels: the fake serves one contract and 40 past bars, the
// window picks IBKR as it opens, then a quote and trades build the live candle. Replies arrive
// asynchronously, so each stage waits with RunUntil before the next one relies on it.
TEST(ChartWindowSourcesTest, AnInteractiveBrokersProviderFeedsLiveCandles) {
    FakeTwsGateway fake;
    FakeContractDetails es;
    es.Contract.ConId = 12;
    es.Contract.Symbol = "ES";
    es.Contract.LocalSymbol = "ESM6";
    // An expiry in 2100 stays ahead of the system clock that the bar times are taken from.
    es.Contract.LastTradeDateOrContractMonth = "21000618";
    fake.SetContractDetails({es});
    const std::int64_t now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    // Integer division rounds down to the start of the five-minute bar: 1741963000 gives
    // 1741962900.
    const std::int64_t open = now / 300 * 300;
    std::vector<vc::test::FakeBar> bars;
    double price = 6800;
    // Counts down so the bars run oldest first, from 12000 s to 300 s before the current bar's
    // open. The current bar is left out; the trades sent below have to create it.
    for (int i = 40; i >= 1; --i) {
        // The close moves by -3, +1.5, -1.5, +3 and 0 in turn, which adds up to zero every five
        // bars. Both rising and falling candles therefore occur, and price is back at 6800 after
        // the 40 bars.
        const double close = price + ((i * 7) % 5 - 2) * 1.5;
        bars.push_back({std::to_string(open - i * 300), price, std::max(price, close) + 1.25,
                        std::min(price, close) - 1.25, close, std::to_string(900 + i * 13)});
        price = close;
    }
    fake.SetBars(bars);
    fake.SetGatewayTime(now * 1000);  // the gateway's clock agrees with ours
    IbkrConnection connection(std::nullopt, {hours(1), milliseconds(50), seconds(2)});
    ASSERT_EQ(vc::test::RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 4440, "", "CME"})),
              std::nullopt);

    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    inputs.MarketDataProviderKind = [] { return std::optional(vc::core::connections::ConnectionKind::Ibkr); };
    ChartWindow window(inputs);
    window.setAttribute(Qt::WA_DeleteOnClose, false);  // on the stack here
    window.resize(1100, 700);
    window.show();
    EXPECT_EQ(window.CurrentSource(), ChartSource::Ibkr);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("VeltranoCharts · ES · IBKR"));
    ASSERT_TRUE(RunUntil([&] { return window.FeedStatus() == QStringLiteral("IBKR · ESM6"); }));
    // Quotes and trades go out only once both subscriptions are in place, since the fake needs a
    // subscriber to send them to.
    ASSERT_TRUE(RunUntil([&] { return fake.TickSubscriptions().size() == 2; }));
    fake.SendQuote(now, price - 0.25, price);
    for (int i = 0; i < 30; ++i) fake.SendTrade(now, price + (i % 3) * 0.25, std::to_string(1 + i % 4));
    // 40 historical bars plus the one formed by the trades make 41.
    ASSERT_TRUE(RunUntil([&] {
        const auto snapshot = window.MainEngine().Latest();
        return snapshot->Candles.Count() == 41 && snapshot->LastPrice && window.MainChart()->isVisible();
    }));
    EXPECT_EQ(window.MainEngine().Latest()->Bid, price - 0.25);
    ASSERT_TRUE(RunUntil([&] { return window.Latency().AverageMilliseconds().has_value(); }));
    // The window timer hands the latency to the status bar, labelled for Interactive Brokers.
    ASSERT_TRUE(RunUntil([&] { return window.StatusBar()->LatencyText()->text().startsWith("📡 IBKR→mini "); }));
    EXPECT_FALSE(window.StatusBar()->LatencyText()->isHidden());
    EXPECT_TRUE(window.StatusBar()->DiscardedText()->isHidden());

    QImage picture;
    // The chart is grabbed anew on each try, because a new snapshot need not be painted yet; both
    // candle colours must cover more than 200 pixels.
    ASSERT_TRUE(RunUntil([&] {
        picture = window.MainChart()->grab().toImage();
        return vc::test::CountNear(picture, vc::app::chart::palette::Up, 0, 0, picture.width(), picture.height()) > 200 &&
               vc::test::CountNear(picture, vc::app::chart::palette::Down, 0, 0, picture.width(), picture.height()) > 200;
    }));
    window.CloseConfirmed();
    // Closing has to cancel the tick subscriptions at the gateway, which is seen there only after
    // a while.
    EXPECT_TRUE(RunUntil([&] { return fake.TickSubscriptions().empty(); }));
}

}  // namespace
