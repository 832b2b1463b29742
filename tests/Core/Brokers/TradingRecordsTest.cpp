/*
 * Checks the small records and guards around an order: its text, the checks that refuse it by
 * throwing, the snapshot handed to readers, and the book that turns fills into a position.
 */
#include <gtest/gtest.h>

#include <string>

#include "Core/Brokers/Order.h"
#include "Core/Brokers/OrderChecks.h"
#include "Core/Brokers/OrderRefusedException.h"
#include "Core/Brokers/PositionBook.h"
#include "Core/Brokers/TradingSnapshot.h"

using namespace vc::core::brokers;

namespace {

TEST(TradingRecordsTest, OrderDescription) {
    struct Case {
        Order order;
        const char* expected;
    };
    // A market order's text leaves its price out, even when one is stored. Prices are written with
    // all the digits needed to read back the same double.
    const Case cases[] = {
        {Order(1, Side::Sell, OrderKind::Stop, 5012.25, 2, false, true), "Sell stop 2 @ 5012.25 · externa"},
        {Order(2, Side::Buy, OrderKind::Limit, 100, 1), "Buy limit 1 @ 100"},
        {Order(3, Side::Buy, OrderKind::Market, 99.5, 3), "Buy market 3"},
        {Order(4, Side::Sell, OrderKind::Limit, 0.1 + 0.2, 1), "Sell limit 1 @ 0.30000000000000004"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.order.Description(), c.expected);
}

TEST(TradingRecordsTest, ChecksRefuseInOrderWithTheUsersTexts) {
    // Turns a refusal into its text and a pass into an empty string; another kind of exception
    // would escape and fail the test.
    const auto refusal = [](auto check) -> std::string {
        try {
            check();
        } catch (const OrderRefusedException& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(refusal([] { OrderChecks::CheckArmed(false, OrderChecks::SimulatedDisarmed); }), "Operativa desactivada");
    EXPECT_EQ(refusal([] { OrderChecks::CheckQuantity(0, 50); }), "Cantidad no permitida: el máximo por orden es 50");
    EXPECT_EQ(refusal([] { OrderChecks::CheckQuantity(51, 50); }), "Cantidad no permitida: el máximo por orden es 50");
    // The maximum itself is allowed.
    EXPECT_EQ(refusal([] { OrderChecks::CheckQuantity(50, 50); }), "");
    EXPECT_EQ(refusal([] { OrderChecks::CheckPrice(OrderKind::Limit, std::nan("")); }), OrderChecks::PriceNotFinite);
    EXPECT_EQ(refusal([] { OrderChecks::CheckPrice(OrderKind::Stop, -INFINITY); }), OrderChecks::PriceNotFinite);
    EXPECT_EQ(refusal([] { OrderChecks::CheckPrice(OrderKind::Market, std::nan("")); }), "");
}

TEST(TradingRecordsTest, SnapshotsAreEqualOnlyWhenTheyShareTheirOrders) {
    const auto orders = std::make_shared<const std::vector<Order>>(1, Order(1, Side::Buy, OrderKind::Limit, 100, 1));
    const TradingSnapshot a{1, 100, 0, orders};
    EXPECT_EQ(a, (TradingSnapshot{1, 100, 0, orders}));
    // Same contents in another vector: the pointers are compared, not the orders.
    EXPECT_NE(a, (TradingSnapshot{1, 100, 0, std::make_shared<const std::vector<Order>>(*orders)}));
    // A default snapshot points to an empty list, not to null, so readers can use it directly.
    EXPECT_TRUE(TradingSnapshot{}.Orders->empty());
}

TEST(TradingRecordsTest, PositionBookAppliesAndAligns) {
    PositionBook book;
    book.Apply(Side::Buy, 2, 10);
    // Returns the points of this fill alone: 12 - 10 = 2.
    EXPECT_EQ(book.Apply(Side::Sell, 1, 12), 2);
    // Closes the last contract at 9 - 10 = -1 and opens a short of 1 at 9.
    EXPECT_EQ(book.Apply(Side::Sell, 2, 9), -1);
    EXPECT_EQ(book.Quantity(), -1);
    EXPECT_EQ(book.AveragePrice(), 9);
    EXPECT_EQ(book.RealizedPoints(), 1);

    // Overwrites quantity and average without counting a trade, so the realised point stays.
    book.Align(3, 11);
    EXPECT_EQ(book.Quantity(), 3);
    EXPECT_EQ(book.AveragePrice(), 11);
    EXPECT_EQ(book.RealizedPoints(), 1);
    book.Align(0, 11);
    // A flat book has no average, whatever price was passed.
    EXPECT_EQ(book.AveragePrice(), 0);
}

}  // namespace
