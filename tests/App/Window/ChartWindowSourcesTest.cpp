// A chart window's data source: simulated without a market-data provider, Interactive Brokers
// (through the connection service and the fake gateway) when the provider is an Interactive
// Brokers profile, with live ES candles on the chart; the bar-history cache's bars while the
// gateway is away, and live data again once it is back; the lower-timeframe window's recorded
// candles after the feed restarts; every chart covered until its own history is in.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QMenu>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/LoadingShield.h"
#include "App/Chart/LowerTimeframeWindow.h"
#include "App/Chart/SidePane.h"
#include "App/Window/ChartWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Connections/IbkrStatusBar.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Market/Timeframes.h"
#include "Storage/HistoryCache.h"
#include "Storage/TickStore.h"
#include "Support/RunUntil.h"
#include "Support/CandleFace.h"
#include "Support/FakeTws/FakeTwsFrames.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/DiskRefusingWrites.h"
#include "Support/Pictures.h"
#include "Support/Pixels.h"
#include "Support/ProbingIbkrOptions.h"
#include "Support/RunAwaitable.h"
#include "Support/TempFolder.h"

using vc::app::ChartWindow;
using vc::app::connections::IbkrConnection;
using vc::app::feeds::ChartSource;
using vc::test::FakeContractDetails;
using vc::test::FakeTwsGateway;
using namespace std::chrono;

namespace chart_window_sources_test {

// The ES contract the fake gateway answers with.
FakeContractDetails EsContract() {
    FakeContractDetails es;
    es.Contract.ConId = 12;
    es.Contract.Symbol = "ES";
    es.Contract.LocalSymbol = "ESM6";
    es.Contract.LastTradeDateOrContractMonth = "21000618";
    return es;
}

// `count` closed candles of the timeframe whose newest opens at `newest`, stored for "ESM6".
void FillCache(vc::storage::HistoryCache& cache, const vc::core::market::Timeframe& timeframe, std::int64_t newest,
               int count, double price) {
    std::vector<vc::core::market::FootprintCandle> candles;
    for (int i = count - 1; i >= 0; --i) {
        const double close = price + (i % 4 - 1.5);
        vc::core::market::FootprintCandle candle(static_cast<double>(newest - i * timeframe.Seconds), price,
                                                 std::max(price, close) + 1, std::min(price, close) - 1, close, 0.25);
        candle.SetBarVolume(500);
        candles.push_back(candle);
        price = close;
    }
    cache.Store("ES", "ESM6", timeframe, candles, candles.front().OpenTime(), std::nullopt);
}

std::int64_t NowSeconds() { return duration_cast<seconds>(system_clock::now().time_since_epoch()).count(); }

// Clicks the entry of the chart's context menu.
void ChooseFromMenu(vc::app::chart::FootprintChartControl* chart, const QString& text) {
    std::unique_ptr<QMenu> menu(chart->BuildContextMenu(10, 10));
    for (QAction* action : menu->actions())
        if (action->text() == text) return action->trigger();
    ADD_FAILURE() << "no entry " << text.toStdString();
}

// The cached bars of ES "ESM6" in the timeframe over the last ten days.
std::vector<vc::core::market::FootprintCandle> Cached(vc::storage::HistoryCache& cache, const vc::core::market::Timeframe& timeframe) {
    return cache.Load("ES", "ESM6", timeframe.Code, static_cast<double>(NowSeconds() - 10 * 86400), 0.25);
}

}  // namespace chart_window_sources_test

namespace {

using namespace chart_window_sources_test;

using vc::test::RunUntil;

TEST(ChartWindowSourcesTest, WithoutAMarketDataProviderTheWindowStaysSimulated) {
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    ChartWindow window(inputs);
    window.setAttribute(Qt::WA_DeleteOnClose, false);  // on the stack here
    EXPECT_EQ(window.CurrentSource(), ChartSource::Simulated);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("VeltranoCharts · ES · Simulado"));
    EXPECT_EQ(window.FeedStatus(), QStringLiteral("● Simulado ES: emitiendo ticks"));
    EXPECT_NE(window.IbkrFeed(), nullptr);
    window.SwitchSource(ChartSource::Rithmic);  // no Rithmic feed in the window: nothing happens
    EXPECT_EQ(window.CurrentSource(), ChartSource::Simulated);
    window.CloseConfirmed();
}

