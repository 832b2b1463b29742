// Requests as the gateway reads them: the expected bytes come from field lists written from the
// published layouts, framed by the fake gateway's own framing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Brokers/Ib/IbOrderTicket.h"
#include "Ibkr/TwsEncoder.h"
#include "Ibkr/TwsFrameWriter.h"
#include "Ibkr/TwsOrders.h"
#include "Support/FakeTws/FakeTwsFrames.h"

namespace tws_encoder_test {

using namespace vc::ibkr;
using vc::core::brokers::IbOrderTicket;
using vc::test::FakeFields;
using vc::test::FakeTwsFrames;

namespace {

// Copies the finished frame, so the result does not depend on the writer, which the tests reuse
// for one request after another. It may be called twice for the same request, as the Orders test
// does.
std::string Bytes(TwsFrameWriter& w) { return std::string(w.Finish()); }

// Strike, right, multiplier, primary exchange and trading class stay at their defaults, to show
// how unset contract fields are written.
TwsContract Mes() {
    TwsContract c;
    c.ConId = 495512563;
    c.Symbol = "MES";
    c.SecType = "FUT";
    c.LastTradeDateOrContractMonth = "202406";
    c.Exchange = "CME";
    c.Currency = "USD";
    c.LocalSymbol = "MESM4";
    return c;
}

// conId … tradingClass of Mes().
const FakeFields MesFields = {"495512563", "MES", "FUT", "202406", "0", "", "", "CME", "", "USD", "MESM4", ""};

// Puts the lists end to end in the order given. Empty strings are kept, since they count as
// fields.
FakeFields Join(std::initializer_list<FakeFields> parts) {
    FakeFields all;
    for (const FakeFields& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(TwsEncoderTest, HandshakeAndStartApi) {
    // The handshake is "API" with a NUL, a four-byte length and the version range: 4 + 4 + 9 = 17
    // bytes. The length argument is needed because a string built from the bare literal would end
    // at the first NUL.
    EXPECT_EQ(TwsFrameWriter::Handshake(100, 200), std::string("API\0\0\0\0\x09v100..200", 17));
    TwsFrameWriter w;
    TwsEncoder::StartApi(w, 17, "");
    // The body is 3 + 2 + 3 + 1 = 9 bytes, the last being the empty text's terminator, and with
    // the length in front it makes 13. The literal is cut into pieces on purpose: joined up, the 7
    // of "71" would be read as part of the \x09 escape, and the 1 of "17" as part of the \0 before
    // it.
    EXPECT_EQ(Bytes(w), std::string("\0\0\0\x09"
                                    "71\0"
                                    "2\0"
                                    "17\0"
                                    "\0",
                                    13));
}

TEST(TwsEncoderTest, TickByTickAndTickPageRequests) {
    TwsFrameWriter w;
    // The closing "0", "0" are the number of past ticks and the ignore-size flag; false is written
    // as "0".
    TwsEncoder::ReqTickByTickData(w, 700000003, Mes(), "AllLast", 0, false);
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame(Join({{"97", "700000003"}, MesFields, {"AllLast", "0", "0"}})));

    // The writer is used again without a reset by the caller. The expected frame holds this
    // request alone, so nothing of the previous one may remain in it.
    TwsEncoder::ReqTickByTickData(w, 700000004, Mes(), "BidAsk", 0, false);
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame(Join({{"97", "700000004"}, MesFields, {"BidAsk", "0", "0"}})));

    TwsEncoder::CancelTickByTickData(w, 700000004);
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame({"98", "700000004"}));

    // start, no end, 1000 ticks, trades, all hours, sizes kept, no options
    TwsEncoder::ReqHistoricalTicks(w, 700000005, Mes(), "20240301-14:30:05", "", 1000, "TRADES", 0, false);
    EXPECT_EQ(Bytes(w),
              FakeTwsFrames::Frame(Join(
                  {{"96", "700000005"}, MesFields, {"0", "20240301-14:30:05", "", "1000", "TRADES", "0", "0", ""}})));
}

TEST(TwsEncoderTest, HistoryContractAndMarketDataRequests) {
    TwsFrameWriter w;
    // The arguments and the wire differ in order. The duration "2 D" is passed before the bar size
    // "5 mins" but sent after it, and the regular-hours flag 0 is passed after "TRADES" but sent
    // before it.
    TwsEncoder::ReqHistoricalData(w, 700000006, Mes(), "", "2 D", "5 mins", "TRADES", 0, 2, false);
    EXPECT_EQ(Bytes(w),
              FakeTwsFrames::Frame(
                  Join({{"20", "700000006"}, MesFields, {"0", "", "5 mins", "2 D", "0", "TRADES", "2", "0", ""}})));
    // Some requests carry a version of their own after the message id, here "8", and the request
    // id then comes third. Others, such as the symbol search below, go straight from message id to
    // request id.
    TwsEncoder::ReqContractDetails(w, 700000007, Mes());
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame(Join({{"9", "8", "700000007"}, MesFields, {"0", "", "", ""}})));
    // After the contract come "0" for no delta-neutral contract, the empty tick list, the two
    // flags and empty options.
    TwsEncoder::ReqMktData(w, 700000008, Mes(), "", false, false);
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame(Join({{"1", "11", "700000008"}, MesFields, {"0", "", "0", "0", ""}})));
    TwsEncoder::ReqMatchingSymbols(w, 700000009, "mes");
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame({"81", "700000009", "mes"}));
    TwsEncoder::ReqSecDefOptParams(w, 700000010, "ES", "CME", "FUT", 495512551);
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame({"78", "700000010", "ES", "CME", "FUT", "495512551"}));
    TwsEncoder::ReqCurrentTimeInMillis(w);
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame({"105"}));
}

