// A chart window fed from Rithmic by the loopback fake gateway: five-minute history bars, then
// live trades forming the newest candle, painted and grabbed off-screen.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include <QCoreApplication>
#include <QImage>
#include <QMenu>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/LoadingShield.h"
#include "App/Chart/SidePane.h"
#include "App/Window/ChartWindow.h"
#include "App/Connections/RithmicConnection.h"
#include "App/Feeds/RithmicFeedDriver.h"
#include "Core/Chart/ChartEngine.h"
#include "Rithmic/Rti/last_trade.pb.h"
#include "Rithmic/Rti/request_time_bar_replay.pb.h"
#include "Rithmic/Rti/response_time_bar_replay.pb.h"
#include "Support/FakeRithmic/LoopbackRithmic.h"
#include "Support/Pixels.h"
#include "Support/RunOnPool.h"

namespace rithmic_chart_window_test {

using namespace std::chrono;
using vc::app::ChartWindow;
using vc::app::connections::RithmicConnection;
using vc::test::FakeRithmicGateway;
using vc::test::LoopbackRithmic;
using vc::test::RunOnPool;

namespace {

constexpr int Ticker = 1;

// Runs the UI thread until `done` holds or the limit passes.
template <class Predicate>
bool RunUntil(Predicate done, milliseconds limit = milliseconds(10000)) {
    const auto until = steady_clock::now() + limit;
    while (!done()) {
        if (steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

// Bars of a slow random walk over the window asked, at most the last 300 of it.
std::vector<rti::ResponseTimeBarReplay> WalkBars(const rti::RequestTimeBarReplay& request) {
    const int seconds = request.bar_type_period() * 60;
    std::vector<rti::ResponseTimeBarReplay> bars;
    const int last = request.finish_index() - request.finish_index() % seconds;  // the forming bar is not sent
    int marker = std::max(request.start_index() - request.start_index() % seconds + seconds, last - 299 * seconds);
    double price = 6800;
    for (unsigned step = 0; marker <= last; marker += seconds, ++step) {
        const double drift = std::sin(step * 0.21) * 2.5 + std::sin(step * 0.053) * 1.5;
        const double open = std::round(price * 4) / 4;
        const double close = std::round((price + drift) * 4) / 4;
        rti::ResponseTimeBarReplay bar;
        bar.set_marker(marker);
        bar.set_open_price(open);
        bar.set_close_price(close);
        bar.set_high_price(std::max(open, close) + 1.25);
        bar.set_low_price(std::min(open, close) - 1.0);
        bar.set_volume(800 + step % 17 * 40);
        bars.push_back(bar);
        price = close;
    }
    return bars;
}

TEST(RithmicChartWindowTest, HistoryCandlesAndALiveCandleFromTheGateway) {
    LoopbackRithmic loopback;
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Bars = WalkBars; });
    RithmicConnection connection({loopback.Chooser(), LoopbackRithmic::ShortTiming()});
    ASSERT_EQ(RunOnPool(connection.ConnectAsync(loopback.Profile())),
              std::nullopt);

    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Rithmic = &connection;
    auto* window = new ChartWindow(std::move(inputs));
    window->resize(1100, 700);
    window->show();
    // The candles alone are counted below: the heads-up box, which grows a row before a session
    // opens, would cover some of them at some times of day.
    window->MainChart()->SetShowHud(false);
    window->SwitchSource(vc::app::feeds::ChartSource::Rithmic);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("VeltranoCharts · ES · Rithmic"));

    const auto candles = [&] { return window->MainEngine().Latest()->Candles.Count(); };
    ASSERT_TRUE(RunUntil([&] { return candles() >= 250; }));
    ASSERT_TRUE(RunUntil([&] { return window->FeedStatus() == QStringLiteral("Rithmic · ESZ5"); }));

    // Live trades into the forming candle, stamped now.
    const double now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 1000.0;
    const auto snapshot = window->MainEngine().Latest();
    const double last = snapshot->Candles[snapshot->Candles.Count() - 1].Close();
    const double prices[] = {last + 1, last + 2.5, last + 4, last + 3.25, last + 5.5};
    for (double price : prices) {
        rti::LastTrade trade;
        trade.set_template_id(150);
        trade.set_symbol("ESZ5");
        trade.set_trade_price(price);
        trade.set_trade_size(3);
        trade.set_ssboe(static_cast<int>(now));
        loopback.Gateway.Send(Ticker, trade);
    }
    ASSERT_TRUE(RunUntil([&] { return window->MainEngine().Latest()->LastPrice == std::optional<double>(prices[4]); }));
    // Frames of earlier snapshots may still be on their way: wait for one that shows the trades.
    ASSERT_TRUE(RunUntil([&] {
        const auto shown = window->MainChart()->PaintedSnapshot();
        return shown && shown->LastPrice == std::optional<double>(prices[4]);
    }));

    const QImage image = window->grab().toImage();
    const auto path = std::filesystem::current_path() / "rithmic-chart-window.png";
    image.save(QString::fromStdString(path.string()));
    const QRect chart(window->MainChart()->mapTo(window, QPoint(0, 0)), window->MainChart()->size());
    EXPECT_GT(vc::test::CountNear(image, vc::app::chart::palette::Up, chart.left(), chart.top(), chart.right(), chart.bottom(), 8), 200);
    EXPECT_GT(vc::test::CountNear(image, vc::app::chart::palette::Down, chart.left(), chart.top(), chart.right(), chart.bottom(), 8), 200);
    EXPECT_LT(window->Latency().AverageMilliseconds().value_or(0), 60000);

    window->close();
    delete window;
    RunOnPool(connection.DisposeAsync());
}

// "Recargar velas" on the top pane (H1 beside M5): only that timeframe is asked of the gateway
// again, only that chart loads new candles, under its own cover.
TEST(RithmicChartWindowTest, ASidePaneReloadsItsCandlesAlone) {
    LoopbackRithmic loopback;
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Bars = WalkBars; });
    RithmicConnection connection({loopback.Chooser(), LoopbackRithmic::ShortTiming()});
    ASSERT_EQ(RunOnPool(connection.ConnectAsync(loopback.Profile())), std::nullopt);
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Rithmic = &connection;
    auto* window = new ChartWindow(std::move(inputs));
    window->resize(1100, 700);
    window->show();
    window->SwitchSource(vc::app::feeds::ChartSource::Rithmic);
    const auto barRequests = [&](rti::RequestTimeBarReplay::BarType type, int period) {
        int count = 0;
        for (const auto& message : loopback.Gateway.Received(3, 202)) {
            const auto& request = static_cast<const rti::RequestTimeBarReplay&>(*message);
            count += request.bar_type() == type && request.bar_type_period() == period;
        }
        return count;
    };
    const auto minuteBarRequests = [&](int minutes) { return barRequests(rti::RequestTimeBarReplay::MINUTE_BAR, minutes); };
    vc::core::chart::ChartEngine& top = *window->Side(0)->Engine();
    // The histories load one after the other: main (M5), top (H1), then bottom (D1).
    ASSERT_TRUE(RunUntil([&] {
        return barRequests(rti::RequestTimeBarReplay::DAILY_BAR, 1) > 0 && window->Side(0)->Shield()->isHidden();
    }));
    ASSERT_EQ(top.Latest()->Timeframe.Code, "H1");
    // The loads already delivered are published before they are counted.
    window->MainEngine().FlushAsync().get();
    top.FlushAsync().get();
    const int mainRequests = minuteBarRequests(5);
    const int topRequests = minuteBarRequests(60);
    const std::int64_t mainLoads = window->MainEngine().Latest()->HistoryLoads;
    const std::int64_t topLoads = top.Latest()->HistoryLoads;
    ASSERT_GT(mainRequests, 0);
    ASSERT_GT(topRequests, 0);

