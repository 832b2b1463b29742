#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Core/Market/TickPlausibility.h"

namespace tick_plausibility_test {

using vc::core::market::Tick;
using vc::core::market::TickPlausibility;

namespace {

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

Tick At(double price, double size = 1, double time = 1.7e9) { return Tick{time, price, size}; }

// "+" for an admitted trade, "-" for a refused one.
std::string Verdicts(TickPlausibility& guard, const std::vector<Tick>& ticks) {
    std::string out;
    for (const Tick& t : ticks) out += guard.Admit(t) ? '+' : '-';
    return out;
}

TEST(TickPlausibilityTest, MalformedTradesAreRefusedWithoutTouchingTheReference) {
    const Tick malformed[] = {At(0),         At(-5),        At(Nan),      At(Inf),         At(-Inf),
                              At(1e308 * 10), At(5000, -1), At(5000, Nan), At(5000, 1e12), At(5000, 1, Nan),
                              At(5000, 1, Inf)};
    TickPlausibility guard;
    for (const Tick& t : malformed) {
        EXPECT_FALSE(TickPlausibility::IsWellFormed(t)) << t.ToString();
        EXPECT_FALSE(guard.Admit(t)) << t.ToString();
    }
    EXPECT_FALSE(guard.HasReference());
    for (const Tick& t : {At(0.01), At(5000, 0), At(5000, TickPlausibility::MaxSize), At(1e308)})
        EXPECT_TRUE(TickPlausibility::IsWellFormed(t)) << t.ToString();
}

TEST(TickPlausibilityTest, PricesFarFromTheLastAdmittedOneAreRefused) {
    struct Case {
        const char* name;
        std::vector<double> prices;
        std::string verdicts;
    };
    const Case cases[] = {
        {"the first well-formed price is admitted", {6800, 6800.25}, "++"},
        {"stray prices around a steady market", {6800, 1e7, 6800.25, 1e308, 0.25, 6799.75}, "+-+--+"},
        {"up to twice and down to half the last admitted price",
         {6800, 13600, 6800, 3400, 1699.75, 6800.25, 6800},
         "++++--+"},
        {"a slow walk moves the reference with it", {100, 190, 360, 700, 1390}, "+++++"},
    };
    for (const Case& c : cases) {
        TickPlausibility guard;
        std::vector<Tick> ticks;
        for (const double p : c.prices) ticks.push_back(At(p));
        EXPECT_EQ(Verdicts(guard, ticks), c.verdicts) << c.name;
    }
}

TEST(TickPlausibilityTest, AFarRunThatAgreesMovesAWrongReference) {
    TickPlausibility guard;
    guard.Seed(1e7);  // a wrong price from a broken history
    std::vector<Tick> market(TickPlausibility::RunThatMovesReference, At(6800));
    market[7] = At(6801);
    EXPECT_EQ(Verdicts(guard, market), std::string(TickPlausibility::RunThatMovesReference - 1, '-') + "+");
    EXPECT_EQ(Verdicts(guard, {At(6800.5), At(1e7)}), "+-");

    // Stray prices that disagree with one another never add up to a run.
    TickPlausibility steady;
    steady.Seed(6800);
    std::vector<Tick> strays;
    for (int i = 0; i < 3 * TickPlausibility::RunThatMovesReference; ++i) strays.push_back(At(i % 2 ? 1e7 : 1));
    EXPECT_EQ(Verdicts(steady, strays), std::string(strays.size(), '-'));
    EXPECT_EQ(Verdicts(steady, {At(6800.25)}), "+");

    // A seed never replaces a reference; a reset forgets it.
    steady.Seed(1e7);
    EXPECT_EQ(Verdicts(steady, {At(6800)}), "+");
    steady.Reset();
    EXPECT_FALSE(steady.HasReference());
    EXPECT_EQ(Verdicts(steady, {At(1e7)}), "+");
}

TEST(TickPlausibilityTest, TradesStampedTooFarBeyondTheClockAreRefusedUntilTheClockComesNear) {
    constexpr double Now = 1.7e9;
    double clock = Now;
    TickPlausibility guard([&clock] { return clock; });
    struct Case {
        const char* name;
        double stamp;
        bool admitted;
    };
    const Case cases[] = {
        {"an hour ago", Now - 3600, true},
        {"now", Now, true},
        {"a minute ahead: skew", Now + 60, true},
        {"at the tolerance", Now + TickPlausibility::MaxAheadSeconds, true},
        {"just beyond it", Now + TickPlausibility::MaxAheadSeconds + 0.5, false},
        {"a day ahead", Now + 86400, false},
        {"a year ahead", Now + 365 * 86400.0, false},
        {"back to now", Now + 1, true},
    };
    for (const Case& c : cases) EXPECT_EQ(guard.Admit(At(6800, 1, c.stamp)), c.admitted) << c.name;
    // A refused stamp leaves the price reference alone, and passes once the clock is near it.
    EXPECT_FALSE(guard.Admit(At(1e7, 1, Now + 86400)));
    EXPECT_FALSE(guard.Admit(At(1e7, 1, Now + 2)));
    clock = Now + 86400 - 60;
    EXPECT_TRUE(guard.Admit(At(6800.25, 1, Now + 86400)));
}

// The computer's clock 5 minutes behind the market's.
TEST(TickPlausibilityTest, AComputerClockMinutesSlowFollowsTheFeedAndALoneStampADayAheadIsStillRefused) {
    using vc::core::market::FeedClock;
    constexpr double Market = 1.7e9;
    const double computer = Market - 300;
    for (const bool gatewayTells : {true, false}) {
        SCOPED_TRACE(gatewayTells ? "the gateway's time is known" : "the trades alone");
        FeedClock feed;
        std::vector<double> told;
        feed.GapFound.connect([&](double gap) { told.push_back(gap); });
        if (gatewayTells) feed.Note(Market, computer);
        TickPlausibility guard([&] { return computer; }, &feed);
        std::string verdicts;
        for (int i = 0; i < 40; ++i) {
            verdicts += guard.Admit(At(6800, 1, Market + i * 0.1)) ? '+' : '-';
            if (i == 30) verdicts += guard.Admit(At(6800, 1, Market + 86400)) ? '+' : '-';
        }
        // Without the gateway's time, a run of trades that agree with one another tells where the
        // market's time is; its first trades are refused meanwhile.
        const std::string first = gatewayTells ? std::string(20, '+')
                                               : std::string(TickPlausibility::RunThatMovesReference - 1, '-') + "+";
        EXPECT_EQ(verdicts, first + std::string(11, '+') + "-" + std::string(9, '+'));
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NEAR(told[0], 300, 5);
        EXPECT_NEAR(feed.AheadSeconds(), 300, 5);
        // Another stream of the same feed follows at once.
        TickPlausibility other([&] { return computer; }, &feed);
        EXPECT_TRUE(other.Admit(At(6800, 1, Market + 5)));
    }
}

TEST(TickPlausibilityTest, StampsThatDoNotAgreeOrAClockOffByMoreThanHalfADayAreNeverFollowed) {
    using vc::core::market::FeedClock;
    constexpr double Now = 1.7e9;
    FeedClock feed;
    int told = 0;
    feed.GapFound.connect([&](double) { ++told; });
    TickPlausibility guard([] { return Now; }, &feed);
    // Lone far stamps among normal ones, and far stamps that disagree with one another.
    std::vector<Tick> ticks;
    for (int i = 0; i < 3 * TickPlausibility::RunThatMovesReference; ++i)
        ticks.push_back(At(6800, 1, i % 2 ? Now + 600 * (i + 1) : Now - 1));
    EXPECT_EQ(Verdicts(guard, ticks), [&] {
        std::string v;
        for (std::size_t i = 0; i < ticks.size(); ++i) v += i % 2 ? '-' : '+';
        return v;
    }());
    EXPECT_EQ(feed.AheadSeconds(), 0);
    // Stamps within the tolerance are taken without moving anything.
    EXPECT_TRUE(guard.Admit(At(6800, 1, Now + 50)));
    feed.Note(Now + 16 * 3600, Now);  // a gateway clock off by 16 hours is broken
    EXPECT_EQ(feed.AheadSeconds(), 0);
    EXPECT_EQ(told, 0);
    feed.Note(Now + 30, Now);  // under a minute: followed, not told
    EXPECT_EQ(feed.AheadSeconds(), 30);
    feed.Note(Now - 90, Now);  // the computer's clock fast: told, nothing more allowed
    EXPECT_EQ(feed.AheadSeconds(), 0);
    EXPECT_EQ(told, 1);
}

TEST(TickPlausibilityTest, TheClockGapIsToldByHowMuch) {
    using vc::core::market::FeedClock;
    const struct {
        double gap;
        const char* amount;
    } cases[] = {{300.4, "5 min por detrás"}, {61, "1 min 1 s por detrás"}, {-45, "45 s por delante"},
                 {7260, "2 h 1 min por detrás"}, {3600, "1 h por detrás"}};
    for (const auto& c : cases)
        EXPECT_EQ(FeedClock::GapText(c.gap), std::string("El reloj del ordenador va ") + c.amount +
                                                  " de la hora del mercado; los ticks se siguen grabando con la hora "
                                                  "del mercado. Conviene poner en hora el reloj del sistema.");
}

}  // namespace

}  // namespace tick_plausibility_test
