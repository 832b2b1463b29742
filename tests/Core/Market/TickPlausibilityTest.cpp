#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Core/Market/TickPlausibility.h"

namespace tick_plausibility_test {

using vc::core::market::FeedClock;
using vc::core::market::Tick;
using vc::core::market::TickPlausibility;

namespace {

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

Tick At(double price, double size = 1, double time = 1.7e9) { return Tick{time, price, size}; }

// What one Offer did: "+" admitted the trade, "-" refused it, "h" held it; "[a+r-]" when it
// admitted a trades and refused r (held ones among them).
std::string Verdict(TickPlausibility& guard, const Tick& tick) {
    std::size_t admitted = 0;
    const std::size_t refused = guard.Offer(tick, [&](const Tick&) { ++admitted; });
    if (admitted == 1 && refused == 0) return "+";
    if (admitted == 0 && refused == 1) return "-";
    if (admitted == 0 && refused == 0) return "h";
    return fmt::format("[{}+{}-]", admitted, refused);
}

std::string Verdicts(TickPlausibility& guard, const std::vector<Tick>& ticks) {
    std::string out;
    for (const Tick& t : ticks) out += Verdict(guard, t);
    return out;
}

std::string Repeat(const std::string& verdict, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += verdict;
    return out;
}

// A computer's clock and a steady clock the test moves.
struct Clocks {
    double Computer = 1.7e9;
    double Steady = 1000;
    std::shared_ptr<FeedClock> Feed(const std::string& name = "IBKR") {
        return std::make_shared<FeedClock>(name, [this] { return Computer; }, [this] { return Steady; });
    }
};

TEST(TickPlausibilityTest, MalformedTradesAreRefusedWithoutTouchingTheReference) {
    const Tick malformed[] = {At(0),         At(-5),        At(Nan),      At(Inf),         At(-Inf),
                              At(1e308 * 10), At(5000, -1), At(5000, Nan), At(5000, 1e12), At(5000, 1, Nan),
                              At(5000, 1, Inf)};
    TickPlausibility guard;
    for (const Tick& t : malformed) {
        EXPECT_FALSE(TickPlausibility::IsWellFormed(t)) << t.ToString();
        EXPECT_EQ(Verdict(guard, t), "-") << t.ToString();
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

TEST(TickPlausibilityTest, TradesStampedTooFarBeyondTheFeedsTimeAreHeldAndRefusedOnceATradeOnTimeShowsThemWrong) {
    constexpr double Now = 1.7e9;
    double clock = Now;
    TickPlausibility guard([&clock] { return clock; });
    struct Case {
        const char* name;
        double stamp;
        const char* verdict;
    };
    const Case cases[] = {
        {"an hour ago", Now - 3600, "+"},
        {"now", Now, "+"},
        {"a minute ahead: skew", Now + 60, "+"},
        {"at the tolerance", Now + TickPlausibility::MaxAheadSeconds, "+"},
        {"just beyond it", Now + TickPlausibility::MaxAheadSeconds + 0.5, "h"},
        {"a day ahead", Now + 86400, "h"},
        {"a year ahead", Now + 365 * 86400.0, "h"},
        {"back to now: the three were wrong", Now + 1, "[1+3-]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Verdict(guard, At(6800, 1, c.stamp)), c.verdict) << c.name;
    // A refused stamp leaves the price reference alone; a trade held until the clock comes near it
    // is admitted at the end.
    EXPECT_EQ(Verdict(guard, At(6800.25, 1, Now + 86400)), "h");
    clock = Now + 86400 - 60;
    EXPECT_EQ(guard.Settle([](const Tick&) {}), 0u);
    EXPECT_EQ(guard.Held(), 0u);
    EXPECT_EQ(Verdict(guard, At(1e7, 1, Now + 86400)), "-");
}

// The computer's clock 5 minutes behind the market's.
TEST(TickPlausibilityTest, AComputerClockMinutesSlowLosesNoTradeWhileTheFeedsTimeIsLearnedAndALoneStampADayAheadIsRefused) {
    for (const bool gatewayTells : {true, false}) {
        SCOPED_TRACE(gatewayTells ? "the gateway's time is known" : "the trades alone");
        Clocks clocks;
        const double market = clocks.Computer + 300;
        const auto feed = clocks.Feed(gatewayTells ? "IBKR" : "Rithmic");
        std::vector<std::string> told;
        feed->Told.connect([&](const std::string& text) { told.push_back(text); });
        if (gatewayTells) feed->NoteGateway(market);
        TickPlausibility guard(feed);
        std::string verdicts;
        std::size_t admitted = 0;
        for (int i = 0; i < 40; ++i) {
            if (i == 12) verdicts += Verdict(guard, At(6800, 1, market + 86400));
            std::size_t before = 0;
            guard.Offer(At(6800, 1, market + i * 0.1), [&](const Tick&) { ++before; });
            admitted += before;
            verdicts += before == 1 ? "+" : before == 0 ? "h" : fmt::format("[{}+]", before);
        }
        // Without the gateway's time, the run of trades that agree with one another teaches the
        // feed's time: its first trades wait for it, then go in with it.
        const std::string expected =
            gatewayTells ? std::string(12, '+') + "h" + std::string(28, '+')
                         : std::string(12, 'h') + "h" + std::string(7, 'h') + "[20+]" + std::string(20, '+');
        EXPECT_EQ(verdicts, expected);
        EXPECT_EQ(admitted, 40u);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].substr(0, 32), "El reloj del ordenador va 5 min ") << told[0];
        // What one stream learned opens nothing for another stream of the feed.
        TickPlausibility other(feed);
        EXPECT_EQ(Verdicts(other, {At(6800, 1, market + 5)}), gatewayTells ? "+" : "h");
    }
}

// The computer's clock set back 10 minutes, then forward again, while trades come.
TEST(TickPlausibilityTest, AComputerClockSetBackOrForwardMidStreamRefusesNothing) {
    Clocks clocks;
    TickPlausibility guard(clocks.Feed());
    double market = clocks.Computer;
    std::string verdicts;
    for (int i = 0; i < 60; ++i) {
        if (i == 20) clocks.Computer -= 600;
        if (i == 40) clocks.Computer += 900;
        verdicts += Verdict(guard, At(6800, 1, market));
        market += 1;
        clocks.Computer += 1;
        clocks.Steady += 1;
    }
    EXPECT_EQ(verdicts, std::string(60, '+'));
    // A lone stamp minutes beyond the market's time is still held, and refused by the next trade.
    EXPECT_EQ(Verdicts(guard, {At(6800, 1, market + 600), At(6800, 1, market)}), "h[1+1-]");
}

// A gateway probe now and then says the computer's clock is right, while the feed stamps every
// trade 10 minutes ahead.
TEST(TickPlausibilityTest, TheFeedsStampsAheadOfItsGatewayFollowOneRuleAndTheFeedIsNamed) {
    Clocks clocks;
    const auto feed = clocks.Feed();
    std::vector<std::string> told;
    feed->Told.connect([&](const std::string& text) { told.push_back(text); });
    feed->NoteGateway(clocks.Computer);
    TickPlausibility guard(feed);
    std::string verdicts;
    for (int i = 0; i < 200; ++i) {
        if (i % 25 == 0) feed->NoteGateway(clocks.Computer);
        verdicts += Verdict(guard, At(6800, 1, clocks.Computer + 600));
        clocks.Computer += 0.2;
        clocks.Steady += 0.2;
    }
    EXPECT_EQ(verdicts, std::string(19, 'h') + "[20+0-]" + std::string(180, '+'));
    EXPECT_EQ(told, std::vector<std::string>{FeedClock::StampsText("IBKR", 600)});
    EXPECT_EQ(told[0], "El feed de IBKR marca los ticks 10 min por delante de la hora de su pasarela; los ticks se "
                       "graban con la hora que marcan. El fallo está en el feed, no en el reloj del ordenador.");
}

TEST(TickPlausibilityTest, AClockOffByMoreThanADesktopClockDriftsIsNeverFollowedAndTheGatewayIsNamed) {
    Clocks clocks;
    const auto feed = clocks.Feed();
    std::vector<std::string> told;
    feed->Told.connect([&](const std::string& text) { told.push_back(text); });
    // A gateway 14 hours ahead: told as the gateway's, not followed; a lone stamp 10 hours ahead
    // is refused.
    feed->NoteGateway(clocks.Computer + 14 * 3600);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "La pasarela de IBKR da una hora que va 14 h por delante del reloj del ordenador; no se "
                       "sigue: los ticks se comprueban con el reloj del ordenador.");
    TickPlausibility guard(feed);
    EXPECT_EQ(Verdicts(guard, {At(6800, 1, clocks.Computer + 10 * 3600), At(6800, 1, clocks.Computer)}), "h[1+1-]");
    // A run of trades that agree with one another hours ahead teaches nothing: they are refused.
    std::string verdicts;
    for (int i = 0; i < TickPlausibility::RunThatMovesReference; ++i)
        verdicts += Verdict(guard, At(6800, 1, clocks.Computer + 15 * 3600 + i));
    EXPECT_EQ(verdicts, std::string(TickPlausibility::RunThatMovesReference - 1, 'h') + "[0+20-]");
    EXPECT_EQ(Verdict(guard, At(6800, 1, clocks.Computer + 15 * 3600 + 30)), "h");
    EXPECT_EQ(Verdict(guard, At(6800, 1, clocks.Computer)), "[1+1-]");
    // Within the bound, minutes off: followed.
    feed->NoteGateway(clocks.Computer + FeedClock::MaxLeadSeconds - 1);
    EXPECT_EQ(Verdict(guard, At(6800, 1, clocks.Computer + FeedClock::MaxLeadSeconds)), "+");
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], FeedClock::GapText(FeedClock::MaxLeadSeconds - 1));
}

// The gateway's clock off while the computer's clock and the trades agree (or the computer's clock
// off while the gateway and the trades agree): the gateway alone opens nothing, a lone stamp 15 min
// beyond the feed's time is still refused, and the clock named is the one the other two show wrong.
TEST(TickPlausibilityTest, AGatewayClockOffAloneOpensNothingAndOnlyTheClockTheTradesShowWrongIsNamed) {
    struct Case {
        const char* Name;
        double Gateway;  // the gateway's time less the computer's clock
        double Trades;   // the trades' stamps less the computer's clock
        std::string Told;
    };
    const Case cases[] = {
        {"the gateway 20 min ahead", 1200, 0, FeedClock::GatewayText("IBKR", 1200)},
        {"the gateway 20 min behind", -1200, 0, FeedClock::GatewayText("IBKR", -1200)},
        {"the computer 20 min slow", 1200, 1200, FeedClock::GapText(1200)},
        {"the computer 20 min fast", -1200, -1200, FeedClock::GapText(-1200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Clocks clocks;
        const auto feed = clocks.Feed();
        std::vector<std::string> told;
        feed->Told.connect([&](const std::string& text) { told.push_back(text); });
        feed->NoteGateway(clocks.Computer + c.Gateway);
        EXPECT_TRUE(told.empty()) << told.front();
        TickPlausibility guard(feed);
        std::string verdicts;
        for (int i = 0; i < 40; ++i) {
            // A lone stamp 15 min beyond the market's time, first and amid the trades.
            if (i == 0 || i == 30)
                verdicts += Verdict(guard, At(6800, 1, clocks.Computer + std::max(c.Trades, 0.0) + 900));
            verdicts += Verdict(guard, At(6800, 1, clocks.Computer + c.Trades));
            clocks.Computer += 2;
            clocks.Steady += 2;
        }
        EXPECT_EQ(verdicts, "h[1+1-]" + std::string(29, '+') + "h[1+1-]" + std::string(9, '+'));
        EXPECT_EQ(told, std::vector<std::string>{c.Told});
        // Another stream of the feed: the trades' time is open to it only where the gateway agreed.
        TickPlausibility other(feed);
        EXPECT_EQ(Verdict(other, At(6800, 1, clocks.Computer + c.Trades)), "+");
        EXPECT_EQ(Verdict(other, At(6800, 1, clocks.Computer + 1000)), c.Trades > 0 ? "+" : "h");
    }
    EXPECT_EQ(FeedClock::GatewayText("IBKR", 1200),
              "La pasarela de IBKR da una hora que va 20 min por delante del reloj del ordenador; no se sigue: los "
              "ticks se comprueban con el reloj del ordenador.");
}

// No gateway time and the computer's clock 5 minutes slow, whatever the market's pace (a thin
// contract, the night session): every trade is kept, held until its stream's time is learned; a
// lone stamp far ahead and a wild price are still refused.
TEST(TickPlausibilityTest, AThinMarketOnASlowComputerLosesNoTradeAndStillRefusesALoneStampAheadAndAWildPrice) {
    for (const double pace : {1.0, 5.0, 10.0, 12.0, 30.0, 300.0}) {
        SCOPED_TRACE(pace);
        Clocks clocks;
        TickPlausibility guard(clocks.Feed("Rithmic"));
        std::size_t admitted = 0, refused = 0;
        const auto offer = [&](double ahead, double price) {
            refused += guard.Offer(At(price, 1, clocks.Computer + ahead), [&](const Tick&) { ++admitted; });
        };
        for (int i = 0; i < 200; ++i) {
            if (i == 5 || i == 150) offer(300 + 900, 6800);  // a lone stamp 15 min beyond the market's
            if (i == 160) offer(300, 1e7);                    // a wild price
            offer(300, 6800 + 0.25 * (i % 8));
            clocks.Computer += pace;
            clocks.Steady += pace;
        }
        EXPECT_EQ(admitted, 200u);
        EXPECT_EQ(refused, 3u);
        EXPECT_EQ(guard.Held(), 0u);
    }
}

TEST(TickPlausibilityTest, HeldTradesThatDisagreeWithOneAnotherAreFollowedAsSeparateRunsUpToABound) {
    Clocks clocks;
    TickPlausibility guard(clocks.Feed());
    std::string verdicts;
    for (std::size_t run = 0; run < TickPlausibility::MaxHeldRuns + 1; ++run)
        verdicts += Verdict(guard, At(6800, 1, clocks.Computer + 1000 + 1000.0 * static_cast<double>(run)));
    EXPECT_EQ(verdicts, std::string(TickPlausibility::MaxHeldRuns, 'h') + "-");
    // The first run completes: its trades go in, the other held ones are refused.
    verdicts.clear();
    for (int i = 1; i < TickPlausibility::RunThatMovesReference; ++i)
        verdicts += Verdict(guard, At(6800, 1, clocks.Computer + 1000 + i));
    EXPECT_EQ(verdicts, std::string(TickPlausibility::RunThatMovesReference - 2, 'h') +
                            fmt::format("[{}+{}-]", TickPlausibility::RunThatMovesReference,
                                        TickPlausibility::MaxHeldRuns - 1));
}

TEST(TickPlausibilityTest, TheClockGapIsToldByHowMuch) {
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