TEST(ChartWindowSourcesTest, AnInteractiveBrokersProviderFeedsLiveCandles) {
    FakeTwsGateway fake;
    fake.SetContractDetails({EsContract()});
    const std::int64_t now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    const std::int64_t open = now / 300 * 300;
    std::vector<vc::test::FakeBar> bars;
    double price = 6800;
    for (int i = 40; i >= 1; --i) {
        const double close = price + ((i * 7) % 5 - 2) * 1.5;
        bars.push_back({std::to_string(open - i * 300), price, std::max(price, close) + 1.25,
                        std::min(price, close) - 1.25, close, std::to_string(900 + i * 13)});
        price = close;
    }
    fake.SetBars(bars);
    fake.SetGatewayTime(now * 1000);  // the gateway's clock agrees with ours
    IbkrConnection connection(std::nullopt, vc::test::ProbingIbkrOptions());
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
    ASSERT_TRUE(RunUntil([&] { return fake.TickSubscriptions().size() == 2; }));
    fake.SendQuote(now, price - 0.25, price);
    for (int i = 0; i < 30; ++i) fake.SendTrade(now, price + (i % 3) * 0.25, std::to_string(1 + i % 4));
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
    ASSERT_TRUE(RunUntil([&] {
        picture = window.MainChart()->grab().toImage();
        return vc::test::CountNear(picture, vc::app::chart::palette::Up, 0, 0, picture.width(), picture.height()) > 200 &&
               vc::test::CountNear(picture, vc::app::chart::palette::Down, 0, 0, picture.width(), picture.height()) > 200;
    }));
    window.CloseConfirmed();
    EXPECT_TRUE(RunUntil([&] { return fake.TickSubscriptions().empty(); }));
}

TEST(ChartWindowSourcesTest, TicksThatCannotBeRecordedAreShownAndToldUntilTheyAreRecordedAgainWithNoneLost) {
    vc::test::TempFolder folder;
    auto store = std::make_shared<vc::storage::TickStore>(folder.Path() / "ticks.sqlite");
    FakeTwsGateway fake;
    fake.SetContractDetails({EsContract()});
    const std::int64_t now = NowSeconds();
    fake.SetBars({{std::to_string(now / 300 * 300 - 300), 6800, 6801, 6799, 6800.5, "900"}});
    fake.SetGatewayTime(now * 1000);
    IbkrConnection connection(std::nullopt, vc::test::ProbingIbkrOptions());
    ASSERT_EQ(vc::test::RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 4444, "", "CME"})), std::nullopt);
    vc::core::alerts::AlertLog alerts;
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    inputs.TickStore = store;
    inputs.Alerts = &alerts;
    inputs.MarketDataProviderKind = [] { return std::optional(vc::core::connections::ConnectionKind::Ibkr); };
    ChartWindow window(inputs);
    window.setAttribute(Qt::WA_DeleteOnClose, false);  // on the stack here
    window.show();
    ASSERT_TRUE(RunUntil([&] { return fake.TickSubscriptions().size() == 2; }));
    QLabel* recording = window.StatusBar()->RecordingText();
    const auto recorded = [&] { return store->Load("ES", static_cast<double>(now - 1), static_cast<double>(now + 1)).size(); };
    const auto messages = [&] {
        std::vector<std::string> all;
        for (const auto& entry : alerts.Entries()) all.insert(all.begin(), entry.Symbol + ": " + entry.Message);
        return all;
    };
    fake.SendTrade(now, 6800, "1");
    ASSERT_TRUE(RunUntil([&] { return recorded() == 1; }));
    EXPECT_TRUE(recording->isHidden());
    std::vector<QImage> pictures;
    window.resize(1280, 800);
    QCoreApplication::processEvents();
    vc::test::KeepPicture(window.grab().toImage(), "recording-fine-1280.png");

    {
        vc::test::DiskRefusingWrites full;
        for (int i = 1; i <= 5; ++i) fake.SendTrade(now, 6800 + i * 0.25, "1");
        ASSERT_TRUE(RunUntil([&] { return !window.RecordingProblem().empty(); }));
        EXPECT_TRUE(recording->isVisible());
        EXPECT_EQ(recording->text(), QStringLiteral("⚠ ES sin grabar"));
        EXPECT_EQ(recording->toolTip().toStdString(), "No se pueden grabar los ticks de ES: " + window.RecordingProblem() +
                                                          ". Se guardan en memoria y se grabarán en cuanto se pueda "
                                                          "escribir.");
        EXPECT_EQ(messages(), std::vector<std::string>{"ES: No se pueden grabar los ticks: " + window.RecordingProblem() +
                                                       ". Se guardan en memoria y se grabarán en cuanto se pueda "
                                                       "escribir."});
        // The chart shows what comes meanwhile.
        EXPECT_TRUE(RunUntil([&] { return window.MainEngine().Latest()->LastPrice == 6801.25; }));
        // Kept once the disk takes files again.
        for (const QSize size : {QSize(1100, 700), QSize(1280, 800)}) {
            window.resize(size);
            QCoreApplication::processEvents();
            pictures.push_back(window.grab().toImage());
        }
    }
    vc::test::KeepPicture(pictures[0], "recording-failing-1100.png");
    vc::test::KeepPicture(pictures[1], "recording-failing-1280.png");
    fake.SendTrade(now, 6802, "1");
    ASSERT_TRUE(RunUntil([&] { return recorded() == 7; }));
    ASSERT_TRUE(RunUntil([&] { return window.RecordingProblem().empty(); }));
    EXPECT_TRUE(recording->isHidden());
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1], "ES: Los ticks vuelven a grabarse.");
    window.CloseConfirmed();
}

