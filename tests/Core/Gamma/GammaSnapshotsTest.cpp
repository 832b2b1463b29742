/*
 * Exercises the path from option chains to what the user reads: Build turns an index chain and a
 * fund chain into levels, Lines turns levels into labelled and merged lines, and ResolveBasis with
 * FutureLevel moves index prices onto the futures contract. StatusText and FlipDetail then put the
 * same snapshot into words. The time is passed in as an argument, so the expiry and staleness
 * cases rest on fixed dates.
 */
#include <gtest/gtest.h>

#include "Core/Gamma/GammaLevelsSettings.h"
#include "Core/Gamma/GammaSnapshots.h"
#include "Support/GammaDocuments.h"

namespace vc::test::gamma {
namespace {

using core::gamma::GammaBasis;
using core::gamma::GammaLevels;
using core::gamma::GammaLevelsSettings;
using core::gamma::GammaLine;
using core::gamma::GammaSnapshot;
using core::gamma::GammaSnapshots;
using core::gamma::OptionChain;
using core::gamma::UnderlyingIndex;

TEST(GammaSnapshotsTest, TheBasisRefersToTheNextQuarterlyExpiryAndItsCarry) {
    EXPECT_EQ(GammaSnapshots::ThirdFriday(2024, 6), Date(2024, 6, 21));
    EXPECT_EQ(GammaSnapshots::ThirdFriday(2024, 3), Date(2024, 3, 15));
    // The contract rolls before it expires: on 15 June, six days ahead of the 21st, June still
    // counts, but on the 16th, with five days left, September is used. The December case shows the
    // same roll crossing into the next year.
    EXPECT_EQ(GammaSnapshots::NextQuarterlyExpiry(Date(2024, 6, 15)), Date(2024, 6, 21));
    EXPECT_EQ(GammaSnapshots::NextQuarterlyExpiry(Date(2024, 6, 16)), Date(2024, 9, 20));
    EXPECT_EQ(GammaSnapshots::NextQuarterlyExpiry(Date(2024, 12, 15)), Date(2025, 3, 21));
    // 5000 * (e^(0.0355 * 0.2) - 1) is about 35.63. A spot that is zero or NaN, or a negative time
    // to expiry, gives a basis of 0 instead of an error.
    EXPECT_NEAR(GammaSnapshots::FairValueBasis(5000, 0.0355, 0.2), 35.63, 0.005);
    EXPECT_EQ(GammaSnapshots::FairValueBasis(0, 0.0355, 0.2), 0);
    EXPECT_EQ(GammaSnapshots::FairValueBasis(NAN, 0.0355, 0.2), 0);
    EXPECT_EQ(GammaSnapshots::FairValueBasis(5000, 0.0355, -0.1), 0);

    GammaLevelsSettings s;
    const auto saturday = UtcAt(2024, 6, 15, 12);
    const GammaBasis fair = GammaSnapshots::ResolveBasis(s, UnderlyingIndex::Sp500(), 5000, saturday);
    EXPECT_EQ(fair.FutureExpiry, Date(2024, 6, 21));
    EXPECT_FALSE(fair.Expired);
    // The time fraction comes from the code under test, so the next checks cover the rate and the
    // formula, not the day count. The default settings carry the S&P 500 at 3.55 % and the Nasdaq
    // 100 at 4.1 %, and gold gets no basis.
    const double years = GammaSnapshots::FutureYearsToExpiry(Date(2024, 6, 21), saturday);
    EXPECT_NEAR(fair.Points, 5000 * (std::exp(0.0355 * years) - 1), 1e-9);
    EXPECT_NEAR(GammaSnapshots::ResolveBasis(s, UnderlyingIndex::Nasdaq100(), 18000, saturday).Points,
                18000 * (std::exp(0.041 * years) - 1), 1e-9);
    EXPECT_EQ(GammaSnapshots::ResolveBasis(s, UnderlyingIndex::Gold(), 2300, saturday).Points, 0);
    // In manual mode the given points are used as they are, with no carry calculation.
    s.BasisMode = "manual";
    s.ManualBasis = 42.5;
    EXPECT_EQ(GammaSnapshots::ResolveBasis(s, UnderlyingIndex::Sp500(), 5000, saturday).Points, 42.5);
    // On expiry day the contract is already past its end one minute after the 09:30 open, so the
    // time turns negative before the date changes.
    EXPECT_LT(GammaSnapshots::FutureYearsToExpiry(Date(2024, 6, 21), UtcAt(2024, 6, 21, 13, 31)), 0);  // 09:31 New York
}

TEST(GammaSnapshotsTest, PricesRoundToTheTickHalvesToEven) {
    // The two ties show the even rule: 5022.625 / 0.25 is 20090.5 and goes down to 20090, while
    // 5022.875 / 0.25 is 20091.5 and goes up to 20092. A tick of 0 leaves the price untouched.
    const std::pair<double, double> cases[] = {{5022.9, 5023.0}, {5022.625, 5022.5}, {5022.875, 5023.0}, {5022.1, 5022.0}};
    for (const auto& [price, rounded] : cases) EXPECT_EQ(GammaSnapshots::RoundToTick(price, 0.25), rounded) << price;
    EXPECT_EQ(GammaSnapshots::RoundToTick(5022.9, 0), 5022.9);
    // The basis is added before rounding: 4987.3 + 35.6 = 5022.9, which rounds to 5023.
    EXPECT_EQ(GammaSnapshots::FutureLevel(4987.3, 35.6, 0.25), 5023.0);
}

TEST(GammaSnapshotsTest, LinesAtTheSameLevelAreMergedInOrder) {
    // Three pairs share a price on purpose. The flip at 4990 stands alone and is missing from the
    // first result because its line is off by default.
    GammaLevels levels;
    levels.CallWall = 5100;
    levels.ZeroGamma = 5100;
    levels.PutWall = 4900;
    levels.LargeGamma = {4900, 5050};
    levels.AbsoluteGamma = 5050;
    levels.GammaFlip = 4990;
    const GammaLevelsSettings s;
    const auto lines = GammaSnapshots::Lines(levels, s);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (GammaLine{"Call Wall & Zero Gamma", 5100, "#dc4caf50"}));
    EXPECT_EQ(lines[1], (GammaLine{"Put Wall & LG1", 4900, "#dce53935"}));
    EXPECT_EQ(lines[2], (GammaLine{"Abs Gamma & LG2", 5050, "#dcffc107"}));

