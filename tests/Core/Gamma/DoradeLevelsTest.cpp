/*
 * Covers the path of the Dorade levels from the download to the chart: documents are parsed into
 * expiries, secondary levels are merged in by date, one expiry is picked for a horizon, and its
 * values replace the computed ones or become extra lines. The download tests talk to a local HTTPS
 * server and count its requests, because sharing an answer shows only in the requests that are not
 * sent. The shared answers depend on the time passed in, so these tests choose the clock
 * themselves and never wait.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "Core/Common/Errors.h"
#include "Core/Common/HttpClient.h"
#include "Core/Gamma/DoradeLevels.h"
#include "Core/Gamma/GammaLevelsSettings.h"
#include "Support/GammaDocuments.h"
#include "Support/HttpsTestAuthority.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/TempFolder.h"

namespace vc::test::gamma {
namespace {

using core::gamma::DoradeExpiry;
using core::gamma::DoradeLevels;
using core::gamma::GammaLevels;
using core::gamma::GammaLevelsSettings;

TEST(DoradeLevelsTest, ThePrimaryDocumentGivesOneExpiryPerReadableItem) {
    const std::string json = DoradeJson({
        DoradeItem("2024-05-10", 2, Level("C1", 5100) + "," + Level("P1", 4900) + "," + Level("HVL", 5010)),
        DoradeItem("2024-05-10", 2, R"("C1":{"strike":"5100"},"HVL":{"strike":5000})", R"(,"spot_price":0)"),
        DoradeItem("2025-13-01", 1, ""),
        R"({"expiration_date":"15/03/2025","dte":1,"levels":{}})",
        R"({"expiration_date":null,"dte":1,"levels":{}})",
        DoradeItem("2024-05-17", 9, "", R"(,"spot_price":"5000","snapshot_at":"2024-05-08T10:30:00-04:00")"),
    });
    const auto expiries = DoradeLevels::Parse(json);
    // Of six items, the one with month 13, the one with day-first order and the one with a null
    // date are dropped without an error. Two items for the same day both stay.
    ASSERT_EQ(expiries.size(), 3u);
    EXPECT_EQ(expiries[0].Expiry, Date(2024, 5, 10));
    EXPECT_EQ(expiries[0].DaysToExpiry, 2);
    EXPECT_EQ(expiries[0].CallWall, 5100);
    EXPECT_EQ(expiries[0].PutWall, 4900);
    EXPECT_EQ(expiries[0].ZeroGamma, 5010);
    EXPECT_EQ(expiries[0].Spot, 5010.5);
    EXPECT_EQ(expiries[0].SnapshotAt, UtcAt(2024, 5, 8, 14, 30));
    EXPECT_FALSE(expiries[1].CallWall);  // a strike as text
    // A spot of 0 is a number and is kept, unlike the text "5000" in the last item, which counts
    // as absent.
    EXPECT_EQ(expiries[1].Spot, 0.0);
    EXPECT_FALSE(expiries[2].Spot);
    // 10:30 at an offset of -04:00 is 14:30 UTC.
    EXPECT_EQ(expiries[2].SnapshotAt, UtcAt(2024, 5, 8, 14, 30));
    EXPECT_TRUE(expiries[0].SecondaryLevels().empty());

    // These fail the whole document instead of dropping an item: text that is not JSON, a wrong
    // outer shape, or an item that lacks its date, day count or levels or has a fractional day
    // count. A date that is present but unreadable costs just its own item, as shown above.
    for (const char* bad : {"no", R"({"items":[]})", R"({"data":{}})", R"({"data":{"items":{}}})",
                            R"({"data":{"items":[{"dte":1,"levels":{}}]}})",
                            R"({"data":{"items":[{"expiration_date":"2024-05-10","levels":{}}]}})",
                            R"({"data":{"items":[{"expiration_date":"2024-05-10","dte":1.5,"levels":{}}]}})",
                            R"({"data":{"items":[{"expiration_date":"2024-05-10","dte":1}]}})"})
        EXPECT_THROW((void)DoradeLevels::Parse(bad), core::common::JsonError) << bad;
}

TEST(DoradeLevelsTest, SecondaryLevelsAttachByExpirationDate) {
    const auto primary = DoradeLevels::Parse(DoradeJson({DoradeItem("2024-05-10", 2, Level("C1", 5100)),
                                                         DoradeItem("2024-05-17", 9, Level("C1", 5200))}));
    // The entry "X" has no strike and is left out. The item for the 11th matches no primary
    // expiry, so it adds none, and its missing levels do no harm.
    const auto merged = DoradeLevels::MergeSecondary(
        primary, DoradeJson({R"({"expiration_date":"2024-05-10","levels":{"Ab1":{"strike":5050},"C2":{"strike":5150},"X":{}}})",
                             R"({"expiration_date":"2024-05-11"})"}));
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].SecondaryLevels(), (DoradeExpiry::LevelMap{{"Ab1", 5050}, {"C2", 5150}}));
    EXPECT_TRUE(merged[1].SecondaryLevels().empty());

    // Each of these values is set so that a leftover would show. Apply replaces the levels even
    // where the expiry has nothing to offer, which clears GammaFlip and LargeGamma, and TotalGex
    // passes through.
    GammaLevels own;
    own.CallWall = 1;
    own.AbsoluteGamma = 2;
    own.GammaFlip = 3;
    own.LargeGamma = {4};
    own.TotalGex = 9;
    const auto applied = DoradeLevels::Apply(own, merged[0]);
    EXPECT_EQ(applied.CallWall, 5100);
    EXPECT_FALSE(applied.PutWall);
    // The absolute gamma level comes from the secondary entry "Ab1". Without it, as for merged[1],
    // the own value 2 is dropped and not used as a fallback.
    EXPECT_EQ(applied.AbsoluteGamma, 5050);
    EXPECT_FALSE(applied.GammaFlip);
    EXPECT_TRUE(applied.LargeGamma.empty());
    EXPECT_EQ(applied.TotalGex, 9);
    EXPECT_FALSE(DoradeLevels::Apply(own, merged[1]).AbsoluteGamma);
}

TEST(DoradeLevelsTest, TheHorizonPicksTheFarthestExpiryInsideIt) {
    std::vector<DoradeExpiry> expiries;
    for (int dte : {0, 2, 5, 9, 30}) expiries.push_back({Date(2024, 5, 10 + dte), dte});
    // Within 7 days lie 0, 2 and 5, and the farthest wins. When all expiries lie beyond the
    // horizon, as with 9 and 30, the nearest is taken; only an empty list gives no result.
    EXPECT_EQ(DoradeLevels::ForHorizon(expiries, 7)->DaysToExpiry, 5);
    EXPECT_EQ(DoradeLevels::ForHorizon(expiries, 1)->DaysToExpiry, 0);
    EXPECT_EQ(DoradeLevels::ForHorizon({expiries[3], expiries[4]}, 7)->DaysToExpiry, 9);
    EXPECT_FALSE(DoradeLevels::ForHorizon({}, 7));
    std::vector<DoradeExpiry> twice{{Date(2024, 5, 10), 2}, {Date(2024, 5, 10), 2, 1.0}};
    EXPECT_FALSE(DoradeLevels::ForHorizon(twice, 7)->PutWall);  // the first of equal days
}

TEST(DoradeLevelsTest, ExtraLinesFollowTheSettings) {
    DoradeExpiry e;
    e.Secondary = std::make_shared<const DoradeExpiry::LevelMap>(
        DoradeExpiry::LevelMap{{"C2", 1}, {"P2", 2}, {"C3", 3}, {"Ab2", 4}, {"D+", 5}, {"CV", 6}});
    GammaLevelsSettings s;
    // The defaults draw no extra lines and yet want the secondary document, since the absolute
    // gamma level is read from it.
    EXPECT_TRUE(DoradeLevels::ExtraLines(e, s).empty());
    EXPECT_TRUE(DoradeLevels::WantsSecondary(s));
    s.DoradeSecondaryWallsPerSide = 2;
    s.ShowDoradeAbsGammaRunnersUp = true;
    s.ShowDoradeDelta = true;
    const auto lines = DoradeLevels::ExtraLines(e, s);
    std::vector<std::string> labels;
    for (const auto& l : lines) labels.push_back(l.Label);
    // Two walls per side allow C2, C3, P2 and P3, but P3 is not in the map and is passed over. CV
    // is there, but its setting is not switched on.
    EXPECT_EQ(labels, (std::vector<std::string>{"C2", "P2", "C3", "Ab2", "D+"}));
    EXPECT_EQ(lines[1].Color, *s.PutWallColor);
    EXPECT_EQ(lines[4].Color, *s.DeltaColor);
    GammaLevelsSettings none;
    none.ShowAbsoluteGamma = false;
    EXPECT_FALSE(DoradeLevels::WantsSecondary(none));
}

// Fixture with a key file path, a certificate authority and a server that answers 500 to targets
// containing "secondary" and an empty document to the rest. Members are built in the order of
// declaration: the key path needs the folder, and the server needs the authority.
class DoradeDownloadTest : public ::testing::Test {
protected:
    std::string Origin() const { return server.Url(root); }

    const std::string root = OwnRoot();
    TempFolder folder;
    std::filesystem::path key = folder / "dorade.key";
    HttpsTestAuthority authority;
    LoopbackHttpServer server{[](const LoopbackHttpServer::Request& r) {
                                  return LoopbackHttpServer::Reply{
                                      .Status = r.Target.find("secondary") != std::string::npos ? 500 : 200,
                                      .Body = DoradeJson({})};
                              },
                              authority.Server()};
};

TEST_F(DoradeDownloadTest, PostsTheSymbolWithTheKeyAndSharesTheAnswer) {
    // The temporary stream is closed at the end of the statement, so the key is on disk before the
    // download reads it. The blanks and the line break around it do not reach the header.
    std::ofstream(key) << "  clave-secreta\n";
    const std::string url = DoradeLevels::PrimaryLevelsUrl(Origin());
    EXPECT_EQ(DoradeLevels::SharedDownload(url, "SPX", key, UtcAt(2024, 5, 8)), DoradeJson({}));
    std::filesystem::remove(key);  // the shared answer needs no key: only the file's presence is checked first
    std::ofstream(key) << "otra";
    EXPECT_EQ(DoradeLevels::SharedDownload(url, "SPX", key, UtcAt(2024, 5, 8, 0, 0, 29)), DoradeJson({}));
    // The second call came 29 seconds after the first and was served from the shared answer, so
    // the server saw one request.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Target, root + "/api/v1/gamma/key-levels/primary");
    EXPECT_EQ(request.Body, R"({"symbol":"SPX"})");
    EXPECT_EQ(request.Header("Authorization"), "Bearer clave-secreta");
    EXPECT_EQ(request.Header("Content-Type"), "application/json; charset=utf-8");

    (void)DoradeLevels::SharedDownload(url, "SPX", key, UtcAt(2024, 5, 8, 0, 0, 31));
    (void)DoradeLevels::SharedDownload(url, "/GC1", key, UtcAt(2024, 5, 8, 0, 0, 31));
    // After 31 seconds the answer for SPX is too old and is fetched again, this time with the key
    // now in the file. The other symbol is a request of its own although URL and time are the
    // same.
    ASSERT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(server.Requests()[1].Header("Authorization"), "Bearer otra");
    EXPECT_EQ(server.Requests()[2].Body, R"({"symbol":"/GC1"})");

    // A failed answer is never handed out again.
    const std::string secondary = DoradeLevels::SecondaryLevelsUrl(Origin());
    EXPECT_THROW((void)DoradeLevels::SharedDownload(secondary, "SPX", key, UtcAt(2024, 5, 8)), core::common::HttpError);
    EXPECT_THROW((void)DoradeLevels::SharedDownload(secondary, "SPX", key, UtcAt(2024, 5, 8)), core::common::HttpError);
    // Both failed calls used the same URL, symbol and time, and each still reached the server: 3 +
    // 2 = 5.
    EXPECT_EQ(server.Requests().size(), 5u);
}

TEST_F(DoradeDownloadTest, AnEmptyKeyIsSentAsTheBareScheme) {
    // A file with nothing but blanks counts as present, so the request goes out instead of being
    // refused.
    std::ofstream(key) << " \n";
    (void)DoradeLevels::PostAsync(DoradeLevels::PrimaryLevelsUrl(Origin()), "NDX", key);
    EXPECT_EQ(server.Requests().at(0).Header("Authorization"), "Bearer");
}

TEST_F(DoradeDownloadTest, MissingKeyOrOfflineRefusesBeforeAnyTraffic) {
    try {
        (void)DoradeLevels::SharedDownload(DoradeLevels::PrimaryLevelsUrl(Origin()), "SPX", key, UtcAt(2024, 5, 8));
        // Reached only when nothing was thrown. The explicit try block is there because the
        // message is checked as well as the type.
        ADD_FAILURE();
    } catch (const core::common::InvalidOperationError& e) {
        EXPECT_EQ(std::string(e.what()), "falta la clave en " + key.string());
    }
    // The key now exists, so the second refusal can only come from the offline variable. The
    // environment belongs to the whole process and is cleared again before the next test.
    std::ofstream(key) << "k";
    ::setenv("VELTRANOCHARTS_OFFLINE", "1", 1);
    try {
        (void)DoradeLevels::SharedDownload(DoradeLevels::PrimaryLevelsUrl(Origin()), "SPX", key, UtcAt(2024, 5, 8));
        ADD_FAILURE();
    } catch (const core::common::InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "descargas desactivadas");
    }
    ::unsetenv("VELTRANOCHARTS_OFFLINE");
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(DoradeDownloadTest, AnAnswerOverTheCapFails) {
    std::ofstream(key) << "k";
    // The body is a single byte longer than the cap, and it consists of blanks so that size alone
    // is at issue.
    server.SetHandler([](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Reply{.Body = std::string(DoradeLevels::MaxBodyBytes + 1, ' ')};
    });
    EXPECT_THROW((void)DoradeLevels::PostAsync(DoradeLevels::PrimaryLevelsUrl(Origin()), "SPX", key),
                 core::common::HttpError);
}

}  // namespace
}  // namespace vc::test::gamma