// Two windows on one symbol record each trade once; when the first closes, the second records on,
// and a trade of the second that both had seen is neither lost nor written again.
TEST(ChartWindowSourcesTest, TwoWindowsOnOneSymbolRecordEachTradeOnceAlsoAfterTheFirstCloses) {
    vc::test::TempFolder folder;
    auto store = std::make_shared<vc::storage::TickStore>(folder.Path() / "ticks.sqlite");
    FakeTwsGateway fake;
    fake.SetContractDetails({EsContract()});
    const std::int64_t now = NowSeconds();
    fake.SetBars({{std::to_string(now / 300 * 300 - 300), 6800, 6801, 6799, 6800.5, "900"}});
    fake.SetGatewayTime(now * 1000);
    IbkrConnection connection(std::nullopt, vc::test::ProbingIbkrOptions());
    ASSERT_EQ(vc::test::RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 4445, "", "CME"})), std::nullopt);
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    inputs.TickStore = store;
    inputs.MarketDataProviderKind = [] { return std::optional(vc::core::connections::ConnectionKind::Ibkr); };
    auto first = std::make_unique<ChartWindow>(inputs);
    first->setAttribute(Qt::WA_DeleteOnClose, false);
    first->show();
    ChartWindow second(inputs);
    second.setAttribute(Qt::WA_DeleteOnClose, false);  // on the stack here
    second.show();
    ASSERT_TRUE(RunUntil([&] { return fake.TickSubscriptions().size() == 4; }));
    const auto recorded = [&] {
        return store->Load("ES", static_cast<double>(now - 1), static_cast<double>(now + 10)).size();
    };
    const auto shown = [](ChartWindow& window, double price) {
        return RunUntil([&] { return window.MainEngine().Latest()->LastPrice == price; });
    };
    // Several trades share a second: equal stamps are told apart by their number within it.
    for (int i = 0; i < 12; ++i) fake.SendTrade(now + i / 5, 6800 + i * 0.25, "1");
    ASSERT_TRUE(shown(*first, 6802.75) && shown(second, 6802.75));
    ASSERT_TRUE(RunUntil([&] { return recorded() >= 12; }));

    first->CloseConfirmed();
    first.reset();
    // The second of the last trades goes on: three more in it, then later ones.
    for (int i = 0; i < 3; ++i) fake.SendTrade(now + 2, 6805 + i * 0.25, "2");
    for (int i = 0; i < 4; ++i) fake.SendTrade(now + 3, 6806 + i * 0.25, "3");
    ASSERT_TRUE(shown(second, 6806.75));
    ASSERT_TRUE(RunUntil([&] { return recorded() >= 19; }));
    second.CloseConfirmed();
    const std::vector<vc::core::market::Tick> kept =
        store->Load("ES", static_cast<double>(now - 1), static_cast<double>(now + 10));
    std::vector<double> prices;
    for (const vc::core::market::Tick& tick : kept) prices.push_back(tick.Price);
    std::vector<double> sent;
    for (int i = 0; i < 12; ++i) sent.push_back(6800 + i * 0.25);
    for (int i = 0; i < 3; ++i) sent.push_back(6805 + i * 0.25);
    for (int i = 0; i < 4; ++i) sent.push_back(6806 + i * 0.25);
    EXPECT_EQ(prices, sent);
}

TEST(ChartWindowSourcesTest, WithoutTheGatewayTheChartsShowTheCacheUntilTheGatewayIsBack) {
    vc::test::TempFolder folder;
    auto cache = std::make_shared<vc::storage::HistoryCache>(folder.Path() / "history.sqlite");
    const std::int64_t now = NowSeconds();
    const std::int64_t newest = now / 3600 * 3600 - 3600;
    FillCache(*cache, vc::core::market::Timeframes::M5, newest, 50, 6700);
    FillCache(*cache, vc::core::market::Timeframes::H1, newest, 12, 6700);  // the top pane's; none for the bottom one
    const int port = FakeTwsGateway::RefusedPort();
    IbkrConnection connection(std::nullopt, vc::test::ProbingIbkrOptions());
    ASSERT_NE(vc::test::RunAwaitable(connection.ConnectAsync({"127.0.0.1", port, 4441, "", "CME"})), std::nullopt);

    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    inputs.HistoryCache = cache;
    inputs.MarketDataProviderKind = [] { return std::optional(vc::core::connections::ConnectionKind::Ibkr); };
    ChartWindow window(inputs);
    window.setAttribute(Qt::WA_DeleteOnClose, false);  // on the stack here
    EXPECT_EQ(window.CurrentSource(), ChartSource::Ibkr);
    // No connection under way and no profile to auto-connect: no start-up cover.
    EXPECT_FALSE(window.MainShield()->State().IsCovering());
    window.show();
    const QString offline = QStringLiteral("Sin conexión · velas de la caché hasta ") +
                            QDateTime::fromSecsSinceEpoch(newest).toString(QStringLiteral("dd/MM HH:mm"));
    ASSERT_TRUE(RunUntil([&] { return window.FeedStatus() == offline; })) << window.FeedStatus().toStdString();
    // The bottom pane's timeframe has no cached bars: it stays empty.
    ASSERT_TRUE(RunUntil([&] {
        return window.MainEngine().Latest()->Candles.Count() == 50 && window.Side(0)->Engine()->Latest()->Candles.Count() == 12 &&
               window.Side(1)->Engine()->Latest()->Candles.Count() == 0;
    }));
    EXPECT_EQ(window.MainEngine().Latest()->Candles[49].OpenTime(), static_cast<double>(newest));
    EXPECT_TRUE(window.ShowingCachedHistory());
    EXPECT_TRUE(window.MainShield()->isHidden());

    // The gateway comes up on that port and the user connects again: live data.
    FakeTwsGateway::Script script;
    script.Port = port;
    FakeTwsGateway fake(script);
    fake.SetContractDetails({EsContract()});
    fake.SetGatewayTime(now * 1000);
    ASSERT_EQ(vc::test::RunAwaitable(connection.ConnectAsync({"127.0.0.1", port, 4441, "", "CME"})), std::nullopt);
    ASSERT_TRUE(RunUntil([&] { return window.FeedStatus() == QStringLiteral("IBKR · ESM6"); }));
    EXPECT_FALSE(window.ShowingCachedHistory());
    ASSERT_TRUE(RunUntil([&] { return fake.TickSubscriptions().size() == 2; }));
    fake.SendTrade(NowSeconds(), 6725.5, "2");
    ASSERT_TRUE(RunUntil([&] { return window.MainEngine().Latest()->LastPrice == std::optional(6725.5); }));
    EXPECT_TRUE(window.MainEngine().ReceivingLiveData());
    window.CloseConfirmed();
}