    GammaSnapshot snapshot;
    snapshot.Levels = levels;
    snapshot.ExtraLines = std::vector<GammaLine>{{"C2", 5150, "#1"}};
    snapshot.MaxPain = 5000;
    // With the call wall hidden, Zero Gamma no longer has a partner at 5100 and takes its own
    // place after the large-gamma lines. Merging therefore looks at visible lines only, and extra
    // lines come between the flip and max pain.
    GammaLevelsSettings more;
    more.ShowMaxPain = true;
    more.ShowGammaFlip = true;
    more.ShowCallWall = false;
    const auto all = GammaSnapshots::Lines(snapshot, more);
    std::vector<std::string> labels;
    for (const auto& l : all) labels.push_back(l.Label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Put Wall & LG1", "Abs Gamma & LG2", "Zero Gamma", "Gamma Flip", "C2",
                                                "Max Pain"}));
}

// A snapshot without notes or errors, whose last trade is at 15:59 New York time, so each test can
// add one condition at a time.
GammaSnapshot StatusSnapshot() {
    GammaSnapshot s;
    s.Underlying = UnderlyingIndex::Sp500();
    s.Chain.LoadedUtc = UtcAt(2024, 5, 8, 20, 5);
    s.Chain.LastTradeUtc = UtcAt(2024, 5, 8, 19, 59);
    s.Levels.Spot = 5012.34;
    s.Levels.TotalGex = -1.234e9;
    return s;
}

TEST(GammaSnapshotsTest, TheStatusLineTellsSourceTimeBasisAndWarnings) {
    const GammaLevelsSettings settings;
    const GammaBasis basis{35.63, Date(2024, 6, 21), false};
    const auto evening = UtcAt(2024, 5, 8, 21);  // 17:00 New York: never stale
    // Without a snapshot the error alone decides: none means the download is still under way and
    // is no warning, while a failure is one.
    EXPECT_EQ(GammaSnapshots::StatusText(nullptr, std::nullopt, settings, basis, evening),
              (core::gamma::GammaStatus{"Gamma: descargando la cadena de CBOE...", false}));
    EXPECT_EQ(GammaSnapshots::StatusText(nullptr, std::string("HttpError: sin conexión"), settings, basis, evening),
              (core::gamma::GammaStatus{"Gamma: error HttpError: sin conexión", true}));

    GammaSnapshot s = StatusSnapshot();
    const std::string head = "Gamma: CBOE 19:59 · SPX 5012.3 · basis +35.6 (21/06) · net GEX -1.23 B · venc. 30d";
    EXPECT_EQ(GammaSnapshots::StatusText(&s, std::nullopt, settings, basis, evening), (core::gamma::GammaStatus{head, false}));
    // A source label only adds a text segment; it does not raise the warning flag.
    s.SourceLabel = "Dorade 10/05";
    EXPECT_EQ(GammaSnapshots::StatusText(&s, std::nullopt, settings, basis, evening).IsWarning, false);
    s.SourceNote = "Dorade: descargando...";
    s.EtfError = "HttpError";
    // All the optional segments at once, to fix their order: levels source, note, load error, fund
    // error, expired contract.
    const auto warned = GammaSnapshots::StatusText(&s, std::string("JsonError: x"), settings,
                                                   GammaBasis{0, Date(2024, 5, 8), true}, UtcAt(2024, 5, 8, 17));
    EXPECT_EQ(warned.Text,
              "Gamma: CBOE 19:59 · SPX 5012.3 · basis +0.0 (08/05) · net GEX -1.23 B · venc. 30d · niveles Dorade 10/05"
              " · Dorade: descargando... · JsonError: x · SPY no disponible (HttpError) · CONTRATO VENCIDO EL 08/05: basis a 0");
    EXPECT_TRUE(warned.IsWarning);

    GammaSnapshot stale = StatusSnapshot();
    // One hour without trades inside the session is over the 45 minute limit. The text shows 14:00
    // because times are printed in UTC.
    stale.Chain.LastTradeUtc = NewYorkAt(2024, 5, 8, 10, 0);
    EXPECT_EQ(GammaSnapshots::StatusText(&stale, std::nullopt, settings, basis, NewYorkAt(2024, 5, 8, 11, 0)).Text,
              "Gamma: CBOE 14:00 · SPX 5012.3 · basis +35.6 (21/06) · net GEX -1.23 B · venc. 30d · CBOE SIN ACTUALIZAR "
              "DESDE 08/05 14:00: datos viejos");

    // Gold has no last trade here, so the load time 20:05 is shown, and the basis and net GEX
    // segments are left out.
    GammaSnapshot gold;
    gold.Underlying = UnderlyingIndex::Gold();
    gold.Chain.LoadedUtc = UtcAt(2024, 5, 8, 20, 5);
    gold.Levels.Spot = 2330.45;
    gold.SourceLabel = "Dorade 10/05";
    GammaLevelsSettings week;
    week.MaxDaysToExpiry = 7;
    EXPECT_EQ(GammaSnapshots::StatusText(&gold, std::string("x"), week, GammaBasis{}, evening),
              (core::gamma::GammaStatus{"Gamma: Dorade 20:05 · /GC1 2330.5 · venc. 7d · niveles Dorade 10/05 · x", true}));
}

