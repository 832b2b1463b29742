/*
 * Covers the way from a raw option chain document to contracts with UTC times, and the choice of
 * underlying that decides which document to ask for. Parse relies on the symbol and timestamp
 * readers: an unreadable symbol drops one contract and an unreadable time leaves the last trade
 * empty, whereas a broken document structure throws. IsStale then judges that last trade against
 * the New York session.
 */
#include <gtest/gtest.h>

#include "Core/Common/Errors.h"
#include "Core/Gamma/OptionChains.h"
#include "Core/Gamma/UnderlyingIndex.h"
#include "Support/GammaDocuments.h"

namespace vc::test::gamma {
namespace {

using core::gamma::OptionChains;
using core::gamma::UnderlyingIndex;

TEST(OptionChainsTest, ContractSymbolsAreReadOrSkipped) {
    struct Case {
        const char* Symbol;
        bool Reads;
        const char* Root;
        c::year_month_day Expiry;
        bool Call;
        double Strike;
    };
    // A symbol is an upper-case root, a yymmdd date, C or P, and eight strike digits in
    // thousandths: 05200000 is 5200 and 00410500 is 410.5. Rows that must fail leave the other
    // members at their zero values, which are not compared.
    const Case cases[] = {
        {"SPXW240510C05200000", true, "SPXW", Date(2024, 5, 10), true, 5200.0},
        {"SPX240517P04800000", true, "SPX", Date(2024, 5, 17), false, 4800.0},
        {"SPY240517C00410500", true, "SPY", Date(2024, 5, 17), true, 410.5},
        {"spxw240510C05200000", false},
        {"SPXW240510X05200000", false},
        {"SPXW241345C05200000", false},  // month 13
        {"SPXW240230C05200000", false},  // 30 February
        {"SPXW240510C0520000", false},   // seven strike digits
        {"240510C05200000", false},      // no root
        {"", false},
    };
    for (const Case& k : cases) {
        const auto parsed = OptionChains::ParseOptionSymbol(k.Symbol);
        // The assertion comes first because the lines below dereference the result; a mismatch
        // ends the test here.
        ASSERT_EQ(parsed.has_value(), k.Reads) << k.Symbol;
        if (!parsed) continue;
        EXPECT_EQ(parsed->Root, k.Root);
        EXPECT_EQ(parsed->Expiry, k.Expiry);
        EXPECT_EQ(parsed->IsCall, k.Call);
        EXPECT_EQ(parsed->Strike, k.Strike);
    }
    // Both contracts expire on the same third Friday, so only the root tells them apart.
    EXPECT_TRUE((core::gamma::OptionContract{"SPX", Date(2024, 5, 17), false, 4800, 1, 0.2}.IsAmSettledMonthly()));
    EXPECT_FALSE((core::gamma::OptionContract{"SPXW", Date(2024, 5, 17), false, 4800, 1, 0.2}.IsAmSettledMonthly()));
}

TEST(OptionChainsTest, NewYorkTextsBecomeUtcAcrossDaylightSaving) {
    // 15:59 in New York is 20:59 UTC in winter, at five hours behind, and 19:59 UTC in summer, at
    // four.
    EXPECT_EQ(OptionChains::EasternTimestamp("2024-01-10T15:59:00"), UtcAt(2024, 1, 10, 20, 59));
    EXPECT_EQ(OptionChains::EasternTimestamp("2024-07-10T15:59:00"), UtcAt(2024, 7, 10, 19, 59));
    // Only the exact form with a T and seconds is read. A space, missing seconds, a zone suffix or
    // an impossible month gives no value instead of a guess.
    for (const char* bad : {"2024-01-10 15:59:00", "2024-01-10T15:59", "2024-01-10T15:59:00Z", "2024-13-10T15:59:00", ""})
        EXPECT_FALSE(OptionChains::EasternTimestamp(bad).has_value()) << bad;
}

TEST(OptionChainsTest, StalenessFollowsTheNewYorkSession) {
    const auto lastTrade = NewYorkAt(2024, 5, 8, 9, 29);  // Wednesday
    // The gap must exceed 45 minutes: 10:14 is exactly 45 after the last trade and 10:15 is 46.
    // Checks stop after 16:15, so the same old trade is no longer stale at 16:16.
    EXPECT_FALSE(OptionChains::IsStale(lastTrade, NewYorkAt(2024, 5, 8, 10, 14)));
    EXPECT_TRUE(OptionChains::IsStale(lastTrade, NewYorkAt(2024, 5, 8, 10, 15)));
    EXPECT_TRUE(OptionChains::IsStale(lastTrade, NewYorkAt(2024, 5, 8, 16, 15)));
    EXPECT_FALSE(OptionChains::IsStale(lastTrade, NewYorkAt(2024, 5, 8, 16, 16)));
    EXPECT_FALSE(OptionChains::IsStale(lastTrade, NewYorkAt(2024, 5, 11, 12, 0)));  // Saturday
    // With no known last trade there is nothing to measure, and the chain is not called stale.
    EXPECT_FALSE(OptionChains::IsStale(std::nullopt, NewYorkAt(2024, 5, 8, 12, 0)));
    EXPECT_FALSE(OptionChains::IsStale(NewYorkAt(2024, 5, 8, 11, 30), NewYorkAt(2024, 5, 8, 12, 15)));  // exactly 45 min
}

TEST(OptionChainsTest, ADocumentReadsEveryUsableElementInOrder) {
    // Six elements give four contracts: the unreadable symbol and the element without one are
    // dropped. A missing volatility, an open interest of the wrong kind or one of 0 still keeps
    // its contract.
    const std::string json = R"({"data":{"current_price":5012.25,"last_trade_time":"2024-05-08T15:59:00","options":[
        {"option":"SPXW240510C05200000","iv":0.15,"open_interest":120},
        {"option":"SPXW240510P05100000","open_interest":80},
        {"option":"SPXW240510P05000000","iv":0.2,"open_interest":"12"},
        {"option":"bad"},
        {"iv":0.3},
        {"option":"SPX240517P04800000","iv":0.25,"open_interest":0}]}})";
    const auto loaded = UtcAt(2024, 5, 8, 21);
    const auto chain = OptionChains::Parse(json, loaded);
    EXPECT_EQ(chain.Spot, 5012.25);
    EXPECT_EQ(chain.LoadedUtc, loaded);
    EXPECT_EQ(chain.LastTradeUtc, UtcAt(2024, 5, 8, 19, 59));
    ASSERT_EQ(chain.Contracts.size(), 4u);
    EXPECT_EQ(chain.Contracts[0], Contract(true, 5200, 120, 0.15, Date(2024, 5, 10)));
    EXPECT_EQ(chain.Contracts[1].ImpliedVolatility, 0.0);  // no "iv"
    EXPECT_EQ(chain.Contracts[2].OpenInterest, 0.0);       // open interest as text
    EXPECT_EQ(chain.Contracts[3].Root, "SPX");

    // The last trade time is optional, so a missing or misformatted one does not reject the
    // document.
    EXPECT_FALSE(OptionChains::Parse(R"({"data":{"current_price":1,"options":[]}})", loaded).LastTradeUtc);
    EXPECT_FALSE(
        OptionChains::Parse(R"({"data":{"current_price":1,"last_trade_time":"2024-05-08 15:59:00","options":[]}})", loaded)
            .LastTradeUtc);
}