// The lower-timeframe window's recorded candles are loaded again when a broker's feed restarts
// (another instrument) and when the source switches to a broker: ticks recorded after the window
// opened show up. (A simulated chart's inset takes the simulated market's trades alone.)
TEST(ChartWindowSourcesTest, ARestartedOrSwitchedFeedLoadsTheLowerTimeframeWindowsRecordedCandles) {
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    for (const bool switchSource : {false, true}) {
        SCOPED_TRACE(switchSource ? "source switched" : "instrument changed");
        vc::test::TempFolder folder;
        auto store = std::make_shared<vc::storage::TickStore>(folder.Path() / "ticks.sqlite");
        bool ibkrProvider = !switchSource;
        ChartWindow::Inputs inputs;
        inputs.Symbol = switchSource ? "NQ" : "ES";
        inputs.TickStore = store;
        inputs.PreferencesFile = folder.Path() / "preferences.json";
        inputs.Ibkr = &connection;
        inputs.MarketDataProviderKind = [&]() -> std::optional<vc::core::connections::ConnectionKind> {
            if (ibkrProvider) return vc::core::connections::ConnectionKind::Ibkr;
            return std::nullopt;
        };
        ChartWindow window(inputs);
        window.setAttribute(Qt::WA_DeleteOnClose, false);  // on the stack here
        auto preferences = window.Preferences();
        preferences.LowerTimeframeWindow = true;
        window.SavePreferences(preferences);

        const double now = static_cast<double>(NowSeconds());
        std::vector<vc::core::market::Tick> ticks;
        for (int i = 0; i < 20; ++i) ticks.push_back({now - 150 + i * 5, 20000.0 + (i % 3) * 0.25, 1, std::nullopt, std::nullopt});
        store->Save("NQ", ticks);
        if (switchSource) {
            ibkrProvider = true;
            window.SwitchSource(window.DesiredSource());
            ASSERT_EQ(window.CurrentSource(), ChartSource::Ibkr);
        } else {
            ASSERT_EQ(window.CurrentSource(), ChartSource::Ibkr);
            window.ShowSymbol("NQ");
        }
        const auto lower = window.LowerTimeframe()->Engine();
        EXPECT_TRUE(RunUntil([&] {
            const auto snapshot = lower->Latest();
            if (!snapshot || snapshot->Instrument.Symbol != "NQ") return false;
            for (const auto& candle : snapshot->Candles)
                if (candle.Low() < 20001) return true;  // the simulated NQ trades near 24000
            return false;
        }));
        window.CloseConfirmed();
    }
}

