#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "Core/Indicators/Profiles/SwingRange.h"
#include "Core/Market/FrozenCandle.h"

using namespace vc::core::indicators;
using vc::core::market::FootprintCandle;
using vc::core::market::FrozenCandle;

namespace {

constexpr double M5 = 300;

struct Hlc {
    double High, Low, Close;
};

// Candles opening every five minutes from 0.
std::vector<FootprintCandle> Bars(std::initializer_list<Hlc> bars) {
    std::vector<FootprintCandle> candles;
    double t = 0;
    for (const auto& b : bars) {
        candles.emplace_back(t, b.Close, b.High, b.Low, b.Close, 0.25);
        t += M5;
    }
    return candles;
}

TEST(SwingRangeTest, FindFollowsTheSwingToItsConfirmedExtreme) {
    struct Case {
        const char* name;
        std::vector<FootprintCandle> candles;
        double click;
        std::optional<ProfileRange> expected;
    };
    std::vector<Case> cases;
    // Move 10 (100 -> 110); a low of 106 retraces 4 >= 3.82: the range ends with the 110 candle.
    cases.push_back({"up swing confirmed", Bars({{102, 100, 101}, {105, 101, 104}, {110, 104, 109}, {109, 106, 107}}),
                     0, ProfileRange{0, 2 * M5 + M5, false}});
    // A low of 106.5 retraces only 3.5: unconfirmed, live to the newest candle.
    cases.push_back({"up swing not yet confirmed",
                     Bars({{102, 100, 101}, {105, 101, 104}, {110, 104, 109}, {109, 106.5, 107}}), 0,
                     ProfileRange{0, 3 * M5 + M5, true}});
    // The candle at 600 makes a new high and also reaches down to 100: it only extends the swing.
    cases.push_back({"a new high that also retraces does not confirm",
                     Bars({{102, 100, 101}, {105, 101, 104}, {111, 100.5, 101}}), 0, ProfileRange{0, 3 * M5, true}});
    // Down swing from the neighbourhood's high: move 8 (120 -> 112), a high of 116 retraces 4 >= 3.056.
    cases.push_back({"down swing confirmed",
                     Bars({{118, 110, 115}, {120, 117, 118}, {118, 114, 115}, {115, 112, 113}, {116, 113, 115}}),
                     M5, ProfileRange{M5, 3 * M5 + M5, false}});
    cases.push_back({"a click that matches no open time", Bars({{102, 100, 101}}), 1, std::nullopt});
    cases.push_back({"the newest candle", Bars({{102, 100, 101}, {103, 99, 100}}), M5, ProfileRange{M5, 2 * M5, true}});
    for (const auto& c : cases) EXPECT_EQ(SwingRange::Find(c.candles, c.click, M5), c.expected) << c.name;
}

TEST(SwingRangeTest, SwingDirectionFromTheNeighbourhood) {
    struct Case {
        const char* name;
        std::vector<FootprintCandle> candles;
        int start;
        bool up;
    };
    std::vector<Case> cases;
    // The clicked candle holds the low of its neighbourhood: up, although a higher high lies near.
    cases.push_back({"lowest low", Bars({{130, 101, 120}, {105, 100, 104}, {104, 101, 102}}), 1, true});
    cases.push_back({"lowest low and highest high", Bars({{104, 101, 102}, {110, 100, 105}, {104, 101, 102}}), 1, true});
    cases.push_back({"highest high", Bars({{104, 99, 102}, {110, 100, 105}, {104, 101, 102}}), 1, false});
    // Neither: the close five candles on (or the last) decides; equal closes count as up.
    cases.push_back({"later close higher", Bars({{104, 99, 102}, {105, 100, 103}, {106, 101, 104}}), 1, true});
    cases.push_back({"later close equal", Bars({{104, 99, 102}, {105, 100, 103}, {106, 101, 103}}), 1, true});
    cases.push_back({"later close lower", Bars({{104, 99, 102}, {105, 100, 103}, {106, 101, 102.75}}), 1, false});
    // Candle 7 lies beyond the ±5 window, so its low of 90 does not count.
    cases.push_back({"window of five", Bars({{105, 100, 101}, {103, 101, 102}, {103, 101, 102}, {103, 101, 102},
                                             {103, 101, 102}, {103, 101, 102}, {103, 90, 95}}),
                     0, true});
    for (const auto& c : cases) EXPECT_EQ(SwingRange::SwingGoesUp(c.candles, c.start), c.up) << c.name;
}

TEST(SwingRangeTest, WorksOnFrozenCandlesHeldByPointer) {
    const auto candles = Bars({{102, 100, 101}, {105, 101, 104}, {110, 104, 109}, {109, 106, 107}});
    std::vector<std::shared_ptr<const FrozenCandle>> frozen;
    for (const auto& c : candles) frozen.push_back(std::make_shared<const FrozenCandle>(c));
    EXPECT_EQ(SwingRange::IndexOfCandle(frozen, 2 * M5), 2);
    EXPECT_EQ(SwingRange::Find(frozen, 0, M5), (ProfileRange{0, 3 * M5, false}));
}

}  // namespace
