/*
 * Runs the gamma levels service against a loopback HTTPS server and checks what it publishes. A
 * Request downloads the index chain, the fund's chain and, when the settings ask for it, Dorade's
 * levels, then raises either a snapshot or a failure text; Recompute builds a new snapshot from
 * data already held. The fixture owns the replies, the clock, the key file and the comparison log,
 * and tests change them between requests. Chain downloads are reused for thirty seconds of the
 * fixture's clock, so most tests move it 31 seconds before expecting fresh data.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "Core/Common/Errors.h"
#include "Core/Common/HttpClient.h"
#include "Core/Gamma/GammaComparisonLog.h"
#include "Core/Gamma/GammaLevelsService.h"
#include "Support/GammaDocuments.h"
#include "Support/HttpsTestAuthority.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/TempFolder.h"

namespace vc::test::gamma {
namespace {

using namespace std::chrono_literals;
using core::gamma::GammaComparisonLog;
using core::gamma::GammaLevelsService;
using core::gamma::GammaLevelsSettings;
using core::gamma::GammaServiceOptions;
using core::gamma::UnderlyingIndex;
using Request = LoopbackHttpServer::Request;
using Reply = LoopbackHttpServer::Reply;

// What a service raised, waited for in real time with a generous limit.
class ServiceEvents {
public:
    // Subscribes to both signals at once. The slots may run on another thread than the test, so
    // each takes the mutex before storing its event and waking Wait. Create this before the first
    // Request, or an early event is missed.
    explicit ServiceEvents(GammaLevelsService& service)
        : ready_(service.SnapshotReady().connect([this](GammaLevelsService::SnapshotPtr s) {
              std::lock_guard lock(mutex_);
              snapshots_.push_back(std::move(s));
              wake_.notify_all();
          })),
          failed_(service.Failed().connect([this](const std::string& text) {
              std::lock_guard lock(mutex_);
              failures_.push_back(text);
              wake_.notify_all();
          })) {}

    // Waits until `count` events in all were raised.
    bool Wait(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The count is cumulative since construction and adds snapshots and failures together, so
        // Wait(2) is satisfied by one of each. It returns false after 20 seconds.
        return wake_.wait_for(lock, 20s, [&] { return snapshots_.size() + failures_.size() >= count; });
    }
    GammaLevelsService::SnapshotPtr Snapshot(std::size_t i) {
        std::lock_guard lock(mutex_);
        return snapshots_.at(i);
    }
    std::string Failure(std::size_t i) {
        std::lock_guard lock(mutex_);
        // Failures are numbered apart from snapshots: Failure(0) is the first failure even if
        // several snapshots came before it. An index not yet reached throws.
        return failures_.at(i);
    }
    std::size_t Snapshots() {
        std::lock_guard lock(mutex_);
        return snapshots_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<GammaLevelsService::SnapshotPtr> snapshots_;
    std::vector<std::string> failures_;
    // Declared last so that the connections are made once the mutex and the lists exist, and are
    // cut before those are destroyed.
    boost::signals2::scoped_connection ready_, failed_;
};

// Ten in the morning in New York, so the contracts that expire on 8 May are in their last day and
// those of 10 May have two days left.
const c::sys_seconds ServiceNow = NewYorkAt(2024, 5, 8, 10);

// Around the index price of 5000: a call above and a put below for 10 May, and a pair at 5000
// itself that expires the same day.
std::vector<core::gamma::OptionContract> IndexContracts() {
    return {Contract(true, 5100, 5000, 0.15, Date(2024, 5, 10)), Contract(false, 4900, 8000, 0.17, Date(2024, 5, 10)),
            Contract(true, 5000, 3000, 0.15, Date(2024, 5, 8)), Contract(false, 5000, 3000, 0.15, Date(2024, 5, 8))};
}

// The two expiries carry different numbers, so a test can tell from the call wall, 5050 or 5100,
// which of them was applied.
std::string PrimaryDorade() {
    return DoradeJson({DoradeItem("2024-05-08", 0, Level("C1", 5050) + "," + Level("P1", 4950) + "," + Level("HVL", 5001)),
                       DoradeItem("2024-05-10", 2, Level("C1", 5100) + "," + Level("P1", 4900) + "," + Level("HVL", 4995))});
}

// Covers 10 May only. Its "Ab1" strike is the source of the published AbsoluteGamma.
std::string SecondaryDorade() {
    return DoradeJson({R"({"expiration_date":"2024-05-10","levels":{"Ab1":{"strike":5000},"C2":{"strike":5150}}})"});
}

// A loopback HTTPS server in the recorded formats, a clock the test moves, a key file and a log.
class GammaServiceTest : public ::testing::Test {
protected:
    GammaServiceTest() {
        std::ofstream(keyPath) << "clave-de-prueba";
        // The server starts with a placeholder handler and gets the real one here, since Answer
        // needs the fixture's members.
        server.SetHandler([this](const Request& r) { return Answer(r); });
    }

    // Holds the mutex that Set takes, so a reply is built from whole values even while a test is
    // changing them. The chain paths must match exactly; Dorade's two are recognised by their
    // ending, and anything else gets 404.
    Reply Answer(const Request& r) {
        std::lock_guard lock(mutex);
        if (r.Target == root + "/api/_SPX.json") return {.Status = chainStatus, .Body = chainBody, .Delay = chainDelay};
        if (r.Target == root + "/api/SPY.json") return {.Status = fundStatus, .Body = fundBody};
        if (r.Target.ends_with("/primary")) return {.Status = doradeStatus, .Body = doradeBody};
        if (r.Target.ends_with("/secondary")) return {.Status = secondaryStatus, .Body = SecondaryDorade()};
        return {.Status = 404};
    }

    // Points both the chain source and Dorade at the loopback server. The clock reads the fixture
    // through this, and the log is shared, so a test can inspect what the service recorded.
    GammaServiceOptions Options() {
        GammaServiceOptions o;
        o.Clock = [this] { return now.load(); };
        o.ChainBaseUrl = server.Url(root + "/api/");
        o.DoradeOrigin = server.Url(root);
        o.DoradeKeyPath = keyPath;
        o.ComparisonLog = log;
        return o;
    }

    // Counts exact matches of the path, including the fixture's prefix; adding the comparison
    // result adds 0 or 1.
    std::size_t Count(const std::string& target) {
        std::size_t n = 0;
        for (const auto& r : server.Requests()) n += r.Target == root + target;
        return n;
    }

    // Replies must be changed through here rather than by plain assignment, because Answer reads
    // the same fields under this mutex.
    void Set(auto& field, auto value) {
        std::lock_guard lock(mutex);
        field = value;
    }

    // Both base URLs given to the service start with this prefix, and Answer and Count compare
    // against it.
    const std::string root = OwnRoot();
    TempFolder folder;
    std::filesystem::path keyPath = folder / "dorade.key";
    std::shared_ptr<GammaComparisonLog> log = std::make_shared<GammaComparisonLog>(folder / "gamma-comparison.csv");
    // Atomic because the service may read the clock from its download while the test moves it.
    std::atomic<c::sys_seconds> now{ServiceNow};
    std::mutex mutex;
    // One status for each endpoint, so that a test can make a single source fail while the others
    // keep answering.
    int chainStatus = 200, fundStatus = 200, doradeStatus = 200, secondaryStatus = 200;
    std::string chainBody = ChainJson(5000, IndexContracts());
    // The fund trades at 500 against the index's 5000, a ratio of 10, so its put at 495 appears on
    // the index scale at 4950.
    std::string fundBody = ChainJson(500, {Contract(false, 495, 900000, 0.15, Date(2024, 5, 9), "SPY")});
    std::string doradeBody = PrimaryDorade();
    std::chrono::milliseconds chainDelay{0};
    HttpsTestAuthority authority;
    // Last member, therefore destroyed first: its handler uses the mutex and the reply fields
    // above. It also needs the authority, which must be built before it.
    LoopbackHttpServer server{[](const Request&) { return Reply{}; }, authority.Server()};
};

TEST_F(GammaServiceTest, OneRequestRunsAtATimeAndPublishesTheOwnLevels) {
    // The delay keeps the first download running while the next lines check that it is in progress
    // and that a second request is refused.
    Set(chainDelay, 300ms);
    GammaLevelsService service(Options());
    ServiceEvents events(service);
    EXPECT_TRUE(service.Request(UnderlyingIndex::Sp500(), GammaLevelsSettings{}));
    EXPECT_TRUE(service.IsDownloading());
    EXPECT_FALSE(service.Request(UnderlyingIndex::Sp500(), GammaLevelsSettings{}));
    ASSERT_TRUE(events.Wait(1));
    const auto snapshot = events.Snapshot(0);
    EXPECT_EQ(service.LastSnapshot(), snapshot);
    // Checked right after the event, so the service has to clear this flag before raising the
    // snapshot. The request further down, made from the same state, would otherwise be refused now
    // and then.
    EXPECT_FALSE(service.IsDownloading());
    EXPECT_EQ(snapshot->Chain.Spot, 5000);
    ASSERT_TRUE(snapshot->EtfChain);
    EXPECT_EQ(snapshot->Levels.LargeGamma.front(), 4950);  // the fund's put
    // With default settings Dorade plays no part: its label, note, extra lines and comparison stay
    // empty and its endpoint is not called.
    EXPECT_FALSE(snapshot->SourceLabel || snapshot->SourceNote || snapshot->ExtraLines || snapshot->Comparison);
    EXPECT_EQ(Count("/api/v1/gamma/key-levels/primary"), 0u);
    const auto requests = server.Requests();
    // One request for the index chain and one for the fund's; the refused call added none.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("User-Agent"), GammaLevelsService::UserAgent);
    EXPECT_EQ(requests[0].Header("Accept"), "application/json");
    EXPECT_TRUE(service.Request(UnderlyingIndex::Sp500(), GammaLevelsSettings{}));
    ASSERT_TRUE(events.Wait(2));
}

TEST_F(GammaServiceTest, TheOfflineSwitchFailsEveryRequest) {
    GammaLevelsService service(Options());
    ServiceEvents events(service);
    ::setenv("VELTRANOCHARTS_OFFLINE", "1", 1);
    // The request is still accepted while offline; the refusal arrives as a failure event, its
    // text made of the error's class and its message.
    ASSERT_TRUE(service.Request(UnderlyingIndex::Sp500(), GammaLevelsSettings{}));
    ASSERT_TRUE(events.Wait(1));
    EXPECT_EQ(events.Failure(0), "InvalidOperationError: descargas desactivadas");
    EXPECT_FALSE(service.LastSnapshot());
    ::setenv("VELTRANOCHARTS_OFFLINE", "", 1);
    ASSERT_TRUE(service.Request(UnderlyingIndex::Sp500(), GammaLevelsSettings{}));
    ASSERT_TRUE(events.Wait(2));
    ::unsetenv("VELTRANOCHARTS_OFFLINE");
    EXPECT_TRUE(service.LastSnapshot());
    // Both requests belong to the second attempt, so the offline one did not reach the server.
    EXPECT_TRUE(server.Requests().size() == 2u);
}

TEST_F(GammaServiceTest, ChainDownloadsAreSharedForThirtySecondsUnlessTheyFailed) {
    GammaLevelsSettings noFund;
    // Leaves the index chain as the only download, which keeps the counts below simple.
    noFund.IncludeEtf = false;
    GammaLevelsService first(Options()), second(Options());
    ServiceEvents a(first), b(second);
    ASSERT_TRUE(first.Request(UnderlyingIndex::Sp500(), noFund));
    ASSERT_TRUE(a.Wait(1));
    // The clock has not moved, so the second service is served from the first one's download: the
    // cache is shared between service objects, not held by each.
    ASSERT_TRUE(second.Request(UnderlyingIndex::Sp500(), noFund));
    ASSERT_TRUE(b.Wait(1));
    EXPECT_EQ(Count("/api/_SPX.json"), 1u);
    // Compares the contents, since each service built its own snapshot object.
    EXPECT_EQ(*a.Snapshot(0), *b.Snapshot(0));

    now = ServiceNow + 31s;
    Set(chainStatus, 503);
    ASSERT_TRUE(first.Request(UnderlyingIndex::Sp500(), noFund));
    ASSERT_TRUE(a.Wait(2));
    EXPECT_EQ(Count("/api/_SPX.json"), 2u);
    EXPECT_EQ(a.Failure(0), "HttpError: el servidor respondió con el estado 503");
    EXPECT_EQ(first.LastSnapshot(), a.Snapshot(0));  // the last snapshot is kept
    Set(chainStatus, 200);
    // Still at 31 seconds, yet it downloads again: a failed reply is not kept, so the count goes
    // from 2 to 3 without waiting.
    ASSERT_TRUE(second.Request(UnderlyingIndex::Sp500(), noFund));
    ASSERT_TRUE(b.Wait(2));
    EXPECT_EQ(Count("/api/_SPX.json"), 3u);
    EXPECT_EQ(b.Snapshots(), 2u);
}

TEST_F(GammaServiceTest, BadChainsFailTheRequestWithTheirClassAndKeepTheLastSnapshot) {
    GammaLevelsService service(Options());
    ServiceEvents events(service);
    ASSERT_TRUE(service.Request(UnderlyingIndex::Sp500(), GammaLevelsSettings{}));
    ASSERT_TRUE(events.Wait(1));
    const auto good = service.LastSnapshot();
    // Each text is the required beginning of the failure. The first case gives only the class,
    // leaving the parser's own wording open; the last has valid JSON but a price of 0.
    const std::pair<std::string, std::string> cases[] = {
        {"<html>mantenimiento</html>", "JsonError: "},
        {R"({"timestamp":"x"})", "JsonError: la cadena de opciones no tiene la propiedad \"data\""},
        {ChainJson(0, IndexContracts()), "GammaDataError: la cadena de opciones de SPX no trae un precio válido del subyacente"},
    };
    // Starts at 1 for the good snapshot. The first turn raises it to 2, and since that snapshot is
    // not a failure, the failure's index is 2 - 2 = 0.
    std::size_t events_ = 1;
    for (const auto& [body, text] : cases) {
        // Without this step the chain of the previous turn could be reused and the new body would
        // not be downloaded.
        now = now.load() + 31s;
        Set(chainBody, body);
        ASSERT_TRUE(service.Request(UnderlyingIndex::Sp500(), GammaLevelsSettings{}));
        ASSERT_TRUE(events.Wait(++events_));
        EXPECT_EQ(events.Failure(events_ - 2).rfind(text, 0), 0u) << events.Failure(events_ - 2);
        EXPECT_EQ(service.LastSnapshot(), good);
    }
}

TEST_F(GammaServiceTest, AFundFailureOnlyNamesItsClass) {
    GammaLevelsService service(Options());
    ServiceEvents events(service);
    // The index chain still answers, so a snapshot is published without the fund's data, and
    // EtfError holds the class name with no message.
    Set(fundStatus, 500);
    ASSERT_TRUE(service.Request(UnderlyingIndex::Sp500(), GammaLevelsSettings{}));
    ASSERT_TRUE(events.Wait(1));
    EXPECT_FALSE(events.Snapshot(0)->EtfChain);
    EXPECT_EQ(events.Snapshot(0)->EtfError, "HttpError");

    now = ServiceNow + 31s;
    Set(fundStatus, 200);
    // This reply arrives with status 200 and parses, but its price of -1 is rejected, which gives
    // another class than the HTTP failure.
    Set(fundBody, ChainJson(-1, {}));
    ASSERT_TRUE(service.Request(UnderlyingIndex::Sp500(), GammaLevelsSettings{}));
    ASSERT_TRUE(events.Wait(2));
    EXPECT_EQ(events.Snapshot(1)->EtfError, "GammaDataError");

    // A time-out of the fund chain is a fund failure too.
    GammaServiceOptions timing = Options();
    // Takes the place of the HTTPS download, so the time-out is raised at once instead of being
    // waited for.
    timing.Fetch = [this](const std::string& url, std::stop_token) -> std::string {
        if (url.ends_with("SPY.json")) throw core::common::HttpTimeoutError("sin respuesta en 60 s");
        return ChainJson(5000, IndexContracts());
    };
    GammaLevelsService timed(timing);
    ServiceEvents timedEvents(timed);
    ASSERT_TRUE(timed.Request(UnderlyingIndex::Sp500(), GammaLevelsSettings{}));
    ASSERT_TRUE(timedEvents.Wait(1));
    EXPECT_EQ(timedEvents.Snapshot(0)->EtfError, "HttpTimeoutError");
}

TEST_F(GammaServiceTest, DoradeLevelsReplaceTheOwnOnesAndEachFailureLeavesANote) {
    GammaLevelsSettings dorade;
    dorade.LevelsSource = "dorade";
    dorade.MaxDaysToExpiry = 7;
    GammaLevelsService service(Options());
    ServiceEvents events(service);

    // Dorade has not answered before, so there is nothing to fall back on but the own levels, and
    // the note names the error's class.
    Set(doradeStatus, 502);
    ASSERT_TRUE(service.Request(UnderlyingIndex::Sp500(), dorade));
    ASSERT_TRUE(events.Wait(1));
    EXPECT_EQ(events.Snapshot(0)->SourceNote, "DORADE NO DISPONIBLE (HttpError): niveles propios");
    EXPECT_FALSE(service.HasDoradeFor("SPX"));
    // Kept as the reference for the later steps, where Dorade's values take the place of these.
    const auto own = events.Snapshot(0)->Levels;

    Set(doradeStatus, 200);
    // The clock stands still here: a failed Dorade download is tried again on the very next
    // request.
    ASSERT_TRUE(service.Request(UnderlyingIndex::Sp500(), dorade));
    ASSERT_TRUE(events.Wait(2));
    const auto applied = events.Snapshot(1);
    EXPECT_TRUE(service.HasDoradeFor("SPX"));
    // The label shows the expiry applied, day before month: 10 May, not the one that ends today.
    EXPECT_EQ(applied->SourceLabel, "Dorade 10/05");
    EXPECT_FALSE(applied->SourceNote);
    EXPECT_EQ(applied->Levels.CallWall, 5100);
    EXPECT_EQ(applied->Levels.ZeroGamma, 4995);
    EXPECT_EQ(applied->Levels.AbsoluteGamma, 5000);
    // Dorade replaces the walls, the zero gamma and the absolute gamma, while the total stays the
    // one computed from the chain.
    EXPECT_EQ(applied->Levels.TotalGex, own.TotalGex);
    ASSERT_TRUE(applied->Comparison);
    // The comparison keeps the own value, although Levels now carries Dorade's.
    EXPECT_EQ((*applied->Comparison)[0].Own, own.CallWall);
    // Only complete pairs are logged. Each missing own level makes its negation 1 and takes one
    // line off the four.
    EXPECT_EQ(log->ReadAll().size(), 4u - !own.CallWall - !own.ZeroGamma - !own.PutWall - !own.AbsoluteGamma);
    const auto posted = server.Requests();
    for (const auto& r : posted)
        if (r.Method == "POST") {
            EXPECT_EQ(r.Body, R"({"symbol":"SPX"})");
            EXPECT_EQ(r.Header("Authorization"), "Bearer clave-de-prueba");
        }

    // Now earlier Dorade data exists, so the same kind of failure keeps it, call wall 5100
    // included, and only the note changes.
    now = ServiceNow + 31s;
    Set(doradeStatus, 500);
    ASSERT_TRUE(service.Request(UnderlyingIndex::Sp500(), dorade));
    ASSERT_TRUE(events.Wait(3));
    EXPECT_EQ(events.Snapshot(2)->SourceNote, "DORADE sin respuesta: se mantienen los datos anteriores");
    EXPECT_EQ(events.Snapshot(2)->Levels.CallWall, 5100);

    // Only the secondary labels fail this time. The primary levels still count as fresh, but
    // AbsoluteGamma is left empty; the 5000 of the second snapshot is not carried over.
    now = ServiceNow + 62s;
    Set(doradeStatus, 200);
    Set(secondaryStatus, 500);
    ASSERT_TRUE(service.Request(UnderlyingIndex::Sp500(), dorade));
    ASSERT_TRUE(events.Wait(4));
    EXPECT_EQ(events.Snapshot(3)->SourceNote, "Dorade: etiquetas secundarias no disponibles");
    EXPECT_FALSE(events.Snapshot(3)->Levels.AbsoluteGamma);

    // A valid reply without expiries is not treated as a failure: the earlier Dorade levels are
    // dropped, not kept, and the own ones return.
    now = ServiceNow + 93s;
    Set(doradeBody, DoradeJson({}));
    ASSERT_TRUE(service.Request(UnderlyingIndex::Sp500(), dorade));
    ASSERT_TRUE(events.Wait(5));
    EXPECT_EQ(events.Snapshot(4)->SourceNote, "DORADE SIN NIVELES: niveles propios");
    EXPECT_EQ(events.Snapshot(4)->Levels.CallWall, own.CallWall);  // own levels, a minute and a half later
    // Only its presence is compared; the clock is now 93 seconds past the one the reference was
    // computed at.
    EXPECT_EQ(events.Snapshot(4)->Levels.ZeroGamma.has_value(), own.ZeroGamma.has_value());

    // Looks through every other file directly in the folder, the comparison log among them, to
    // check that the key was not written there.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        if (entry.path() == keyPath) continue;
        std::ifstream in(entry.path());
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(text.find("clave-de-prueba"), std::string::npos) << entry.path();
    }
}

TEST_F(GammaServiceTest, ADoradeTimeOutIsHandledLikeItsOtherFailures) {
    GammaServiceOptions options = Options();
    // Replaces only Dorade's download; the chains still come from the loopback server, so own
    // levels are available.
    options.DoradeFetch = [](const std::string&, std::stop_token) -> std::string {
        throw core::common::HttpTimeoutError("sin respuesta en 20 s");
    };
    GammaLevelsService service(options);
    ServiceEvents events(service);
    GammaLevelsSettings dorade;
    dorade.LevelsSource = "dorade";
    ASSERT_TRUE(service.Request(UnderlyingIndex::Sp500(), dorade));
    ASSERT_TRUE(events.Wait(1));
    // Wait counts failures as well, so this confirms that the time-out led to a snapshot and not
    // to a failure event.
    ASSERT_EQ(events.Snapshots(), 1u);
    EXPECT_EQ(events.Snapshot(0)->SourceNote, "DORADE NO DISPONIBLE (HttpTimeoutError): niveles propios");
}

TEST_F(GammaServiceTest, RecomputeAppliesNewSettingsWithoutDownloading) {
    GammaLevelsService service(Options());
    ServiceEvents events(service);
    service.Recompute(GammaLevelsSettings{});  // nothing yet
    EXPECT_EQ(events.Snapshots(), 0u);
    ASSERT_TRUE(service.Request(UnderlyingIndex::Sp500(), GammaLevelsSettings{}));
    ASSERT_TRUE(events.Wait(1));
    const std::size_t requests = server.Requests().size();

    GammaLevelsSettings maxPain;
    maxPain.ShowMaxPain = true;
    service.Recompute(maxPain);
    ASSERT_EQ(events.Snapshots(), 2u);  // raised on this thread
    EXPECT_TRUE(events.Snapshot(1)->MaxPain);
    EXPECT_EQ(service.LastSnapshot(), events.Snapshot(1));

    GammaLevelsSettings dorade;
    dorade.LevelsSource = "dorade";
    // Dorade was not downloaded yet and Recompute does not fetch it, so the own levels are
    // published again with a note saying so.
    service.Recompute(dorade);
    EXPECT_EQ(events.Snapshot(2)->SourceNote, "Dorade: descargando...");
    EXPECT_EQ(events.Snapshot(2)->Levels, events.Snapshot(0)->Levels);
    EXPECT_EQ(server.Requests().size(), requests);
}

TEST_F(GammaServiceTest, ADownloadThatEndsAfterARecomputeIsRebuiltWithItsSettings) {
    std::mutex gate;
    std::condition_variable opened;
    // hold makes later downloads stop at the gate, waiting tells the test that one has reached it,
    // and open lets it go on. The gate guards all three, and they are declared before the service
    // because Fetch uses them by reference.
    bool hold = false, open = false, waiting = false;
    GammaServiceOptions options = Options();
    options.Fetch = [&](const std::string&, std::stop_token) {
        std::unique_lock lock(gate);
        if (hold) {
            waiting = true;
            opened.notify_all();
            opened.wait(lock, [&] { return open; });
        }
        return ChainJson(5000, IndexContracts());
    };
    GammaLevelsService service(options);
    ServiceEvents events(service);
    ASSERT_TRUE(service.Request(UnderlyingIndex::Sp500(), GammaLevelsSettings{}));
    ASSERT_TRUE(events.Wait(1));
    {
        std::lock_guard lock(gate);
        hold = true;
    }
    // The test relies on this request calling Fetch again, although the clock has not moved since
    // the first.
    ASSERT_TRUE(service.Request(UnderlyingIndex::Sp500(), GammaLevelsSettings{}));
    {
        std::unique_lock lock(gate);
        // Recompute must come after the download has started with the old settings; waiting for
        // the flag fixes that order without a sleep.
        ASSERT_TRUE(opened.wait_for(lock, 20s, [&] { return waiting; }));
    }
    GammaLevelsSettings newer;
    newer.ShowMaxPain = true;
    // Publishes the second event at once from the first chain, while the download is still held.
    service.Recompute(newer);
    {
        std::lock_guard lock(gate);
        open = true;
    }
    opened.notify_all();
    // The third event is the held download's. It was requested without max pain, so finding it
    // there proves that the snapshot was built with the newer settings.
    ASSERT_TRUE(events.Wait(3));
    EXPECT_TRUE(events.Snapshot(2)->MaxPain);
    EXPECT_TRUE(service.LastSnapshot()->MaxPain);
}

TEST_F(GammaServiceTest, ADoradeOnlyUnderlyingTakesSpotAndTimeFromDorade) {
    GammaLevelsSettings dorade;
    dorade.LevelsSource = "dorade";
    // A spot price of 0 is accepted from Dorade and published as it is, whereas a chain with price
    // 0 fails its request.
    Set(doradeBody, DoradeJson({DoradeItem("2024-05-10", 2, Level("C1", 2400), R"(,"spot_price":0)")}));
    GammaLevelsService service(Options());
    ServiceEvents events(service);
    ASSERT_TRUE(service.Request(UnderlyingIndex::Gold(), dorade));
    ASSERT_TRUE(events.Wait(1));
    const auto s = events.Snapshot(0);
    EXPECT_EQ(s->Levels.Spot, 0);
    EXPECT_EQ(s->Chain.LastTradeUtc, ServiceNow);
    EXPECT_EQ(s->Levels.CallWall, 2400);
    // No chain is downloaded for gold, so there are no own levels to compare and nothing reaches
    // the log.
    EXPECT_FALSE(s->Comparison);
    EXPECT_TRUE(service.HasDoradeFor("/GC1"));
    EXPECT_TRUE(log->ReadAll().empty());
    EXPECT_EQ(Count("/api/_SPX.json"), 0u);

    // The key is looked up again for a later request, so removing the file takes effect in a
    // running service. With no own levels to publish the request fails, even though Dorade data
    // from the first one exists.
    std::filesystem::remove(keyPath);
    now = ServiceNow + 31s;
    ASSERT_TRUE(service.Request(UnderlyingIndex::Gold(), dorade));
    ASSERT_TRUE(events.Wait(2));
    EXPECT_EQ(events.Failure(0), "InvalidOperationError: falta la clave en " + keyPath.string());
}

}  // namespace
}  // namespace vc::test::gamma