TEST(OptionChainsTest, BrokenDocumentsFailWithAJsonError) {
    // The price must be a number and the options an array of objects. The bare 3 throws, unlike an
    // object with a bad symbol, which is only skipped.
    for (const char* bad : {"<html>no</html>", R"({"datos":{}})", R"({"data":[]})", R"({"data":{"current_price":1}})",
                            R"({"data":{"options":[]}})", R"({"data":{"current_price":"1","options":[]}})",
                            R"({"data":{"current_price":1,"options":{}}})", R"({"data":{"current_price":1,"options":[3]}})"}) {
        EXPECT_THROW((void)OptionChains::Parse(bad, UtcAt(2024, 1, 1)), core::common::JsonError) << bad;
    }
}

TEST(OptionChainsTest, UnderlyingsResolveFromTheChoiceOrTheFuturesSymbol) {
    // The flag opens the choice to gold and bitcoin, so MGC resolves only when it is true. Symbols
    // match in either letter case but without a contract month, and an explicit choice wins over
    // the symbol.
    EXPECT_EQ(UnderlyingIndex::Resolve("auto", "mes", false), UnderlyingIndex::Sp500());
    EXPECT_EQ(UnderlyingIndex::Resolve("auto", "NQ", false), UnderlyingIndex::Nasdaq100());
    EXPECT_FALSE(UnderlyingIndex::Resolve("auto", "MGC", false));
    EXPECT_EQ(UnderlyingIndex::Resolve("auto", "MGC", true), UnderlyingIndex::Gold());
    EXPECT_EQ(UnderlyingIndex::Resolve("auto", "MBT", true), UnderlyingIndex::Bitcoin());
    EXPECT_EQ(UnderlyingIndex::Resolve("nasdaq100", "ES", false), UnderlyingIndex::Nasdaq100());
    EXPECT_FALSE(UnderlyingIndex::Resolve("auto", "ESM4", false));
    // The file name is appended directly, so the base address has to end in a slash. The index
    // name gets a leading underscore and the fund's does not.
    EXPECT_EQ(UnderlyingIndex::Sp500().IndexChainUrl("https://x/api/"), "https://x/api/_SPX.json");
    EXPECT_EQ(UnderlyingIndex::Sp500().EtfChainUrl("https://x/api/"), "https://x/api/SPY.json");
    EXPECT_EQ(UnderlyingIndex::Gold().DoradeSymbol(), "/GC1");
    EXPECT_EQ(UnderlyingIndex::Sp500().DoradeSymbol(), "SPX");
}

}  // namespace
}  // namespace vc::test::gamma
