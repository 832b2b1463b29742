// The choice rules of the front contract: expiries, the front month, the nearest contracts and
// the most liquid of them.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ibkr/ContractLiquidity.h"
#include "Ibkr/FrontMonth.h"

using namespace vc::ibkr;
using namespace std::chrono;
using Candidate = FrontMonth::Candidate;

namespace {

// The conversion does not reject a day the month lacks: Day(2023, 2, 30) would give 2 March.
// Expected values must therefore be real dates.
sys_days Day(int y, unsigned m, unsigned d) { return sys_days(year(y) / month(m) / day(d)); }

TEST(FrontMonthTest, ParseExpiry) {
    // Only eight or six digits forming a real date give an expiry. 20240230 must come back empty
    // rather than roll over to 1 March, and 202402 against 202302 shows that the last day follows
    // leap years.
    const std::pair<const char*, std::optional<sys_days>> cases[] = {
        {"20240315", Day(2024, 3, 15)},
        {"202403", Day(2024, 3, 31)},  // a month without a day: its last day
        {"202402", Day(2024, 2, 29)},
        {"202302", Day(2023, 2, 28)},
        {"20240230", std::nullopt},  // no such day
        {"202413", std::nullopt},
        {"2024031", std::nullopt},
        {" 20240315", std::nullopt},
        {"2024-03-15", std::nullopt},
        {"", std::nullopt},
        {"000012", std::nullopt},
    };
    for (const auto& [text, expiry] : cases) EXPECT_EQ(FrontMonth::ParseExpiry(text), expiry) << text;
}

// The margin ends at today plus the given days, and a contract must expire strictly after it to be
// picked; when none does, the latest expiry is the fallback.
TEST(FrontMonthTest, Pick) {
    const sys_days today = Day(2024, 3, 7);
    // jun has no day, so it counts as 30 June. marAgain shares mar's expiry under another id,
    // which makes the order among equal dates visible.
    const Candidate mar{1, "ESH4", "20240315"}, jun{2, "ESM4", "202406"}, sep{3, "ESU4", "20240920"},
        none{4, "ES?", ""}, dec{5, "ESZ4", "20241220"}, marAgain{6, "ESH4b", "20240315"};
    struct Case {
        const char* name;
        std::vector<Candidate> candidates;
        int days;
        std::optional<Candidate> picked;
    };
    // With today at 7 March, 8 days reach 15 March and pass over mar, while 7 days reach 14 March
    // and keep it. Equal dates resolve in opposite ways: for marAgain then mar, 0 days picks the
    // first one past the margin, marAgain, but 30 days reach 6 April, leaving none past it, and
    // the fallback takes the last, mar.
    const Case cases[] = {
        {"the first expiring after the margin", {sep, jun, mar}, 8, jun},  // 15 Mar is within today + 8
        {"exactly today + days is not later", {mar, jun}, 8, jun},
        {"a later margin-free expiry", {mar, jun}, 7, mar},  // 15 Mar > 14 Mar
        {"none far enough: the latest", {mar}, 8, mar},
        {"all inside: the last of the latest", {marAgain, mar}, 30, mar},
        {"equal expiries keep arrival order", {marAgain, mar, dec}, 0, marAgain},
        {"without expiry left out", {none, dec}, 8, dec},
        {"only without expiry", {none}, 8, std::nullopt},
        {"empty", {}, 8, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FrontMonth::Pick(c.candidates, today, c.days), c.picked) << c.name;
}

// Undated contracts are dropped before counting, and fewer than three dated ones come back as they
// are.
TEST(ContractLiquidityTest, NearestAreTheFirstThreeByExpiry) {
    // In date order these are b, d (30 June), a and e, so e is the one cut off.
    const Candidate a{1, "A", "20240920"}, b{2, "B", "20240315"}, c{3, "C", ""}, d{4, "D", "202406"},
        e{5, "E", "20241220"};
    EXPECT_EQ(ContractLiquidity::Nearest({a, b, c, d, e}), (std::vector<Candidate>{b, d, a}));
    EXPECT_EQ(ContractLiquidity::Nearest({c, a}), (std::vector<Candidate>{a}));
    EXPECT_TRUE(ContractLiquidity::Nearest({}).empty());
}

TEST(ContractLiquidityTest, MostLiquid) {
    const Candidate h{1, "ESH4", "20240315"}, m{2, "ESM4", "20240621"}, u{3, "ESU4", "20240920"};
    // Already in expiry order, which the tie case relies on: the earlier entry wins.
    const std::vector<Candidate> nearest{h, m, u};
    struct Case {
        const char* name;
        std::map<std::int32_t, double> volumes;
        std::optional<Candidate> chosen;
    };
    // The volumes are keyed by contract id. Only a volume above 0 can win, so a missing, negative
    // or not-a-number entry never beats a real one: with NaN for 1 and 3 for 2, m is chosen. When
    // nothing is above 0 there is no choice, rather than the nearest contract by default.
    const Case cases[] = {
        {"largest volume", {{1, 1000}, {2, 250000}, {3, 900}}, m},
        {"a tie keeps the nearer expiry", {{1, 5000}, {2, 5000}}, h},
        {"missing volumes count as 0", {{3, 7}}, u},
        {"all zero: none", {{1, 0}, {2, 0}, {3, 0}}, std::nullopt},
        {"negative counts as 0", {{1, -5}, {2, 0}}, std::nullopt},
        {"no volumes: none", {}, std::nullopt},
        {"not a number counts as 0", {{1, std::nan("")}, {2, 3}}, m},
    };
    for (const Case& c : cases) EXPECT_EQ(ContractLiquidity::MostLiquid(nearest, c.volumes), c.chosen) << c.name;
}

}  // namespace
