/*
 * Checks how amounts become text, how one switch masks them, and how a closed trade turns its
 * prices into points, ticks and money. The hidden flag is static state shared by all the tests
 * here, and trade texts go through it as well. A test that turns it on must turn it off before
 * ending, or later expectations would meet masks instead of amounts.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/Brokers/ClosedTrade.h"
#include "Core/Brokers/Money.h"
#include "Core/Common/AmountPrivacy.h"

using vc::core::brokers::ClosedTrade;
using vc::core::brokers::Money;

namespace {

// Amounts are hidden for the life of the guard.
class HiddenAmounts {
public:
    HiddenAmounts() { Money::SetHidden(true); }
    // Sets false rather than the earlier value, so guards do not nest: an inner one ending would
    // unmask the outer one's scope.
    ~HiddenAmounts() { Money::SetHidden(false); }
};

TEST(MoneyTest, Formats) {
    struct Case {
        std::string text;
        const char* expected;
    };
    // The texts are formatted while this table is built, so amounts must already be visible here.
    // Negative zero still gets a plus sign, "usd" matches USD in lower case, an unmapped code such
    // as "gbp" is appended as given, and -2 decimals act as 0.
    const Case cases[] = {
        {Money::Plain(-1234.5), "-$1,234.50"},
        {Money::Signed(0), "+$0.00"},
        {Money::Signed(-0.0), "+$0.00"},
        {Money::Signed(1234567.891, "usd"), "+$1,234,567.89"},
        {Money::Plain(10, "EUR"), "10.00 €"},
        {Money::Plain(10, "gbp"), "10.00 gbp"},
        {Money::Signed(-250, "USD", 0), "-$250"},
        {Money::Signed(2.5, "USD", 0), "+$3"},  // halves away from zero
        {Money::Plain(7, "", 1), "7.0"},
        {Money::Plain(7, " ", 1), "7.0"},  // trimmed
        {Money::Signed(7, "USD", -2), "+$7"},
        {Money::WithCurrency(1000, "EUR", 2), "1,000.00 €"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(MoneyTest, HiddenMasksEveryAmount) {
    EXPECT_FALSE(Money::Hidden());
    EXPECT_EQ(Money::Mask("$5"), "$5");
    {
        // The mask replaces the whole text, so sign and currency are hidden along with the digits.
        HiddenAmounts hidden;
        EXPECT_EQ(Money::Plain(-1234.5), "••••");
        EXPECT_EQ(Money::Signed(0), "••••");
        EXPECT_EQ(Money::Plain(10, "EUR"), "••••");
        EXPECT_EQ(Money::Mask("$5"), "••••");
        EXPECT_EQ(Money::WithCurrency(5, "USD", 0), "$5");  // the building block itself is not masked
    }
    EXPECT_EQ(Money::Signed(1), "+$1.00");
}

TEST(MoneyTest, TheAmountPrivacySwitchIsTheOneFlag) {
    int changes = 0;
    // Scoped so that the handler is disconnected when the test ends; it captures a local counter
    // by reference.
    const boost::signals2::scoped_connection counting =
        vc::core::common::AmountPrivacy::Changed().connect([&] { ++changes; });
    vc::core::common::AmountPrivacy::Set(true);
    EXPECT_TRUE(Money::Hidden());
    EXPECT_EQ(Money::Signed(12), "••••");
    // Switches off through the other class to show the flag is shared both ways, and leaves it off
    // for later tests.
    Money::SetHidden(false);
    EXPECT_FALSE(vc::core::common::AmountPrivacy::Hidden());
    EXPECT_EQ(changes, 2) << "either side raises the one Changed";
}

TEST(ClosedTradeTest, ResultInPointsTicksAndMoney) {
    struct Case {
        const char* name;
        bool isBuy;
        double entry, exit, tickSize, pointValue;
        int quantity;
        double points;
        int ticks;
        double dollars;
        const char* text;
    };
    // Points are exit minus entry, negated for a short; money is points × point value × quantity.
    // Ticks are points / tick size, with halves going to even: 0.125 / 0.25 = 0.5 gives 0, while
    // 0.375 / 0.25 = 1.5 gives 2. A zero tick size yields 0 ticks, and 1e12 / 0.25 is held at the
    // 32-bit maximum.
    const Case cases[] = {
        {"long winner", true, 5000, 5002, 0.25, 12.5 / 0.25 / 2, 1, 2, 8, 50, "+8 ticks · +$50.00"},
        {"short winner", false, 5002, 5000, 0.25, 50, 1, 2, 8, 100, "+8 ticks · +$100.00"},
        {"one tick loss", true, 100, 99.75, 0.25, 50, 1, -0.25, -1, -12.5, "-1 tick · -$12.50"},
        {"flat", false, 100, 100, 0.25, 50, 3, 0, 0, 0, "+0 ticks · +$0.00"},
        {"half tick rounds to even", true, 100, 100.125, 0.25, 50, 2, 0.125, 0, 12.5, "+0 ticks · +$12.50"},
        {"one and a half ticks", true, 100, 100.375, 0.25, 50, 1, 0.375, 2, 18.75, "+2 ticks · +$18.75"},
        {"no tick size", true, 100, 101, 0, 50, 1, 1, 0, 50, "+0 ticks · +$50.00"},
        {"beyond 32 bits", true, 0, 1e12, 0.25, 1, 1, 1e12, 2147483647, 1e12, "+2147483647 ticks · +$1,000,000,000,000.00"},
    };
    for (const Case& c : cases) {
        ClosedTrade t;
        t.Symbol = "MES";
        t.IsBuy = c.isBuy;
        t.EntryPrice = c.entry;
        t.ExitPrice = c.exit;
        t.TickSize = c.tickSize;
        t.PointValue = c.pointValue;
        t.Quantity = c.quantity;
        EXPECT_DOUBLE_EQ(t.Points(), c.points) << c.name;
        EXPECT_EQ(t.Ticks(), c.ticks) << c.name;
        EXPECT_DOUBLE_EQ(t.Dollars(), c.dollars) << c.name;
        EXPECT_EQ(t.ResultText(), c.text) << c.name;
    }
    ClosedTrade t;
    t.IsBuy = true;
    t.EntryPrice = 100;
    t.ExitPrice = 102;
    t.TickSize = 0.25;
    t.PointValue = 5;
    t.Quantity = 1;
    // Hidden only after the table has run, since its texts show amounts. The tick count, 2 / 0.25
    // = 8, stays readable.
    HiddenAmounts hidden;
    EXPECT_EQ(t.ResultText(), "+8 ticks · ••••");
}

TEST(ClosedTradeTest, AccountNameAndTextualForm) {
    // A short from 5000.25 to 5001 loses 0.75 points: -3 ticks, and -0.75 × 5 × 2 = -7.5 in money.
    ClosedTrade t{"ES", "MES", false, 2, 1700000000.5, 5000.25, 1700000060, 5001, 0.25, 5, false, ""};
    EXPECT_EQ(t.AccountName(), "Simulado");
    t.IsReal = true;
    EXPECT_EQ(t.AccountName(), "Real");
    // A non-empty account takes the place of the generic "Real" label.
    t.Account = "DU123";
    EXPECT_EQ(t.AccountName(), "DU123");
    EXPECT_EQ(t.ToString(),
              "ClosedTrade { Symbol = ES, TradedSymbol = MES, IsBuy = False, Quantity = 2, EntryTime = 1700000000.5, "
              "EntryPrice = 5000.25, ExitTime = 1700000060, ExitPrice = 5001, TickSize = 0.25, PointValue = 5, "
              "IsReal = True, Account = DU123, AccountName = DU123, Points = -0.75, Ticks = -3, Dollars = -7.5, "
              "ResultText = -3 ticks · -$7.50 }");
    ClosedTrade other = t;
    other.Account = "DU124";
    EXPECT_NE(t, other);
}

}  // namespace