TEST(GammaSnapshotsTest, TheFlipDetailShowsIndexFuturesAndDistance) {
    GammaSnapshot s;
    EXPECT_EQ(GammaSnapshots::FlipDetail(s, 5003.1, 35.6, 0.25), "sin flip en ±6 %");
    s.Levels.GammaFlip = 4987.3;
    // The distance is measured in index points, price minus flip: 5003.1 - 4987.3 = +15.8. The
    // rounded futures level plays no part in it.
    EXPECT_EQ(GammaSnapshots::FlipDetail(s, 5003.1, 35.6, 0.25), "flip 4987 → 5023.00 (+15.8 pts)");
    EXPECT_EQ(GammaSnapshots::FlipDetail(s, 4980, 35.6, 0.25), "flip 4987 → 5023.00 (-7.3 pts)");
}

TEST(GammaSnapshotsTest, BuildComputesLevelsSameDayStrikesAndMaxPain) {
    const auto now = NewYorkAt(2024, 5, 8, 10);
    OptionChain chain;
    chain.Spot = 5000;
    chain.LoadedUtc = now;
    // Two contracts expire on the day of the build and one nine days later, which is why three are
    // used but only two strikes count as same-day.
    chain.Contracts = {Contract(true, 5100, 1000, 0.15, Date(2024, 5, 8)), Contract(false, 4900, 1000, 0.15, Date(2024, 5, 8)),
                       Contract(true, 5200, 5000, 0.15, Date(2024, 5, 17), "SPX")};
    OptionChain fund;
    fund.Spot = 500;
    fund.Contracts = {Contract(false, 495, 900000, 0.15, Date(2024, 5, 9), "SPY")};
    GammaLevelsSettings settings;
    settings.ShowMaxPain = true;
    const GammaSnapshot s = GammaSnapshots::Build(UnderlyingIndex::Sp500(), chain, fund, settings, now, std::nullopt);
    EXPECT_EQ(s.Levels.ContractsUsed, 3);  // the S&P fund only reaches the large-gamma strikes
    EXPECT_EQ(s.ZeroDteStrikes.size(), 2u);
    // At both 4900 and 5100 the same-day options pay nothing, so the tie goes to the lower strike.
    EXPECT_EQ(s.MaxPain, 4900);
    // The fund's strike is scaled to the index: 495 with the fund at 500 becomes 4950 with the
    // index at 5000.
    EXPECT_EQ(s.Levels.LargeGamma.front(), 4950);
    EXPECT_FALSE(s.SourceLabel || s.SourceNote || s.ExtraLines || s.Comparison);

    // Leaving the fund out stops its strikes from reaching the levels, but its chain still travels
    // with the snapshot.
    settings.IncludeEtf = false;
    const GammaSnapshot without = GammaSnapshots::Build(UnderlyingIndex::Sp500(), chain, fund, settings, now, std::nullopt);
    EXPECT_TRUE(without.EtfChain.has_value());
    EXPECT_NE(without.Levels.LargeGamma.front(), 4950);
    settings.ShowMaxPain = false;
    EXPECT_FALSE(GammaSnapshots::Build(UnderlyingIndex::Sp500(), chain, fund, settings, now, std::nullopt).MaxPain);
}

}  // namespace
}  // namespace vc::test::gamma