TEST(ChartWindowSourcesTest, ReloadingAChartForgetsItsCachedCandlesAndAsksTheGatewayAgain) {
    using vc::core::market::Timeframes;
    vc::test::TempFolder folder;
    auto cache = std::make_shared<vc::storage::HistoryCache>(folder.Path() / "history.sqlite");
    const std::int64_t now = NowSeconds();
    const std::int64_t open = now / 300 * 300;
    FillCache(*cache, Timeframes::M5, open - 4 * 3600, 1, 1000);  // bars the gateway does not have
    FillCache(*cache, Timeframes::H1, open / 3600 * 3600 - 5 * 3600, 1, 1000);
    FakeTwsGateway fake;
    fake.SetContractDetails({EsContract()});
    std::vector<vc::test::FakeBar> bars;
    for (int i = 40; i >= 1; --i) bars.push_back({std::to_string(open - i * 300), 6800, 6801.25, 6798.75, 6800.5, "900"});
    fake.SetBars(bars);
    fake.SetGatewayTime(now * 1000);
    IbkrConnection connection(std::nullopt, vc::test::ProbingIbkrOptions());
    ASSERT_EQ(vc::test::RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 4442, "", "CME"})), std::nullopt);
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    inputs.HistoryCache = cache;
    inputs.MarketDataProviderKind = [] { return std::optional(vc::core::connections::ConnectionKind::Ibkr); };
    ChartWindow window(inputs);
    window.setAttribute(Qt::WA_DeleteOnClose, false);  // on the stack here
    window.show();
    ASSERT_TRUE(RunUntil([&] { return window.FeedStatus() == QStringLiteral("IBKR · ESM6") && window.MainShield()->isHidden(); }))
        << window.FeedStatus().toStdString() << " / " << connection.LastError();
    const auto requests = [&](const std::string& barSize) {
        std::size_t n = 0;
        for (const auto& r : fake.RequestsWithId(20)) n += r.Fields[16] == barSize;
        return n;
    };
    ASSERT_TRUE(RunUntil([&] { return requests("5 mins") == 1 && requests("1 hour") == 1; }));
    const auto lowest = [](const std::vector<vc::core::market::FootprintCandle>& candles) {
        double low = 1e9;
        for (const auto& c : candles) low = std::min(low, c.Low());
        return low;
    };

    // The main chart: its timeframe leaves the cache and comes back from the gateway, stored again.
    ChooseFromMenu(window.MainChart(), QStringLiteral("Recargar velas"));
    EXPECT_EQ(window.NoticeText(), QStringLiteral("Recargando velas de este panel…"));
    EXPECT_TRUE(window.MainShield()->TitleText().startsWith(QStringLiteral("Recargando velas…")));
    ASSERT_TRUE(RunUntil([&] { return requests("5 mins") == 2 && window.MainShield()->isHidden(); }));
    ASSERT_TRUE(RunUntil([&] { return Cached(*cache, Timeframes::M5).size() == 40; }));
    EXPECT_GT(lowest(Cached(*cache, Timeframes::M5)), 6000);
    EXPECT_EQ(Cached(*cache, Timeframes::H1).size(), 1u);  // the other timeframes stay
    EXPECT_EQ(window.MainEngine().Latest()->Candles.Count(), 40);

    // The top pane (H1): its rows go and its history is asked for again.
    ChooseFromMenu(window.Side(0)->Chart(), QStringLiteral("Recargar velas"));
    EXPECT_TRUE(Cached(*cache, Timeframes::H1).empty());
    ASSERT_TRUE(RunUntil([&] { return requests("1 hour") == 2; }));
    EXPECT_EQ(requests("5 mins"), 2u);

    // Refreshing restarts the feed (the contract is looked up again) and leaves the cache alone.
    const std::size_t lookups = fake.RequestsWithId(9).size();
    ChooseFromMenu(window.MainChart(), QStringLiteral("Refrescar velas visibles"));
    EXPECT_EQ(window.NoticeText(), QStringLiteral("Refrescando velas visibles…"));
    ASSERT_TRUE(RunUntil([&] { return fake.RequestsWithId(9).size() > lookups && requests("5 mins") == 3; }));
    EXPECT_EQ(Cached(*cache, Timeframes::M5).size(), 40u);
    window.CloseConfirmed();
}