TEST(TwsEncoderTest, OptionMarketDataRequests) {
    TwsFrameWriter w;
    TwsEncoder::ReqMarketDataType(w, 4);
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame({"59", "1", "4"}));
    TwsEncoder::CancelMktData(w, 700000012);
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame({"2", "2", "700000012"}));
    // a futures option named by symbol, type, expiry, strike, right, multiplier and class, with the
    // option-volume and open-interest ticks
    TwsContract option;
    option.Symbol = "ES";
    option.SecType = "FOP";
    option.LastTradeDateOrContractMonth = "20240621";
    // The strike is a number in the contract and must be written in its shortest form, "5225",
    // without trailing decimals.
    option.Strike = 5225;
    option.Right = "C";
    option.Multiplier = "50";
    option.Exchange = "CME";
    option.Currency = "USD";
    option.TradingClass = "ES";
    // With no contract id the first field is "0", and the option is found by its other fields.
    // Market data and contract details must write the same twelve fields.
    const FakeFields optionFields = {"0", "ES", "FOP", "20240621", "5225", "C", "50", "CME", "", "USD", "", "ES"};
    // The tick list "101" lands between the delta-neutral "0" and the snapshot flag.
    TwsEncoder::ReqMktData(w, 700000013, option, "101", false, false);
    EXPECT_EQ(Bytes(w),
              FakeTwsFrames::Frame(Join({{"1", "11", "700000013"}, optionFields, {"0", "101", "0", "0", ""}})));
    TwsEncoder::ReqContractDetails(w, 720000001, option);
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame(Join({{"9", "8", "720000001"}, optionFields, {"0", "", "", ""}})));
}

TEST(TwsEncoderTest, AccountRequests) {
    TwsFrameWriter w;
    TwsEncoder::ReqPositions(w);
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame({"61", "1"}));
    TwsEncoder::CancelPositions(w);
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame({"64", "1"}));
    TwsEncoder::ReqAccountSummary(w, 900000002, "All", "NetLiquidation,AvailableFunds,$LEDGER:USD");
    EXPECT_EQ(Bytes(w),
              FakeTwsFrames::Frame({"62", "1", "900000002", "All", "NetLiquidation,AvailableFunds,$LEDGER:USD"}));
    // The empty model code is still sent as a last, empty field.
    TwsEncoder::ReqPnl(w, 900000003, "DU111111", "");
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame({"92", "900000003", "DU111111", ""}));
    TwsEncoder::CancelPnl(w, 900000003);
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame({"93", "900000003"}));
    TwsEncoder::ReqAccountUpdates(w, true, "DU111111");
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame({"6", "2", "1", "DU111111"}));
    TwsEncoder::ReqAllOpenOrders(w);
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame({"16", "1"}));
    // A default TwsOrderCancel must still write its three fields: two empty texts, and an unset
    // integer that goes out as 2147483647, not as 0 or empty.
    TwsEncoder::CancelOrder(w, 7, TwsOrderCancel{});
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame({"4", "7", "", "", "2147483647"}));
}

TEST(TwsEncoderTest, ExecutionsGainTheDaysFieldsAtVersion200) {
    TwsFrameWriter w;
    // The message id, its version, the request id and a default filter, whose client id is "0" and
    // whose six texts are empty. This part is the same at the four versions tested.
    const FakeFields head = {"7", "3", "900000001", "0", "", "", "", "", "", ""};
    TwsEncoder::ReqExecutions(w, 200, 900000001, TwsExecutionFilter{});
    // Version 200 appends two fields: an unset number of days, written as 2147483647, and a count
    // of 0 specific dates.
    EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame(Join({head, {"2147483647", "0"}})));
    // 199 is the last version without the extra fields, so they must not be sent yet; a gateway at
    // these versions does not expect them.
    for (int version : {197, 198, 199}) {
        TwsEncoder::ReqExecutions(w, version, 900000001, TwsExecutionFilter{});
        EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame(head)) << version;
    }
}

