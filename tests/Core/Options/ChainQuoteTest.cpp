/*
 * Feeds ticks to ChainQuote by field number and reads the result through View, then checks how
 * strikes are chosen around a price. The handlers treat bad values differently: an unusable price
 * clears what was stored, while an unusable size, volatility or delta leaves the old value in
 * place. A quote accumulates state from tick to tick, so table rows start from a fresh one.
 * Reference derives one price from the stored bid, ask and last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "Core/Options/ChainQuote.h"
#include "Core/Options/ChainRow.h"
#include "Core/Options/ChainStrikes.h"

using vc::core::options::ChainQuote;
using vc::core::options::ChainQuoteView;
using vc::core::options::ChainRow;
using vc::core::options::ChainStrikes;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Known means finite and of magnitude below 1e15. Negative numbers pass, -1 included, so a handler
// that must refuse them needs its own sign test.
TEST(ChainQuoteTest, IsKnown) {
    struct Case {
        double value;
        bool known;
    };
    const Case cases[] = {{-1, true}, {0, true}, {999999999999999.9, true}, {1e15, false},
                          {-1e15, false}, {NaN, false}, {Inf, false}, {-Inf, false}};
    for (const Case& c : cases) EXPECT_EQ(ChainQuote::IsKnown(c.value), c.known) << c.value;
}

// Each row: a first tick and a second one on the same field, and what the field holds after both.
TEST(ChainQuoteTest, PriceTicksSetOrClearTheirField) {
    struct Case {
        int field;
        double first, second;
        // A pointer to member lets one loop check whichever field a row is about.
        std::optional<double> ChainQuoteView::*member;
        std::optional<double> expected;
    };
    // Live and delayed field numbers feed the same members: 1 and 66 the bid, 2 and 67 the ask, 4
    // and 68 the last. Zero is a valid bid or ask but not a valid last.
    const Case cases[] = {
        {1, 1.25, -1, &ChainQuoteView::Bid, std::nullopt},  // a negative bid removes a stale one
        {1, 1.25, 0, &ChainQuoteView::Bid, 0.0},
        {66, 1.25, 1.30, &ChainQuoteView::Bid, 1.30},  // delayed bid
        {1, 1.25, 1e15, &ChainQuoteView::Bid, std::nullopt},
        {2, 1.25, NaN, &ChainQuoteView::Ask, std::nullopt},
        {67, 1.25, 0, &ChainQuoteView::Ask, 0.0},
        {2, 1.25, Inf, &ChainQuoteView::Ask, std::nullopt},
        {4, 2.5, 0, &ChainQuoteView::Last, std::nullopt},  // a last of 0 clears
        {4, 2.5, NaN, &ChainQuoteView::Last, std::nullopt},
        {68, 2.5, 2.75, &ChainQuoteView::Last, 2.75},
        {4, 2.5, 1e15, &ChainQuoteView::Last, std::nullopt},
    };
    for (const Case& c : cases) {
        ChainQuote quote;
        quote.OnPrice(c.field, c.first);
        quote.OnPrice(c.field, c.second);
        EXPECT_EQ(quote.View().*c.member, c.expected) << "field " << c.field << " then " << c.second;
    }
}

TEST(ChainQuoteTest, OtherPriceFieldsAreIgnored) {
    ChainQuote quote;
    quote.OnPrice(1, 1.0);
    quote.OnPrice(2, 1.2);
    quote.OnPrice(4, 1.1);
    const ChainQuoteView before = quote.View();
    // Sends -1 because it clears a bid: if one of these fields were routed to a price filled
    // above, that price would vanish and the views would differ.
    for (int field : {0, 3, 5, 6, 9, 14, 65, 69}) quote.OnPrice(field, -1);
    EXPECT_EQ(quote.View(), before);
}

TEST(ChainQuoteTest, SizesAreTakenButNeverCleared) {
    struct Case {
        int field;
        double first, second;
        std::optional<double> ChainQuoteView::*member;
        std::optional<double> expected;
    };
    // Fields 8 and 74 both write the volume, and 27 and 28 both write the open interest, so the
    // later tick wins. Zero is a valid size and replaces the stored one.
    const Case cases[] = {
        {8, 120, -1, &ChainQuoteView::Volume, 120.0},  // a volume of -1 keeps the stored one
        {74, 120, 130, &ChainQuoteView::Volume, 130.0},
        {8, 120, 1e15, &ChainQuoteView::Volume, 120.0},
        {8, 120, NaN, &ChainQuoteView::Volume, 120.0},
        {27, 500, 0, &ChainQuoteView::OpenInterest, 0.0},
        {28, 500, 510, &ChainQuoteView::OpenInterest, 510.0},
        {9, 500, 510, &ChainQuoteView::Volume, std::nullopt},  // another field: ignored
    };
    for (const Case& c : cases) {
        ChainQuote quote;
        quote.OnSize(c.field, c.first);
        quote.OnSize(c.field, c.second);
        EXPECT_EQ(quote.View().*c.member, c.expected) << "field " << c.field << " then " << c.second;
    }
}

TEST(ChainQuoteTest, OnlyModelComputationsAreTaken) {
    ChainQuote quote;
    quote.OnComputation(10, 0.30, 0.5);  // bid computation
    quote.OnComputation(11, 0.30, 0.5);
    quote.OnComputation(12, 0.30, 0.5);
    // Fields 10 to 12 must leave no trace, so the view still equals a default one.
    EXPECT_EQ(quote.View(), ChainQuoteView{});

    quote.OnComputation(13, 0.25, -0.40);
    // The two values are judged separately: 0 is refused and the volatility stays 0.25, while the
    // delta moves from -0.40 to -0.42.
    quote.OnComputation(13, 0, -0.42);  // the volatility fails its test, the delta is kept
    EXPECT_EQ(quote.View().ImpliedVolatility, 0.25);
    EXPECT_EQ(quote.View().Delta, -0.42);

    // The reverse case on field 83: the volatility is taken and the NaN delta dropped. The next
    // call has both values refused and changes nothing.
    quote.OnComputation(83, 0.27, NaN);
    quote.OnComputation(83, -1, 1e15);
    EXPECT_EQ(quote.View().ImpliedVolatility, 0.27);
    EXPECT_EQ(quote.View().Delta, -0.42);
}

TEST(ChainQuoteTest, Reference) {
    struct Case {
        std::optional<double> bid, ask, last;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {0.4, 0.5, std::nullopt, 0.45},
        {0.0, 0.5, std::nullopt, std::nullopt},  // a zero bid gives no mid
        {0.4, std::nullopt, std::nullopt, std::nullopt},
        {0.4, 0.5, 0.47, 0.47},  // the last comes first
        {std::nullopt, std::nullopt, 0.47, 0.47},
    };
    for (const Case& c : cases) {
        ChainQuote quote;
        // Sides without a value get no tick at all, so they stay unset and are not sent as a zero
        // or a NaN.
        if (c.bid) quote.OnPrice(1, *c.bid);
        if (c.ask) quote.OnPrice(2, *c.ask);
        if (c.last) quote.OnPrice(4, *c.last);
        EXPECT_EQ(quote.Reference(), c.expected);
    }
}

// Under plain double comparison NaN differs from itself, so a view holding one would look changed
// even against its own copy.
TEST(ChainQuoteTest, ViewsAndRowsCompareNaNAsEqual) {
    ChainQuoteView a{1.0, 1.2, std::nullopt, 10.0, 100.0, NaN, 0.5};
    ChainQuoteView b = a;
    EXPECT_EQ(a, b);
    b.Last = 1.1;
    EXPECT_NE(a, b);
    b = a;
    b.ImpliedVolatility = 0.2;
    EXPECT_NE(a, b);
    b.ImpliedVolatility.reset();
    // An empty volatility is still different from one that holds NaN.
    EXPECT_NE(a, b);

    EXPECT_EQ((ChainRow{NaN, a, std::nullopt}), (ChainRow{NaN, a, std::nullopt}));
    // A missing side is not the same as a side that is present with an empty view.
    EXPECT_NE((ChainRow{100, a, std::nullopt}), (ChainRow{100, a, ChainQuoteView{}}));
}

TEST(ChainStrikesTest, Around) {
    struct Case {
        std::vector<double> strikes;
        int count;
        double price;
        std::vector<double> expected;
    };
    // Strikes are cleaned first: NaN, zero and negative ones go, and the rest are sorted without
    // duplicates. Then up to count strikes are taken on each side of the nearest one. At 119 the
    // nearest is 120 with nothing above it, so count 1 gives 115 and 120. The count of 2147483647
    // would overflow if it were added to an index as a 32-bit int.
    const Case cases[] = {
        {{110, 100, 105, 100, 0}, 1, 107.5, {100, 105, 110}},  // tie at 107.5: the lower strike stays
        {{110, 100, 105, 100, 0}, 0, 107.5, {105}},
        {{100, 105, 110, 115, 120}, 2, 90, {100, 105, 110}},  // below the lowest
        {{100, 105, 110, 115, 120}, 1, 119, {115, 120}},  // fewer at the top end
        {{100, 105, 110, 115, 120}, 1, 111, {105, 110, 115}},
        {{100, 105, NaN, 110}, 5, 104, {100, 105, 110}},
        {{100, 105, 110}, 2147483647, 104, {100, 105, 110}},
        {{100, 105, 110}, -1, 104, {}},
        {{}, 2, 100, {}},
        {{0, -5}, 2, 100, {}},
        {{100, 105}, 2, 0, {}},
        {{100, 105}, 2, NaN, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChainStrikes::Around(c.strikes, c.count, c.price), c.expected)
            << "count " << c.count << ", price " << c.price;
}

TEST(ChainStrikesTest, AtTheMoney) {
    const std::vector<double> strikes = {110, 100, 105};
    EXPECT_EQ(ChainStrikes::AtTheMoney(strikes, 107.5), 105.0);
    // 108 is 2 away from 110 and 3 from 105, so the upper strike wins; at 107.5 above both are 2.5
    // away and the lower one is kept. The list need not be sorted.
    EXPECT_EQ(ChainStrikes::AtTheMoney(strikes, 108), 110.0);
    EXPECT_EQ(ChainStrikes::AtTheMoney(strikes, 0), std::nullopt);
    EXPECT_EQ(ChainStrikes::AtTheMoney(std::vector<double>{}, 100), std::nullopt);
    EXPECT_EQ(ChainStrikes::AtTheMoney(std::vector<double>{-100}, 100), std::nullopt);
}

}  // namespace