TEST(ChartWindowSourcesTest, OnSimulatedDataAChartReloadsAloneAndRefreshingIsRefused) {
    using vc::core::market::Timeframes;
    vc::test::TempFolder folder;
    const std::filesystem::path file = folder.Path() / "history.sqlite";
    auto cache = std::make_shared<vc::storage::HistoryCache>(file);
    const std::int64_t newest = NowSeconds() / 3600 * 3600 - 3600;
    FillCache(*cache, Timeframes::M5, newest, 5, 6700);
    FillCache(*cache, Timeframes::H1, newest, 5, 6700);
    std::vector<vc::core::market::FootprintCandle> nq{{static_cast<double>(newest), 24000, 24001, 23999, 24000.5, 0.25}};
    cache->Store("NQ", "NQM6", Timeframes::M5, nq, static_cast<double>(newest), std::nullopt);
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.HistoryCache = cache;
    ChartWindow window(inputs);
    window.setAttribute(Qt::WA_DeleteOnClose, false);  // on the stack here
    window.show();
    vc::core::chart::ChartEngine& top = *window.Side(0)->Engine();
    vc::core::chart::ChartEngine& bottom = *window.Side(1)->Engine();
    ASSERT_TRUE(RunUntil([&] {
        return window.MainShield()->isHidden() && window.Side(0)->Shield()->isHidden() &&
               window.Side(1)->Shield()->isHidden() && window.MainEngine().Latest()->Candles.Count() > 0 &&
               top.Latest()->HistoryLoads > 0 && bottom.Latest()->HistoryLoads > 0;
    }));

    ChooseFromMenu(window.MainChart(), QStringLiteral("Refrescar velas visibles"));
    EXPECT_EQ(window.NoticeText(), QStringLiteral("Refrescar no está disponible con datos simulados."));
    EXPECT_EQ(Cached(*cache, Timeframes::M5).size(), 5u);

    // The top pane (H1): its timeframe leaves the cache and it alone is made again, uncovered, on
    // the candles it showed (the simulated market is kept); the main chart and the bottom pane go
    // on as they were.
    window.MainEngine().FlushAsync().get();
    top.FlushAsync().get();
    bottom.FlushAsync().get();
    const auto mainBefore = window.MainEngine().Latest();
    const std::int64_t topLoads = top.Latest()->HistoryLoads;
    const std::int64_t bottomLoads = bottom.Latest()->HistoryLoads;
    const auto topBefore = top.Latest();
    ChooseFromMenu(window.Side(0)->Chart(), QStringLiteral("Recargar velas"));
    EXPECT_EQ(window.NoticeText(), QStringLiteral("Recargando velas de este panel…"));
    EXPECT_TRUE(Cached(*cache, Timeframes::H1).empty());
    EXPECT_EQ(Cached(*cache, Timeframes::M5).size(), 5u);
    EXPECT_EQ(cache->LatestContract("NQ"), std::optional<std::string>("NQM6"));
    for (const vc::app::chart::LoadingShield* shield : {window.MainShield(), window.Side(0)->Shield(), window.Side(1)->Shield()})
        EXPECT_FALSE(shield->State().IsCovering());
    ASSERT_TRUE(RunUntil([&] { return top.Latest()->HistoryLoads > topLoads; }));
    const auto reloaded = top.Latest();
    EXPECT_EQ(reloaded->Timeframe.Code, Timeframes::H1.Code);
    EXPECT_GT(reloaded->Candles.Count(), 24);
    ASSERT_GE(reloaded->Candles.Count(), topBefore->Candles.Count());
    for (int i = 0; i + 1 < topBefore->Candles.Count(); ++i)
        ASSERT_EQ(vc::test::Face(reloaded->Candles[i]), vc::test::Face(topBefore->Candles[i])) << "candle " << i;
    window.MainEngine().FlushAsync().get();
    bottom.FlushAsync().get();
    EXPECT_EQ(bottom.Latest()->HistoryLoads, bottomLoads);
    const auto mainAfter = window.MainEngine().Latest();
    ASSERT_GT(mainAfter->Candles.Count(), 0);
    EXPECT_EQ(mainAfter->Candles[0].OpenTime(), mainBefore->Candles[0].OpenTime());
    EXPECT_EQ(mainAfter->Candles[0].Close(), mainBefore->Candles[0].Close());

    // A cache that cannot be emptied is said, and the chart reloads all the same.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    const std::int64_t mainLoads = window.MainEngine().HistoryLoadsPosted();
    ChooseFromMenu(window.MainChart(), QStringLiteral("Recargar velas"));
    EXPECT_TRUE(window.NoticeText().startsWith(QStringLiteral("No se pudo vaciar la caché de velas: ")))
        << window.NoticeText().toStdString();
    EXPECT_EQ(window.MainEngine().HistoryLoadsPosted(), mainLoads + 1);
    window.CloseConfirmed();
}

// At start on the Interactive Brokers source, while the gateway's history is on its way: the main
// chart and both side panes are covered (the simulated history the side panes were given before the
// feed started lifts none), and each cover stays until that chart's own series is in.
TEST(ChartWindowSourcesTest, EveryChartStaysCoveredUntilItsOwnHistoryFromTheGatewayIsIn) {
    FakeTwsGateway fake;
    fake.SetContractDetails({EsContract()});
    const std::int64_t now = NowSeconds();
    fake.SetGatewayTime(now * 1000);
    fake.LeaveUnanswered([](const vc::test::FakeRequest& r) { return r.Id() == 20; });
    IbkrConnection connection(std::nullopt, vc::test::ProbingIbkrOptions());
    ASSERT_EQ(vc::test::RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 4444, "", "CME"})), std::nullopt);
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    inputs.MarketDataProviderKind = [] { return std::optional(vc::core::connections::ConnectionKind::Ibkr); };
    ChartWindow window(inputs);
    window.setAttribute(Qt::WA_DeleteOnClose, false);  // on the stack here
    window.resize(ChartWindow::DefaultWidth, ChartWindow::DefaultHeight);
    window.show();
    const std::vector<vc::app::chart::LoadingShield*> shields{window.MainShield(), window.Side(0)->Shield(),
                                                              window.Side(1)->Shield()};
    const std::vector<const vc::core::chart::ChartEngine*> engines{&window.MainEngine(), window.Side(0)->Engine().get(),
                                                                   window.Side(1)->Engine().get()};
    const auto covered = [&](std::size_t chart) {
        return shields[chart]->isVisible() && shields[chart]->State().IsCovering();
    };
    // The three series asked for (M5, H1 and D1); what the side panes were posted before them
    // published (the covers hear each snapshot on the engine's worker, and evaluate it on the UI
    // thread's next turn).
    ASSERT_TRUE(RunUntil([&] { return fake.RequestsWithId(20).size() == 3; }));
    for (int side = 0; side < 2; ++side) window.Side(side)->Engine()->FlushAsync().get();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    for (std::size_t chart = 0; chart < 3; ++chart) EXPECT_TRUE(covered(chart)) << chart;
    vc::test::KeepPicture(window.grab().toImage(), "charts-covered-while-loading.png");

    // Each series in, the bottom pane's first: only its own chart's cover lifts.
    const auto answer = [&](const std::string& barSize, std::int64_t seconds) {
        for (const auto& r : fake.RequestsWithId(20)) {
            if (r.Fields[16] != barSize) continue;
            std::vector<vc::test::FakeBar> bars;
            for (int i = 20; i >= 1; --i)
                bars.push_back({std::to_string(now / seconds * seconds - i * seconds), 6800, 6801.25, 6798.75, 6800.5, "900"});
            const int id = std::stoi(r.Fields[1]);
            fake.SendToAll(vc::test::FakeTwsFrames::HistoricalData(id, bars));
            fake.SendToAll(vc::test::FakeTwsFrames::HistoricalDataEnd(id, "20240301 09:00:00", "20240301 10:00:00"));
        }
    };
    answer("1 day", 86400);
    EXPECT_TRUE(RunUntil([&] { return !covered(2) && engines[2]->Latest()->Candles.Count() >= 20; }));
    EXPECT_TRUE(covered(0));
    EXPECT_TRUE(covered(1));
    answer("1 hour", 3600);
    answer("5 mins", 300);
    EXPECT_TRUE(RunUntil([&] { return !covered(0) && !covered(1); }));
    window.CloseConfirmed();
}

