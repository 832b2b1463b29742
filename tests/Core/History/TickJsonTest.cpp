/*
 * Checks how TickJson::Read turns a JSON array of rows into ticks, given the earliest and latest
 * time allowed. Problems fall into three groups: a row that is too short or lacks a required value
 * counts as Dropped, a row with a value out of range counts as Rejected, and a body that is
 * malformed or has the wrong shape throws JsonError as a whole.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/History/TickJson.h"

namespace tick_json_test {

using vc::core::common::JsonError;
using vc::core::history::TickJson;
using vc::core::market::Tick;

namespace {

constexpr double From = 1'700'000'000;
constexpr double Now = 1'700'100'000;

TEST(TickJsonTest, RowsOfThreeFiveAndSixElementsNumbersAsStringsAndNulls) {
    // A row reads as time, price, size, bid, ask, and whatever follows the fifth value is ignored.
    // The three bytes in front are the UTF-8 byte order mark, which must not stop the parser; the
    // space after them also ends the last hex escape.
    const auto rows = TickJson::Read(
        "\xEF\xBB\xBF [ [1700000000.5, 5000.25, 2],\n"
        "  [\"1700000001\", \"5000.5\", \"1e0\", null, \"5000.75\"],\n"
        "  [1700000002, 5001, 3, 5000.75, 5001.25, 99, null] ]",
        From, Now);
    const std::vector<Tick> expected = {
        {1700000000.5, 5000.25, 2, std::nullopt, std::nullopt},
        {1700000001, 5000.5, 1, std::nullopt, 5000.75},
        {1700000002, 5001, 3, 5000.75, 5001.25},
    };
    EXPECT_EQ(rows.Ticks, expected);
    EXPECT_EQ(rows.Discarded(), 0);
}

TEST(TickJsonTest, NullBodyAndEmptyArrayHoldNoRows) {
    for (const char* body : {"null", " null\n", "[]", "[ ]"}) {
        const auto rows = TickJson::Read(body, From, Now);
        EXPECT_TRUE(rows.Ticks.empty()) << body;
        EXPECT_EQ(rows.Discarded(), 0) << body;
    }
}

TEST(TickJsonTest, ShortRowsAndNullsAmongTheFirstThreeAreDropped) {
    // Three rows are too short and three have a null in the first, second or third place; complete
    // quotes do not save the last of these.
    const auto rows = TickJson::Read("[[],[1700000000],[1700000000,5000],[null,5000,1],[1700000000,null,1],"
                                     "[1700000000,5000,null,4999,5001],[1700000000,5000,1]]",
                                     From, Now);
    ASSERT_EQ(rows.Ticks.size(), 1u);
    EXPECT_EQ(rows.Dropped, 6);
    EXPECT_EQ(rows.Rejected, 0);
}

TEST(TickJsonTest, ValuesOutsideTheChecksAreRejectedAndBadQuotesBecomeAbsent) {
    struct Case {
        const char* Row;
        bool Kept;
    };
    // Both time limits are inclusive. 1e400 is valid JSON but exceeds the range of a double, so it
    // rejects its row instead of failing the parse; as a quote it merely leaves that quote empty.
    const Case cases[] = {
        {"[1700000000,5000,1]", true},
        {"[1699999999.999,5000,1]", false},  // before the requested start
        {"[1700100000,5000,1]", true},       // exactly now
        {"[1700100000.001,5000,1]", false},  // in the future
        {"[1700000000,0,1]", false},
        {"[1700000000,-5000,1]", false},
        {"[1700000000,5000,0]", false},
        {"[1700000000,5000,-1]", false},
        {"[1e400,5000,1]", false},
        {"[1700000000,1e400,1]", false},
        {"[1700000000,5000,1e400]", false},
    };
    for (const Case& c : cases) {
        const auto rows = TickJson::Read(std::string("[") + c.Row + "]", From, Now);
        EXPECT_EQ(rows.Ticks.size(), c.Kept ? 1u : 0u) << c.Row;
        EXPECT_EQ(rows.Rejected, c.Kept ? 0 : 1) << c.Row;
    }
    const auto quotes = TickJson::Read("[[1700000000,5000,1,1e400,-1e400]]", From, Now);
    ASSERT_EQ(quotes.Ticks.size(), 1u);
    EXPECT_FALSE(quotes.Ticks[0].Bid);
    EXPECT_FALSE(quotes.Ticks[0].Ask);
}

TEST(TickJsonTest, BodiesOfAnotherShapeDoNotParse) {
    // One bad value anywhere fails the whole body. Numbers follow the strict JSON grammar, so 01,
    // 1. and NaN are refused.
    for (const char* body : {"", "{}", "{\"rows\":[]}", "[1700000000,5000,1]", "[[1700000000,5000,true]]",
                             "[[1700000000,\"abc\",1]]", "[[1700000000,\"NaN\",1]]", "[[1700000000,NaN,1]]",
                             "[[1700000000,5000,1]", "[[1700000000,5000,1]] x", "[[1700000000,5000,1],]",
                             "[[01,5000,1]]", "[[1.,5000,1]]", "[[[1],5000,1]]", "\"[]\"", "nul"}) {
        EXPECT_THROW(TickJson::Read(body, From, Now), JsonError) << body;
    }
}

TEST(TickJsonTest, EscapedStringsStillReadAsNumbers) {
    // The raw string leaves the escapes to the parser, which must decode them before converting:
    // the first two values become 1700000000 and 5000.5.
    const auto rows = TickJson::Read(R"([["\u0031700000000","5000\u002e5","1"]])", From, Now);
    ASSERT_EQ(rows.Ticks.size(), 1u);
    EXPECT_EQ(rows.Ticks[0].Price, 5000.5);
}

}  // namespace

}  // namespace tick_json_test
