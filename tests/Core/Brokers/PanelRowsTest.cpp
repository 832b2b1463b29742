/*
 * Pins down, with values worked out by hand, how balances, profits, positions and orders become
 * the text and rows a trading panel shows, and which order side suits a price. The cases call
 * static functions and compare what they return, so no session, broker or shared state is involved
 * and the tests can run in any order. Absent inputs run through them all: a missing quote, rate or
 * multiplier has to come out as an empty optional or a dash, not as zero.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Core/Brokers/OrderSuggestions.h"
#include "Core/Brokers/PanelRows.h"

using namespace vc::core::brokers;

namespace {

TEST(PanelRowsTest, Texts) {
    struct Case {
        // Filled while the table is being built, so the PanelRows calls have run before the loop
        // starts; the loop only compares strings.
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {PanelRows::Balance(1234.5, "EUR"), "1,234.50 €"},
        {PanelRows::Balance(std::nullopt, "EUR"), "—"},
        {PanelRows::SignedMoney(-12.5), "-$12.50"},
        {PanelRows::SignedMoney(3.0, "EUR"), "+3.00 €"},
        {PanelRows::SignedMoney(std::nullopt), "—"},
        {PanelRows::AccountText("", true), "—"},
        {PanelRows::AccountText(std::nullopt, false), "—"},
        {PanelRows::AccountText("DU123", true), "DU123 (paper)"},
        {PanelRows::AccountText("U123", false), "U123 (REAL)"},
        {PanelRows::AccountText("U123", std::nullopt), "U123"},
        {std::string(PanelRows::PositionSide(2)), "Largo"},
        {std::string(PanelRows::PositionSide(0)), "Corto"},
        {std::string(PanelRows::OrderSide(Side::Buy)), "Compra"},
        {std::string(PanelRows::OrderSide(Side::Sell)), "Venta"},
        {std::string(PanelRows::OrderKindText(OrderKind::Limit)), "Limite"},
        {std::string(PanelRows::OrderKindText(OrderKind::Market)), "Mercado"},
        {std::string(PanelRows::OrderKindText(OrderKind::Stop)), "Stop"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(PanelRowsTest, Dollars) {
    // The currency code matches without regard to case, and dollars need no rate.
    EXPECT_EQ(PanelRows::ToDollars(100, "usd", std::nullopt), 100);
    // The rate counts units of the currency per dollar, so the amount is divided by it: 100 / 0.9
    // = 111.11. That is also why a rate of 0 must give no value.
    EXPECT_NEAR(*PanelRows::ToDollars(100, "EUR", 0.9), 111.111111, 1e-6);
    EXPECT_EQ(PanelRows::ToDollars(100, "EUR", std::nullopt), std::nullopt);
    EXPECT_EQ(PanelRows::ToDollars(100, "EUR", 0), std::nullopt);
    EXPECT_EQ(PanelRows::ToDollars(100, "", 0.9), std::nullopt);
    // Without a rate the amount stays in its own currency instead of vanishing; with no amount at
    // all, the label falls back to USD.
    EXPECT_EQ(PanelRows::PnlForDisplay(100, "EUR", std::nullopt), (std::pair<std::optional<double>, std::string>(100, "EUR")));
    EXPECT_EQ(PanelRows::PnlForDisplay(std::nullopt, "EUR", 0.9),
              (std::pair<std::optional<double>, std::string>(std::nullopt, "USD")));
    EXPECT_EQ(PanelRows::PnlForDisplay(90, "EUR", 0.9).second, "USD");
}

TEST(PanelRowsTest, PositionRows) {
    // A short is valued at the ask, where it would be bought back: (99 - 100) * -2 * 50 = 100. The
    // long below uses the bid.
    EXPECT_EQ(PanelRows::OpenPnl(-2, 100, 50, 98.75, 99), 100);
    EXPECT_EQ(PanelRows::OpenPnl(2, 100, 50, 101, 101.25), 100);
    EXPECT_EQ(PanelRows::OpenPnl(-2, 100, 50, 98.75, std::nullopt), std::nullopt);
    EXPECT_EQ(PanelRows::OpenPnl(0, 100, 50, 98.75, 99), std::nullopt);

    // The gateway's average cost includes the multiplier: 250000 / 50 = 5000, and the bid of 5001
    // then gives 1 * 1 * 50 = 50. A multiplier of 0 leaves both average and profit empty.
    EXPECT_EQ(PanelRows::FromGatewayPosition("ES", 1, 250000, 50, 5001, 5001.25, false),
              (PositionRow{"ES", 1, 5000, 50, false}));
    EXPECT_EQ(PanelRows::FromGatewayPosition("ES", 1, 250000, 0, 5001, 5001.25, true),
              (PositionRow{"ES", 1, std::nullopt, std::nullopt, true}));
    // A session's average is already a price, so nothing is divided: (5000 - 4990.25) * 5 = 48.75.
    EXPECT_EQ(PanelRows::FromSession("MES", {-1, 5000}, 5, 4990, 4990.25), (PositionRow{"MES", -1, 5000, 48.75, true}));

    const std::vector<Order> orders{Order(3, Side::Sell, OrderKind::Stop, 4990, 2, true),
                                    Order(9, Side::Buy, OrderKind::Limit, 4980, 1, false, true)};
    EXPECT_EQ(PanelRows::FromOrders("MES", orders),
              (std::vector<OrderRow>{{"MES", Side::Sell, OrderKind::Stop, 2, 4990, true, 3, false},
                                     {"MES", Side::Buy, OrderKind::Limit, 1, 4980, false, 9, true}}));
}

TEST(PanelRowsTest, OrderSuggestions) {
    // A stop above the market buys and a limit above it sells. A price equal to the market has no
    // side.
    EXPECT_EQ(OrderSuggestions::SideFor(OrderKind::Stop, 105, 100), Side::Buy);
    EXPECT_EQ(OrderSuggestions::SideFor(OrderKind::Limit, 105, 100), Side::Sell);
    EXPECT_EQ(OrderSuggestions::SideFor(OrderKind::Limit, 95, 100), Side::Buy);
    EXPECT_EQ(OrderSuggestions::SideFor(OrderKind::Market, 105, 100), std::nullopt);
    EXPECT_EQ(OrderSuggestions::SideFor(OrderKind::Limit, 100, 100), std::nullopt);
    EXPECT_EQ(OrderSuggestions::For(95, 100).size(), 2u);
}

}  // namespace