// The gateway falls silent past the connection's watch; the link is rebuilt while it is still
// silent, and the new link's history requests and tick subscriptions are lost (the gateway answers
// only the contract request, from its own records); then it answers again. Every chart gets its
// history and the ticks reach all three; meanwhile the status bar says that the gateway does not
// answer instead of "conectado".
TEST(ChartWindowSourcesTest, RequestsLostWhileTheGatewayWasSilentAreSentAgainOnceItAnswers) {
    FakeTwsGateway fake;
    fake.SetContractDetails({EsContract()});
    const std::int64_t now = NowSeconds();
    for (const auto& [barSize, seconds] : {std::pair<std::string, std::int64_t>{"5 mins", 300}, {"1 hour", 3600},
                                            {"1 day", 86400}}) {
        std::vector<vc::test::FakeBar> bars;
        for (int i = 20; i >= 1; --i)
            bars.push_back({std::to_string(now / seconds * seconds - i * seconds), 6800, 6801.25, 6798.75, 6800.5, "900"});
        fake.SetBarsFor(12, barSize, bars);
    }
    fake.SetGatewayTime(now * 1000);
    std::atomic<bool> silent{false};
    std::atomic<bool> subscribed{false};
    fake.LeaveUnanswered([&](const vc::test::FakeRequest& r) {
        // Silent, but a new link's contract requests are answered (from the gateway's own records)
        // until the chart subscribes to its ticks there; nothing after that.
        if (r.Id() == 97 && r.Connection >= 2) subscribed = true;
        return silent.load() && !(r.Id() == 9 && r.Connection >= 2 && !subscribed.load());
    });
    vc::app::connections::IbkrConnectionOptions options;
    options.ReconnectPeriod = milliseconds(30);
    options.LatencyPeriod = milliseconds(50);
    options.AttemptTimeout = seconds(2);
    options.SilentProbesForStall = 10;
    IbkrConnection connection(std::nullopt, options);
    ASSERT_EQ(vc::test::RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 4445, "", "CME"})), std::nullopt);
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    inputs.MarketDataProviderKind = [] { return std::optional(vc::core::connections::ConnectionKind::Ibkr); };
    ChartWindow window(inputs);
    window.setAttribute(Qt::WA_DeleteOnClose, false);  // on the stack here
    window.resize(1280, 800);
    window.show();
    const std::vector<const vc::core::chart::ChartEngine*> engines{&window.MainEngine(), window.Side(0)->Engine().get(),
                                                                   window.Side(1)->Engine().get()};
    const std::vector<vc::app::chart::LoadingShield*> shields{window.MainShield(), window.Side(0)->Shield(),
                                                              window.Side(1)->Shield()};
    const auto loads = [&] {
        std::vector<std::int64_t> counts;
        for (const auto* engine : engines) counts.push_back(engine->Latest()->HistoryLoads);
        return counts;
    };
    ASSERT_TRUE(RunUntil([&] {
        return fake.TickSubscriptions().size() == 2 && shields[0]->isHidden() && shields[1]->isHidden() &&
               shields[2]->isHidden();
    }));
    const QLabel* badge = window.StatusBar()->IbkrText();
    ASSERT_TRUE(RunUntil([&] { return badge->text().startsWith("IBKR · conectado · DU111111"); }));
    const auto first = connection.Gateway();

    silent = true;
    EXPECT_TRUE(RunUntil([&] { return badge->text() == "IBKR · el Gateway no responde…"; }))
        << badge->text().toStdString();
    vc::test::KeepPicture(window.StatusBar()->grab().toImage(), "status-bar-gateway-silent.png");
    // Dropped and rebuilt while silent: the new link's contract is answered, what follows is lost.
    ASSERT_TRUE(RunUntil([&] {
        const auto link = connection.Gateway();
        return link && link != first && connection.State() == vc::ibkr::TwsConnectionState::Connected;
    }));
    const auto onNewLink = [&](int id) {
        int n = 0;
        for (const auto& r : fake.RequestsWithId(id)) n += r.Connection >= 2;
        return n;
    };
    ASSERT_TRUE(RunUntil([&] { return onNewLink(20) == 3 && onNewLink(97) == 2; }));
    const std::vector<std::int64_t> before = loads();
    const auto second = connection.Gateway();
    // The new link's probes go unanswered: the silence goes on, and the bar says so. (The bar may
    // still show the first link's silence when the link was rebuilt between two turns of the loop.)
    ASSERT_TRUE(RunUntil([&] {
        return connection.Gateway() == second && connection.Silent() && badge->text() == "IBKR · el Gateway no responde…";
    })) << badge->text().toStdString();
    vc::test::KeepPicture(window.grab().toImage(), "chart-window-gateway-silent.png");

    silent = false;
    EXPECT_TRUE(RunUntil([&] {
        const std::vector<std::int64_t> after = loads();
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i] <= before[i] || !shields[i]->isHidden()) return false;
        return true;
    })) << "historias: " << loads()[0] << " " << loads()[1] << " " << loads()[2];
    ASSERT_TRUE(RunUntil([&] { return fake.TickSubscriptions().size() == 2; }));
    fake.SendTrade(NowSeconds(), 6803.75, "3");
    EXPECT_TRUE(RunUntil([&] {
        for (const auto* engine : engines)
            if (engine->Latest()->LastPrice != std::optional(6803.75)) return false;
        return true;
    }));
    EXPECT_TRUE(RunUntil([&] { return badge->text().startsWith("IBKR · conectado · DU111111"); }))
        << badge->text().toStdString();
    EXPECT_EQ(connection.Gateway(), second);  // the same link: nothing was rebuilt again
    window.CloseConfirmed();
}