// The whole order record of a single-leg order, from its action to its end.
FakeFields OrderFields(const std::string& action, const std::string& quantity, const std::string& type,
                       const std::string& lmt, const std::string& aux, const std::string& tif,
                       const std::string& ocaGroup, const std::string& account, const std::string& ref,
                       const std::string& outsideRth, const std::string& ocaType, int version,
                       const std::string& whatIf = "0") {
    // The parameters are the values the tests vary; the rest is what a default order must send. An
    // empty string is an unset value, "0" is false or zero, and 2147483647 is an unset integer.
    // The gateway reads by position, so one field too many or too few here would shift all that
    // follow. The first group ends with the 19th field, a position the combo test counts on.
    FakeFields f = {action, quantity, type, lmt, aux, tif, ocaGroup, account, "", "0", ref, "1", "0", "0", "0", "0",
                    "0", outsideRth, "0",
                    // sharesAllocation, discretionaryAmt, goodAfterTime, goodTillDate, fa group/method/percentage
                    "", "0", "", "", "", "", "",
                    // modelCode, shortSaleSlot, designatedLocation, exemptCode, ocaType
                    "", "0", "", "-1", ocaType,
                    // rule80A, settlingFirm, allOrNone, minQty, percentOffset, eTradeOnly, firmQuoteOnly, nbboPriceCap
                    "", "", "0", "", "", "0", "0", "",
                    // auctionStrategy, startingPrice, stockRefPrice, delta, stockRangeLower, stockRangeUpper
                    "0", "", "", "", "", "",
                    // overridePercentageConstraints, volatility, volatilityType, deltaNeutralOrderType, its aux price
                    "0", "", "", "", "",
                    // continuousUpdate, referencePriceType, trailStopPrice, trailingPercent
                    "0", "", "", "",
                    // scaleInitLevelSize, scaleSubsLevelSize, scalePriceIncrement, scaleTable, active start/stop
                    "", "", "", "", "", "",
                    // hedgeType, optOutSmartRouting, clearingAccount, clearingIntent, notHeld, deltaNeutralContract
                    "", "0", "", "", "0", "0",
                    // algoStrategy, algoId, whatIf, orderMiscOptions, solicited, randomizeSize, randomizePrice
                    "", "", whatIf, "", "0", "0", "0",
                    // conditions, adjustedOrderType, triggerPrice, lmtPriceOffset, adjusted stop / stop limit /
                    // trailing amount, adjustableTrailingUnit
                    "0", "", "", "", "", "", "", "0",
                    // extOperator, soft dollar tier name and value, cashQty, four MiFID II fields
                    "", "", "", "", "", "", "", "",
                    // dontUseAutoPriceForHedge, isOmsContainer, discretionaryUpToLimitPrice, usePriceMgmtAlgo,
                    // duration, postToAts, autoCancelParent, advancedErrorOverride, manualOrderTime
                    "0", "0", "0", "", "", "", "0", "", "",
                    // customerAccount, professionalCustomer, includeOvernight, manualOrderIndicator
                    "", "0", "0", "2147483647"};
    // The field goes at the very end, so the positions before it are the same at each version.
    if (version >= 199) f.push_back("0");  // imbalanceOnly
    return f;
}

TEST(TwsEncoderTest, Orders) {
    // conId and exchange only, then secIdType and secId
    const FakeFields contract = {"495512563", "", "", "", "0", "", "", "CME", "", "", "", "", "", ""};
    struct Case {
        const char* what;
        IbOrderTicket ticket;
        const char* account;
        FakeFields order;
    };
    // The order type decides which ticket price is sent. The stop has a limit price of 0, which
    // goes out empty and not as "0". The market order holds 4500 and 4480 in its ticket, yet both
    // price fields must be empty. An empty account stays an empty field.
    const Case cases[] = {
        {"limit in an OCA group",
         {7, 495512563, "BUY", "LMT", 2, 4500.25, 0, "QZV", "GTC", true, "OCA-7", 2, ""},
         "DU111111",
         OrderFields("BUY", "2", "LMT", "4500.25", "", "GTC", "OCA-7", "DU111111", "QZV", "1", "2", 200)},
        {"stop",
         {8, 495512563, "SELL", "STP", 2, 0, 4480.5, "QZV-BE", "DAY", true, "", 0, ""},
         "DU111111",
         OrderFields("SELL", "2", "STP", "", "4480.5", "DAY", "", "DU111111", "QZV-BE", "1", "0", 200)},
        {"market without account",
         {9, 495512563, "SELL", "MKT", 1, 4500, 4480, "QZV:hedge", "DAY", false, "", 0, ""},
         "",
         OrderFields("SELL", "1", "MKT", "", "", "DAY", "", "", "QZV:hedge", "0", "0", 200)},
    };
    TwsFrameWriter w;
    for (const Case& c : cases) {
        // 200 must match the version given to OrderFields in the table, or the expected record
        // would have a different length.
        TwsEncoder::PlaceOrder(w, 200, c.ticket.OrderId, TwsOrders::ContractFor(c.ticket.ConId, "CME"),
                               TwsOrders::ToTwsOrder(c.ticket, c.account));
        const FakeFields expected = Join({{"3", std::to_string(c.ticket.OrderId)}, contract, c.order});
        // Compared twice on purpose. The split fields, taken after the four-byte length, make a
        // failure readable by showing which field differs; the whole frame then also covers the
        // length and the terminators.
        EXPECT_EQ(FakeTwsFrames::Split(Bytes(w).substr(4)), expected) << c.what;
        EXPECT_EQ(Bytes(w), FakeTwsFrames::Frame(expected)) << c.what;
    }
}

