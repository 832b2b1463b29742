/*
 * Runs a table of price levels side by side with a simple model, a vector for creation order and a
 * map for volumes, and requires both to agree. Random keys go into both, and the comparison is
 * repeated after compacting, copying and moving. Positions must follow the order of first
 * insertion, not key order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <random>
#include <vector>

#include "Core/Market/PriceLevelTable.h"

using namespace vc::core::market;

namespace {

// Checks the table against a plain model: creation order, lookups of present and absent keys.
void ExpectSame(const PriceLevelTable& table, const std::vector<int>& order, const std::map<int, double>& buys) {
    ASSERT_EQ(table.Count(), static_cast<int>(order.size()));
    for (int i = 0; i < table.Count(); ++i) {
        EXPECT_EQ(table.TicksAt(i), order[i]);
        EXPECT_EQ(table.At(i).BuyVolume, buys.at(order[i]));
        EXPECT_EQ(table.IndexOf(order[i]), i);
    }
    // A lookup must return null for these keys without adding them. The guard is needed because
    // some cases do insert them: clamping makes INT32_MAX a real key in the last case.
    for (const int absent : {INT32_MIN, -7, 1 << 20, INT32_MAX}) {
        if (!buys.count(absent)) {
            EXPECT_EQ(table.Find(absent), nullptr);
        }
    }
}

TEST(PriceLevelTableTest, MatchesAnOrderedModelThroughGrowthWideningCompactAndCopy) {
    struct Case {
        const char* name;
        int first;
        int spread;  // keys drawn from first ± spread
    };
    const Case cases[] = {
        {"narrow", 20000, 30},
        {"many levels", 0, 400},
        {"wider than 16 bits", 100, 100000},
        {"near the 32-bit ends", 2147483000, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        // Wide arithmetic is required: 2147483000 + 2147483647 overflows an int before the clamp
        // can act.
        std::uniform_int_distribution<long long> offset(-c.spread, c.spread);
        PriceLevelTable table;
        std::vector<int> order;
        std::map<int, double> buys;
        for (int n = 0; n < 3000; ++n) {
            long long key = n == 0 ? c.first : c.first + offset(rng);
            key = std::clamp<long long>(key, INT32_MIN, INT32_MAX);
            const int k = static_cast<int>(key);
            // Must run before the map increment, which creates the key and would hide that it is
            // new.
            if (!buys.count(k)) order.push_back(k);
            buys[k] += 1;
            table.FindOrAdd(k).BuyVolume += 1;
            // Compacting halfway checks that the table still accepts new levels and finds old ones
            // afterwards.
            if (n == 1500) table.Compact();
        }
        ExpectSame(table, order, buys);
        const PriceLevelTable copy = table;
        ExpectSame(copy, order, buys);
        table.Compact();
        ExpectSame(table, order, buys);
        PriceLevelTable moved = std::move(table);
        ExpectSame(moved, order, buys);
        // Callers may rely on a moved-from table reporting zero levels.
        EXPECT_EQ(table.Count(), 0);
    }
}

}  // namespace