    {
        const std::unique_ptr<QMenu> menu(window->Side(0)->Chart()->BuildContextMenu(10, 10));
        QAction* reload = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Recargar velas")) reload = action;
        ASSERT_NE(reload, nullptr);
        reload->trigger();
    }
    EXPECT_EQ(window->NoticeText(), QStringLiteral("Recargando velas de este panel…"));
    EXPECT_TRUE(window->Side(0)->Shield()->TitleText().startsWith(QStringLiteral("Recargando velas…")));
    EXPECT_FALSE(window->MainShield()->State().IsCovering());
    ASSERT_TRUE(RunUntil([&] {
        return minuteBarRequests(60) > topRequests && top.Latest()->HistoryLoads > topLoads &&
               window->Side(0)->Shield()->isHidden();
    }));
    EXPECT_GT(top.Latest()->Candles.Count(), 100);
    window->MainEngine().FlushAsync().get();
    EXPECT_EQ(minuteBarRequests(5), mainRequests);
    EXPECT_EQ(window->MainEngine().Latest()->HistoryLoads, mainLoads);
    EXPECT_EQ(window->FeedStatus(), QStringLiteral("Rithmic · ESZ5"));

    window->close();
    delete window;
    RunOnPool(connection.DisposeAsync());
}

}  // namespace

}  // namespace rithmic_chart_window_test