TEST(TwsEncoderTest, WhatIfComboOrderCarriesItsLegs) {
    TwsContract bag;
    bag.Symbol = "SPY";
    bag.SecType = "BAG";
    bag.Currency = "USD";
    bag.Exchange = "SMART";
    // Each leg is a contract id, a ratio, a side and an exchange. The second leg has a ratio of 2,
    // so a writer that fixed it at 1 would be noticed.
    bag.ComboLegs = {{601, 1, "BUY", "SMART"}, {602, 2, "SELL", "SMART"}, {603, 1, "BUY", "SMART"}};
    TwsOrder order;
    order.Action = "BUY";
    order.TotalQuantity = 3;
    order.OrderType = "LMT";
    // A combo can be priced below zero when it brings in a credit, so a negative limit must go out
    // as "-0.45" and not be taken for unset.
    order.LmtPrice = -0.45;
    order.Tif = "DAY";
    order.OrderRef = "QZO";
    order.Account = "DU111111";
    order.WhatIf = true;
    TwsFrameWriter w;
    TwsEncoder::PlaceOrder(w, 200, 41, bag, order);
    // The record is built as for a single-leg order, with the what-if flag as "1", and the legs
    // are put in afterwards.
    FakeFields fields = OrderFields("BUY", "3", "LMT", "-0.45", "", "DAY", "", "DU111111", "QZO", "0", "0", 200, "1");
    // the legs follow "hidden" (the 19th order field): count, then conId, ratio, action, exchange,
    // openClose, shortSaleSlot, designatedLocation, exemptCode each; no leg prices, no routing parameters
    const FakeFields legs = {"3",    "601",   "1", "BUY", "SMART", "0",  "0",   "",  "-1",  "602",   "2", "SELL", "SMART",
                             "0",    "0",     "",  "-1",  "603",   "1",  "BUY", "SMART", "0", "0",    "",  "-1",
                             "0",    "0"};
    // begin() + 19 points just past the 19th field, so the legs land between "hidden" and the
    // shares allocation.
    fields.insert(fields.begin() + 19, legs.begin(), legs.end());
    const FakeFields expected =
        Join({{"3", "41", "0", "SPY", "BAG", "", "0", "", "", "SMART", "", "USD", "", "", "", ""}, fields});
    EXPECT_EQ(FakeTwsFrames::Split(Bytes(w).substr(4)), expected);
}

TEST(TwsEncoderTest, OrdersGainImbalanceOnlyAtVersion199) {
    const IbOrderTicket ticket{7, 495512563, "BUY", "LMT", 2, 4500.25, 0, "QZV", "DAY", true, "", 0, ""};
    const FakeFields contract = {"495512563", "", "", "", "0", "", "", "CME", "", "", "", "", "", ""};
    TwsFrameWriter w;
    // One ticket is sent at versions on both sides of the change. OrderFields receives the same
    // version as PlaceOrder, so the expected record has the extra "0" at 199 and 200 and lacks it
    // at 197 and 198.
    for (int version : {197, 198, 199, 200}) {
        TwsEncoder::PlaceOrder(w, version, 7, TwsOrders::ContractFor(495512563, "CME"),
                               TwsOrders::ToTwsOrder(ticket, ""));
        const FakeFields expected =
            Join({{"3", "7"},
                  contract,
                  OrderFields("BUY", "2", "LMT", "4500.25", "", "DAY", "", "", "QZV", "1", "0", version)});
        EXPECT_EQ(FakeTwsFrames::Split(Bytes(w).substr(4)), expected) << version;
    }
}

}  // namespace

}  // namespace tws_encoder_test
