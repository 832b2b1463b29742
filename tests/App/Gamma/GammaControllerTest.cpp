/*
 * Tests the two users of the gamma levels service, the controller that feeds a chart's overlay and
 * the watcher that feeds the regime badge, against a loopback server. Time is a variable of the
 * fixture: a test moves it forward, calls CheckDownload and then runs the Qt event loop until the
 * result shows. Both classes follow the same schedule, with the next download five minutes after a
 * success and one minute after a failure. The server's status for option chains can be switched
 * during a test to produce those failures.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <fstream>
#include <mutex>

#include "App/Chart/FootprintChartControl.h"
#include "App/Gamma/GammaController.h"
#include "App/Gamma/GammaRegimeBadge.h"
#include "App/Gamma/GammaRegimeWatcher.h"
#include "Core/Market/Timeframes.h"
#include "Support/GammaDocuments.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/TempFolder.h"

namespace gamma_controller_test {
namespace {

using namespace std::chrono_literals;
using vc::app::chart::FootprintChartControl;
using vc::app::gamma::GammaController;
using vc::app::gamma::GammaRegimeBadge;
using vc::app::gamma::GammaRegimeStatus;
using vc::app::gamma::GammaRegimeWatcher;
using vc::core::gamma::GammaLevelsService;
using vc::core::gamma::GammaLevelsSettings;
using vc::core::gamma::UnderlyingIndex;
using vc::core::market::Timeframes;
using vc::test::LoopbackHttpServer;
namespace data = vc::test::gamma;

// Runs the event loop until the condition holds (a generous real-time limit).
template <class F>
bool Until(F condition) {
    // Results of a download reach the objects under test while this thread handles events, so the
    // wait has to pump the loop; a plain sleep would leave them undelivered. On a timeout it
    // returns false, and the caller's ASSERT_TRUE stops the test.
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A Wednesday morning in New York; the refresh period is then 5 minutes.
const auto Start = data::NewYorkAt(2024, 5, 8, 10);

// Holds the clock, the server and the state that steers its replies. Each test builds its own
// service from it through Service().
class GammaFeedTest : public ::testing::Test {
protected:
    GammaFeedTest() {
        // The lock is needed because the handler reads the status while the test may be changing
        // it. That status applies to chain requests only: the paths ending in /primary and
        // /secondary answer normally even while the chains fail.
        server.SetHandler([this](const LoopbackHttpServer::Request& r) {
            std::lock_guard lock(mutex);
            if (r.Target.ends_with("/primary"))
                return LoopbackHttpServer::Reply{.Body = data::DoradeJson({data::DoradeItem("2024-05-10", 2, data::Level("C1", 5100))})};
            if (r.Target.ends_with("/secondary")) return LoopbackHttpServer::Reply{.Body = data::DoradeJson({})};
            return LoopbackHttpServer::Reply{.Status = status, .Body = Chain(r.Target)};
        });
    }

    std::string Chain(const std::string& target) {
        if (target.ends_with("SPY.json")) return data::ChainJson(500, {});
        // Heavy calls above the spot: a positive regime; heavy puts: a negative one.
        const bool calls = target.ends_with("_SPX.json") == positive;
        return data::ChainJson(5000, {data::Contract(calls, 5000, 10000, 0.15, data::Date(2024, 5, 10)),
                                      data::Contract(!calls, 5000, 10, 0.15, data::Date(2024, 5, 10))});
    }

    // Points both sources at the loopback server and reads the time from the fixture. The clock
    // captures the fixture itself, so a service must not be used after the test has ended.
    std::shared_ptr<GammaLevelsService> Service() {
        vc::core::gamma::GammaServiceOptions o;
        o.Clock = [this] { return now.load(); };
        o.ChainBaseUrl = server.Url(root + "/api/");
        o.DoradeOrigin = server.Url(root);
        o.DoradeKeyPath = key;
        return std::make_shared<GammaLevelsService>(std::move(o));
    }

    // Counts downloads by their SPX chain alone, since one download may ask for other files too.
    std::size_t Chains() {
        std::size_t n = 0;
        for (const auto& r : server.Requests()) n += r.Target.ends_with("_SPX.json");
        return n;
    }

    void Set(int value) {
        std::lock_guard lock(mutex);
        status = value;
    }

    const std::string root = data::OwnRoot();
    std::mutex mutex;
    int status = 200;
    bool positive = true;
    // Atomic because the service's clock may be read away from the test's thread; the status above
    // relies on the mutex instead.
    std::atomic<std::chrono::sys_seconds> now{Start};
    vc::test::TempFolder folder;
    std::filesystem::path key = folder / "dorade.key";
    // Declared last, so it is destroyed first, while the mutex, the status and the other members
    // used by its handler still exist.
    LoopbackHttpServer server;
};

TEST_F(GammaFeedTest, TheControllerDownloadsPublishesAndWaitsItsPeriod) {
    FootprintChartControl chart;
    GammaController controller(&chart, Service(), [this] { return now.load(); });
    controller.Configure(GammaLevelsSettings{}, "ES", Timeframes::M5);
    EXPECT_TRUE(controller.IsPolling());
    ASSERT_TRUE(chart.Gamma());
    EXPECT_EQ(chart.Gamma()->Settings.MaxDaysToExpiry, 1);  // resolved for M5
    ASSERT_TRUE(Until([&] { return chart.Gamma()->Snapshot != nullptr; }));
    EXPECT_EQ(controller.NextDownload(), Start + 5min);
    EXPECT_EQ(Chains(), 1u);

    // One second short of the period, so the check must start nothing. At exactly five minutes the
    // next check does start a download.
    now = Start + 4min + 59s;
    controller.CheckDownload();
    EXPECT_FALSE(controller.Service().IsDownloading());
    now = Start + 5min;
    controller.CheckDownload();
    // Both conditions matter: the request is counted when it reaches the server, which is before
    // its answer has been processed.
    ASSERT_TRUE(Until([&] { return !controller.Service().IsDownloading() && Chains() == 2; }));

    // A failure shows its text, keeps the snapshot and retries a minute later.
    Set(500);
    now = Start + 10min;
    controller.CheckDownload();
    ASSERT_TRUE(Until([&] { return chart.Gamma()->Error.has_value(); }));
    EXPECT_EQ(*chart.Gamma()->Error, "HttpError: el servidor respondió con el estado 500");
    EXPECT_TRUE(chart.Gamma()->Snapshot);
    // The failure happened at minute 10, so the retry is due at minute 11 and not at minute 15.
    EXPECT_EQ(controller.NextDownload(), Start + 11min);

    // A drawing option only: recomputed from the held chains, nothing downloaded.
    Set(200);
    // Counts requests of every kind, so the comparison below would also notice a download from the
    // other source.
    const std::size_t before = server.Requests().size();
    GammaLevelsSettings wider;
    wider.LineWidth = 4;
    controller.Configure(wider, "ES", Timeframes::M5);
    EXPECT_EQ(chart.Gamma()->Settings.LineWidth, 4);
    EXPECT_EQ(server.Requests().size(), before);

    // Hidden: no overlay, no polling; an instrument without an underlying likewise.
    controller.Configure(std::nullopt, "ES", Timeframes::M5);
    EXPECT_FALSE(chart.Gamma());
    EXPECT_FALSE(controller.IsPolling());
    controller.Configure(GammaLevelsSettings{}, "MGC", Timeframes::M5);
    EXPECT_FALSE(chart.Gamma());
}

TEST_F(GammaFeedTest, SwitchingToDoradeDownloadsAtOnce) {
    // Writes the key file named in the service's options before the service is built.
    std::ofstream(key) << "k";
    FootprintChartControl chart;
    GammaController controller(&chart, Service(), [this] { return now.load(); });
    controller.Configure(GammaLevelsSettings{}, "ES", Timeframes::H1);
    ASSERT_TRUE(Until([&] { return chart.Gamma() && chart.Gamma()->Snapshot; }));
    GammaLevelsSettings dorade;
    dorade.LevelsSource = "dorade";
    now = Start + 1min;  // well inside the refresh period
    controller.Configure(dorade, "ES", Timeframes::H1);
    // A snapshot from the chains is already held, so waiting for a snapshot alone would succeed at
    // once. The source label is empty on that one, and its presence marks the new download.
    ASSERT_TRUE(Until([&] { return chart.Gamma()->Snapshot && chart.Gamma()->Snapshot->SourceLabel.has_value(); }));
    // The value 5100 occurs only in the reply to /primary. The chains have a single strike, 5000,
    // so the level cannot have been computed from them.
    EXPECT_EQ(chart.Gamma()->Snapshot->Levels.CallWall, 5100);
}

TEST_F(GammaFeedTest, TheBadgeShowsTheRegimeAndKeepsItAfterAFailure) {
    GammaRegimeBadge badge;
    std::vector<GammaRegimeStatus> statuses;
    Set(500);
    GammaRegimeWatcher watcher(
        [&](GammaRegimeStatus s) {
            statuses.push_back(s);
            badge.Show(s);
        },
        Service(), [this] { return now.load(); });
    watcher.Configure("ES");
    EXPECT_EQ(statuses.front(), GammaRegimeStatus::Loading);
    EXPECT_EQ(badge.text(), QStringLiteral("Gamma …"));
    // With no earlier regime to fall back on, a failure makes the status unavailable. Later in the
    // test the same failure leaves the status alone.
    ASSERT_TRUE(Until([&] { return watcher.Status() == GammaRegimeStatus::Unavailable; }));
    EXPECT_EQ(badge.text(), QStringLiteral("Gamma n/d"));
    EXPECT_EQ(watcher.NextDownload(), Start + 1min);

    Set(200);
    now = Start + 1min;
    watcher.CheckDownload();
    ASSERT_TRUE(Until([&] { return watcher.Status() == GammaRegimeStatus::Positive; }));
    EXPECT_EQ(badge.text(), QString::fromUtf8("Gamma + · sticky"));
    EXPECT_TRUE(badge.toolTip().endsWith(QStringLiteral("convencion calls positivas / puts negativas.")));
    EXPECT_FALSE(badge.isHidden());

    Set(500);
    // The success at minute 1 made the next download due at minute 6, and the failure there moves
    // it to minute 7. The wait is on that time because the status, which must stay positive, gives
    // no sign that the attempt has ended.
    now = Start + 6min;
    watcher.CheckDownload();
    ASSERT_TRUE(Until([&] { return watcher.NextDownload() == Start + 7min; }));
    EXPECT_EQ(watcher.Status(), GammaRegimeStatus::Positive);

    watcher.Configure("MGC");
    EXPECT_EQ(watcher.Status(), GammaRegimeStatus::Hidden);
    EXPECT_TRUE(badge.isHidden());
    EXPECT_FALSE(watcher.IsPolling());

    // The remaining texts are checked on the badge directly, without a download behind them.
    // Showing a status also has to bring back the badge's own text after it was hidden.
    badge.Show(GammaRegimeStatus::Negative);
    EXPECT_EQ(badge.text(), QString::fromUtf8("Gamma \u2212 · volátil"));
    badge.Show(GammaRegimeStatus::Unknown);
    EXPECT_EQ(badge.text(), QStringLiteral("Gamma ?"));
}

TEST_F(GammaFeedTest, ADownloadEndingAfterItsChartClosedTouchesNothing) {
    auto chart = std::make_unique<FootprintChartControl>();
    auto controller = std::make_unique<GammaController>(chart.get(), Service(), [this] { return now.load(); });
    // Replaces the fixture's handler with one that answers after 300 ms, so the download is still
    // under way when its owners are destroyed.
    server.SetHandler([](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Reply{.Body = data::ChainJson(5000, {}), .Delay = 300ms};
    });
    controller->Configure(GammaLevelsSettings{}, "ES", Timeframes::M5);
    // The controller goes first because it was given a plain pointer to the chart.
    controller.reset();
    chart.reset();
    // Running the loop for 800 ms outlasts the delayed answer, so a late result would be delivered
    // within the test. Reaching the end without a crash is the whole check.
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 800) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    SUCCEED();
}

}  // namespace
}  // namespace gamma_controller_test