// A contract the gateway has no bars for (an empty answer, or a refusal): the charts' loads still
// end, the recorded candles show and the tick backfill starts.
TEST(ChartWindowSourcesTest, WithoutBarHistoryTheRecordedCandlesShowAndTheBackfillStarts) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "empty");
        vc::test::TempFolder folder;
        auto store = std::make_shared<vc::storage::TickStore>(folder.Path() / "ticks.sqlite");
        const std::int64_t now = NowSeconds();
        std::vector<vc::core::market::Tick> ticks;
        for (int i = 0; i < 360; ++i)
            ticks.push_back({static_cast<double>(now - 1800 + i * 5), 6700.0 + (i % 8) * 0.25, 1, std::nullopt, std::nullopt});
        store->Save("ES", ticks);
        FakeTwsGateway fake;
        fake.SetContractDetails({EsContract()});
        fake.SetBars({});
        fake.SetGatewayTime(now * 1000);
        const auto history = [](const vc::test::FakeRequest& r) { return r.Id() == 20; };  // one contract: no volume look-ups
        if (refused) {
            fake.LeaveUnanswered(history);
            fake.OnRequest([history](FakeTwsGateway::Connection& c, const vc::test::FakeRequest& r) {
                if (history(r)) c.Send(vc::test::FakeTwsFrames::Error(std::stoi(r.Fields[1]), 162, "HMDS query returned no data"));
            });
        }
        IbkrConnection connection(std::nullopt, vc::test::ProbingIbkrOptions());
        ASSERT_EQ(vc::test::RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 4443, "", "CME"})), std::nullopt);
        ChartWindow::Inputs inputs;
        inputs.Symbol = "ES";
        inputs.Ibkr = &connection;
        inputs.TickStore = store;
        inputs.MarketDataProviderKind = [] { return std::optional(vc::core::connections::ConnectionKind::Ibkr); };
        ChartWindow window(inputs);
        window.setAttribute(Qt::WA_DeleteOnClose, false);  // on the stack here
        window.show();
        EXPECT_TRUE(window.MainShield()->TitleText().startsWith(QStringLiteral("Cargando datos…")));
        ASSERT_TRUE(RunUntil([&] {
            const auto snapshot = window.MainEngine().Latest();
            return snapshot->Candles.Count() >= 6 && snapshot->Candles[0].Low() >= 6700 && window.MainShield()->isHidden();
        }));
        // The side panes' empty series end their loads too.
        EXPECT_TRUE(RunUntil([&] { return window.Side(0)->Shield()->isHidden() && window.Side(1)->Shield()->isHidden(); }));
        EXPECT_TRUE(RunUntil([&] { return !fake.RequestsWithId(96).empty(); }));  // historical trades
        window.CloseConfirmed();
    }
}

}  // namespace
