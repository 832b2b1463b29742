/*
 * Pins down how an order ticket compares, prints itself and derives side, limit flag and price
 * from its text fields. Apart from the defaults check, the tests start from the one filled ticket
 * that Limit() builds and change single fields on a copy, so a differing result comes from that
 * change.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Core/Brokers/Ib/IbOrderTicket.h"

using vc::core::brokers::IbOrderTicket;
using vc::core::brokers::Side;

namespace {

IbOrderTicket Limit() { return {7, 495512563, "BUY", "LMT", 2, 4500.25, 0, "QZV", "DAY", true, "", 0, ""}; }

TEST(IbOrderTicketTest, DefaultsAndEquality) {
    const IbOrderTicket plain{};
    EXPECT_EQ(plain.Tif, "DAY");
    EXPECT_TRUE(plain.OutsideRth);
    EXPECT_EQ(plain.OcaGroup, "");
    EXPECT_EQ(plain.OcaType, 0);
    EXPECT_EQ(plain.Exchange, "");

    EXPECT_EQ(Limit(), Limit());
    IbOrderTicket other = Limit();
    other.OutsideRth = false;
    EXPECT_NE(other, Limit());
    // NaN prices count as equal here, unlike with == on plain doubles, so a ticket holding one
    // still equals its copy.
    IbOrderTicket nan1 = Limit(), nan2 = Limit();
    nan1.AuxPrice = nan2.AuxPrice = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(nan1, nan2);
}

TEST(IbOrderTicketTest, DerivedValues) {
    struct Case {
        const char* action;
        const char* type;
        Side side;
        bool isLimit;
        double price;
    };
    // Matching is exact and case-sensitive: "buy" falls to Sell, and "lmt" is no limit, so its
    // price is AuxPrice 4490.5, not LmtPrice 4500.25.
    const Case cases[] = {
        {"BUY", "LMT", Side::Buy, true, 4500.25},   {"SELL", "STP", Side::Sell, false, 4490.5},
        {"buy", "LMT", Side::Sell, true, 4500.25},  {"BUY", "lmt", Side::Buy, false, 4490.5},
        {"SELL", "MKT", Side::Sell, false, 4490.5},
    };
    for (const Case& c : cases) {
        IbOrderTicket t = Limit();
        t.Action = c.action;
        t.OrderType = c.type;
        // Must differ from LmtPrice, or the price check could not tell which field was picked.
        t.AuxPrice = 4490.5;
        EXPECT_EQ(t.Side(), c.side) << c.action << " " << c.type;
        EXPECT_EQ(t.IsLimit(), c.isLimit) << c.type;
        EXPECT_EQ(t.Price(), c.price) << c.type;
    }
}

TEST(IbOrderTicketTest, TextListsEveryFieldAndTheDerivedValues) {
    IbOrderTicket t = Limit();
    t.OcaGroup = "OCA-1";
    t.OcaType = 2;
    EXPECT_EQ(t.ToString(),
              "IbOrderTicket { OrderId = 7, ConId = 495512563, Action = BUY, OrderType = LMT, TotalQuantity = 2, "
              "LmtPrice = 4500.25, AuxPrice = 0, OrderRef = QZV, Tif = DAY, OutsideRth = True, OcaGroup = OCA-1, "
              "OcaType = 2, Exchange = , Side = Buy, IsLimit = True, Price = 4500.25 }");
}

}  // namespace
