// The banner over the main chart while the broker feed's ticks arrive late: shown with the average
// delay while no panel holds a position, hidden once one does (the status bar still says it).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QLabel>

#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/LoadingShield.h"
#include "App/Window/ChartWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Connections/IbkrStatusBar.h"
#include "App/Trading/TradingPanel.h"
#include "Core/Brokers/Side.h"
#include "Core/Chart/ChartEngine.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/Pictures.h"
#include "Support/ProbingIbkrOptions.h"
#include "Support/RunAwaitable.h"
#include "Support/RunUntil.h"
#include "Support/ThemedApplication.h"

namespace chart_window_latency_banner_test {

using namespace std::chrono;
using vc::app::ChartWindow;
using vc::app::connections::IbkrConnection;
using vc::test::RunUntil;

// The delay is made only by the stamps on the trades: the loopback gateway sends them at once,
// each dated in the past by the system clock, first without a position and then with one.
TEST(ChartWindowLatencyBannerTest, LateTicksShowTheBannerUntilAPositionIsOpen) {
    const vc::test::ThemedApplication theme;
    vc::test::FakeTwsGateway fake;
    vc::test::FakeContractDetails es;
    es.Contract.ConId = 12;
    es.Contract.Symbol = "ES";
    es.Contract.LocalSymbol = "ESM6";
    es.Contract.LastTradeDateOrContractMonth = "21000618";
    fake.SetContractDetails({es});
    const std::int64_t now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    // Integer division drops the remainder, giving the start of the current five-minute candle:
    // 1000 would become 900.
    const std::int64_t open = now / 300 * 300;
    std::vector<vc::test::FakeBar> bars;
    double price = 6800;
    // Oldest first; the last bar starts 300 s before the current candle, which therefore gets no
    // bar of its own.
    for (int i = 40; i >= 1; --i) {
        // Moves between -3 and +3 points: for i = 40, 280 % 5 is 0, so the close is 6800 - 3 =
        // 6797. Each run of five bars adds up to zero, so the price ends the loop at 6800 again.
        const double close = price + ((i * 7) % 5 - 2) * 1.5;
        bars.push_back({std::to_string(open - i * 300), price, std::max(price, close) + 1.25,
                        std::min(price, close) - 1.25, close, std::to_string(900 + i * 13)});
        // The next bar opens where this one closed, and the quote and trades below start from the
        // last close.
        price = close;
    }
    fake.SetBars(bars);
    fake.SetGatewayTime(now * 1000);
    IbkrConnection connection(std::nullopt, vc::test::ProbingIbkrOptions());
    ASSERT_EQ(vc::test::RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 4440, "", "CME"})),
              std::nullopt);

    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    inputs.MarketDataProviderKind = [] { return std::optional(vc::core::connections::ConnectionKind::Ibkr); };
    ChartWindow window(inputs);
    // Otherwise closing the window would delete an object the stack also destroys.
    window.setAttribute(Qt::WA_DeleteOnClose, false);  // on the stack here
    window.resize(1100, 700);
    window.show();
    ASSERT_TRUE(RunUntil([&] { return fake.TickSubscriptions().size() == 2; }));
    QLabel* banner = window.LatencyBanner();
    EXPECT_FALSE(banner->isVisible());
    // Every trade stamped six seconds before it arrives.
    fake.SendQuote(now, price - 0.25, price);
    // The stamp is taken anew on each call, so the trades stay six seconds late however long a
    // wait lasts.
    const auto late = [&] {
        const std::int64_t sent = duration_cast<seconds>(system_clock::now().time_since_epoch()).count() - 6;
        for (int i = 0; i < 10; ++i) fake.SendTrade(sent, price + (i % 3) * 0.25, "1");
    };
    late();
    ASSERT_TRUE(RunUntil([&] {
        late();
        return banner->isVisible();
    })) << window.Latency().AverageMilliseconds().value_or(-1);
    EXPECT_TRUE(banner->text().startsWith("⚠ LATENCIA ALTA · ")) << banner->text().toStdString();
    EXPECT_TRUE(banner->text().endsWith(" ms — los datos llegan con retraso"));
    // Split at spaces, the text has the sign, two words and the dot as fields 0 to 3, so field 4
    // is the number. toInt gives 0 if it is not a plain integer, which fails the check below.
    const int shown = banner->text().section(' ', 4, 4).toInt();
    EXPECT_GT(shown, 1000) << banner->text().toStdString();
    // It floats over the chart's top centre, over the legend: its red shows in the window.
    RunUntil([&] { return !window.MainShield()->isVisible() && window.MainChart()->FramesPainted() > 0; });
    const QImage picture = window.grab().toImage();
    // Near both ends at mid height, mapped to the window's coordinates because the picture is of
    // the whole window.
    for (const int x : {5, banner->width() - 5})
        EXPECT_EQ(picture.pixelColor(banner->mapTo(&window, QPoint(x, banner->height() / 2))), QColor("#d32f2f")) << x;
    vc::test::KeepPicture(picture, "chart-window-latency-banner.png");

    // A position in the simulated account of the main panel: the banner goes, the status bar stays.
    auto& model = window.MainTradingPanel()->Model();
    model.ChooseDestination(0);  // "Simulado"
    ASSERT_TRUE(RunUntil([&] { return model.Session() && model.Session()->IsSimulated() && model.Session()->Armed(); }));
    model.SendMarket(vc::core::brokers::Side::Buy);
    // Late trades keep coming during this wait, so the banner cannot go merely because the delay
    // has eased.
    ASSERT_TRUE(RunUntil([&] {
        late();
        const auto latest = model.Session()->Latest();
        return latest && latest->PositionQuantity == 1 && !banner->isVisible();
    }));
    // isHidden looks at the label's own state, whether or not its parents are on screen.
    EXPECT_FALSE(window.StatusBar()->LatencyText()->isHidden());
    window.CloseConfirmed();
}

}  // namespace chart_window_latency_banner_test
