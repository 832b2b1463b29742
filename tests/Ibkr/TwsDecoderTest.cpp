// The gateway's messages, written by the fake gateway from the published layouts, read back into
// the handler's callbacks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ibkr/TwsDecoder.h"
#include "Ibkr/TwsProtocol.h"
#include "Ibkr/TwsReadError.h"
#include "RecordingTwsHandler.h"
#include "Support/FakeTws/FakeTwsFrames.h"

using namespace vc::ibkr;
using vc::test::FakeContract;
using vc::test::FakeExecution;
using vc::test::FakeFields;
using vc::test::FakeOrder;
using vc::test::FakeTwsFrames;
using vc::test::RecordingTwsHandler;

namespace {

// Frame puts a four-byte length in front of the fields. Cutting it off leaves the message alone,
// its first field being the message id, which is the form Dispatch takes.
std::string Body(const FakeFields& fields) { return FakeTwsFrames::Frame(fields).substr(4); }

// Runs one message through Dispatch with a fresh handler and returns the handler's log, so nothing
// carries over between messages. One message can give several lines (a price with its size) or
// none (a message that is skipped). An exception from Dispatch passes straight through, which the
// EXPECT_THROW checks at the end rely on.
std::vector<std::string> Decode(const FakeFields& fields, int version = 200) {
    RecordingTwsHandler h;
    TwsDecoder::Dispatch(Body(fields), version, h);
    return h.Log();
}

// SecType, Exchange and Currency are not set here. The FUT, CME and USD that later tests expect
// come from FakeContract's own defaults, so changing those defaults breaks expectations in this
// file.
FakeContract Mes() {
    FakeContract c;
    c.ConId = 495512563;
    c.Symbol = "MES";
    c.LastTradeDateOrContractMonth = "20240621";
    c.Multiplier = "5";
    c.LocalSymbol = "MESM4";
    c.TradingClass = "MES";
    return c;
}

using Lines = std::vector<std::string>;

TEST(TwsDecoderTest, TickByTick) {
    // The last argument is a bit mask that the log shows as two flags, lowest bit first: 2 is
    // binary 10, so the first flag is 0 and the second 1, giving "01". The tick type 2 in the
    // expected line is filled in by the fake.
    EXPECT_EQ(Decode(FakeTwsFrames::TickByTickAllLast(7, 1709303405, 5012.25, "3", 2)),
              Lines{"TickByTickAllLast 7 2 1709303405 5012.25 3 01 [CME] []"});
    // Written by hand to reach tick type 1, which goes to the same callback as type 2. Mask 1 sets
    // the first flag, hence "10", and the trailing "I" arrives as the special conditions.
    EXPECT_EQ(Decode({"99", "7", "1", "1709303406", "5012.5", "1", "1", "CME", "I"}),
              Lines{"TickByTickAllLast 7 1 1709303406 5012.5 1 10 [CME] [I]"});
    EXPECT_EQ(Decode(FakeTwsFrames::TickByTickBidAsk(8, 1709303407, 5012, 5012.25, "12", "15", 3)),
              Lines{"TickByTickBidAsk 8 1709303407 5012 5012.25 12 15 11"});
    EXPECT_EQ(Decode({"99", "9", "4", "1709303408", "5012.125"}), Lines{});  // midpoints are not read
}

TEST(TwsDecoderTest, ErrorAndHistoricalTicksLast) {
    // The time 1709283600000 is not passed here; the fake supplies it. The last pair of brackets
    // is the empty advanced-rejection text.
    EXPECT_EQ(Decode(FakeTwsFrames::Error(700000005, 162,
                                          "Historical Market Data Service error message:HMDS query "
                                          "returned no data")),
              Lines{"Error 700000005 1709283600000 162 [Historical Market Data Service error message:HMDS query "
                    "returned no data] []"});
    // Shows the reordering between wire and callback. On the wire the time is the last field,
    // after the code, the message and the JSON text, while the callback receives it second, right
    // after the id.
    EXPECT_EQ(Decode({"4", "12", "201", "Order rejected - reason:", "{\"rejectReason\":\"margin\"}", "1709283600001"}),
              Lines{"Error 12 1709283600001 201 [Order rejected - reason:] [{\"rejectReason\":\"margin\"}]"});
    // A page of ticks reaches the handler in one call. The two trades share the second 1709303405
    // and must both come through, in order, and the size "0.5" keeps its fraction. The 1 after the
    // id is the flag passed as true.
    EXPECT_EQ(Decode(FakeTwsFrames::HistoricalTicksLast(
                  700000005, {{1709303405, 5012.25, "2", "CME"}, {1709303405, 5012.5, "0.5", "CME"}}, true)),
              Lines{"HistoricalTicksLast 700000005 1 (1709303405 00 5012.25 2 [CME] []) "
                    "(1709303405 00 5012.5 0.5 [CME] [])"});
    // An empty page still produces a call, with no ticks and the flag at 0, so whoever waits for
    // the page gets an answer.
    EXPECT_EQ(Decode(FakeTwsFrames::HistoricalTicksLast(700000006, {}, false)),
              Lines{"HistoricalTicksLast 700000006 0"});
}

// An open order is one long positional record, so a field read too many or too few shifts whatever
// follows it. The test reads the record at four versions, in a short and a longer form, and checks
// fields from its start to its end.
TEST(TwsDecoderTest, OpenOrderAtEveryVersion) {
    FakeOrder plain;
    plain.OrderId = 7;
    plain.Contract = Mes();
    plain.Action = "SELL";
    plain.TotalQuantity = "2";
    plain.OrderType = "STP";
    plain.AuxPrice = "4480.5";
    plain.OcaGroup = "OCA-7";
    plain.OcaType = 2;
    plain.OrderRef = "QZV-BE";
    plain.ClientId = 17;
    plain.PermId = 4000000123;  // beyond 32 bits
    plain.OutsideRth = true;
    plain.Status = "PreSubmitted";
    FakeOrder algo = plain;  // parts that change the record's length
    // A delta-neutral order type, a hedge type and an algo strategy bring further fields with
    // them. The reader has to consume those to stay in step, even though the checks below do not
    // look at their values.
    algo.DeltaNeutralOrderType = "LMT";
    algo.HedgeType = "D";
    algo.HedgeParam = "0.5";
    algo.AlgoStrategy = "Adaptive";
    algo.AlgoParams = {{"adaptivePriority", "Normal"}, {"x", "y"}};
    for (int version : {197, 198, 199, 200}) {
        for (const FakeOrder& order : {plain, algo}) {
            RecordingTwsHandler h;
            // The same version goes to the fake and to Dispatch. The record does not state its own
            // version, so the two sides must agree on it or the fields would be read out of place.
            TwsDecoder::Dispatch(Body(FakeTwsFrames::OpenOrder(version, order)), version, h);
            const auto calls = h.OpenOrders();
            // ASSERT rather than EXPECT, because calls[0] below would be out of bounds if no order
            // had arrived.
            ASSERT_EQ(calls.size(), 1u) << version;
            const auto& call = calls[0];
            EXPECT_EQ(call.OrderId, 7);
            EXPECT_EQ(call.Contract.ConId, 495512563);
            EXPECT_EQ(call.Contract.LocalSymbol, "MESM4");
            EXPECT_EQ(call.Contract.Multiplier, "5");
            EXPECT_EQ(call.Order.OrderId, 7);
            EXPECT_EQ(call.Order.Action, "SELL");
            EXPECT_EQ(call.Order.TotalQuantity, 2);
            EXPECT_EQ(call.Order.OrderType, "STP");
            // The order above sets no limit price. It must come back as UnsetDouble and not as 0,
            // since 0 could be taken for a real price.
            EXPECT_EQ(call.Order.LmtPrice, TwsProtocol::UnsetDouble);
            EXPECT_EQ(call.Order.AuxPrice, 4480.5);
            EXPECT_EQ(call.Order.Tif, "DAY");
            EXPECT_EQ(call.Order.OcaGroup, "OCA-7");
            EXPECT_EQ(call.Order.OcaType, 2);
            EXPECT_EQ(call.Order.Account, "DU111111");
            EXPECT_EQ(call.Order.OrderRef, "QZV-BE");
            EXPECT_EQ(call.Order.ClientId, 17);
            // 4000000123 is above 2147483647, the largest signed 32-bit value, so this fails if
            // the id passes through an int on its way.
            EXPECT_EQ(call.Order.PermId, 4000000123);
            EXPECT_TRUE(call.Order.OutsideRth);
            // The status lies behind the parts of variable length, so reading it correctly shows
            // that the reader was still aligned after them. The failure text prints the version
            // and the strategy, which is empty for the plain order.
            EXPECT_EQ(call.State.Status, "PreSubmitted") << version << " " << order.AlgoStrategy;
        }
    }
    EXPECT_EQ(Decode(FakeTwsFrames::OpenOrderEnd()), Lines{"OpenOrderEnd"});
}

TEST(TwsDecoderTest, ExecDetailsGainTheSubmitterAtVersion198) {
    FakeExecution e;
    e.OrderId = 8;
    e.Contract = Mes();
    e.ExecId = "0000e0d5.65e1a2b3.01.01";
    e.Time = "20240301 09:30:05 US/Central";
    e.Side = "SLD";
    e.Shares = "2";
    e.Price = 5012.25;
    e.PermId = 4000000123;
    e.ClientId = 17;
    e.OrderRef = "QZV:hedge";
    // 197 lies just below the change, 198 is the first version with the extra field, and 200 shows
    // that it stays.
    for (int version : {197, 198, 200}) {
        RecordingTwsHandler h;
        TwsDecoder::Dispatch(Body(FakeTwsFrames::ExecDetails(version, 900000001, e)), version, h);
        const auto calls = h.Executions();
        ASSERT_EQ(calls.size(), 1u);
        const auto& call = calls[0];
        EXPECT_EQ(call.ReqId, 900000001);
        EXPECT_EQ(call.Contract.ConId, 495512563);
        EXPECT_EQ(call.Contract.Symbol, "MES");
        EXPECT_EQ(call.Execution.OrderId, 8);
        EXPECT_EQ(call.Execution.ExecId, e.ExecId);
        EXPECT_EQ(call.Execution.Time, e.Time);
        EXPECT_EQ(call.Execution.AcctNumber, "DU111111");
        EXPECT_EQ(call.Execution.Side, "SLD");
        EXPECT_EQ(call.Execution.Shares, 2);
        EXPECT_EQ(call.Execution.Price, 5012.25);
        EXPECT_EQ(call.Execution.PermId, 4000000123);
        EXPECT_EQ(call.Execution.ClientId, 17);
        EXPECT_EQ(call.Execution.OrderRef, "QZV:hedge");
        EXPECT_EQ(call.Execution.LastLiquidity, 2);
        // Below 198 the submitter is not in the message and the field must stay empty. From 198 on
        // it is "trader1", a value the fake supplies, like the account and the liquidity code
        // checked above.
        EXPECT_EQ(call.Execution.Submitter, version >= 198 ? "trader1" : "") << version;
    }
    EXPECT_EQ(Decode(FakeTwsFrames::ExecDetailsEnd(900000001)), Lines{"ExecDetailsEnd 900000001"});
}

TEST(TwsDecoderTest, EveryOtherMessageTheClientReads) {
    vc::test::FakeContractDetails details;
    details.Contract = Mes();
    details.Contract.PrimaryExchange = "CME";
    details.LongName = "Micro E-Mini S&P 500 Stock Price Index";
    details.MarketName = "MES";
    vc::test::FakePosition position{"DU111111", Mes(), "-3", 25061.25};
    // The expected text for an absent value is built from the constant itself, so the table holds
    // if UnsetDouble changes.
    const std::string unset = fmt::format("{}", TwsProtocol::UnsetDouble);
    // A frame paired with the log lines it must produce, in order. An empty list means that the
    // message is accepted without a callback.
    struct Case {
        FakeFields frame;
        Lines expected;
    };
    // A price message also carries a size, which is reported as a second call under its own tick
    // type: bid 1 gives size type 0, ask 2 gives 3, and close 9 has none. In the option ticks a
    // delta of -2 and the -1 values stand for "not computed" and become UnsetDouble, while a theta
    // of -0.2 is a real figure and stays. History gives one call per bar. The last entry has an id
    // the decoder does not know, which must be passed over quietly instead of throwing.
    const Case cases[] = {
        {FakeTwsFrames::NextValidId(41), {"NextValidId 41"}},
        {FakeTwsFrames::ManagedAccounts("DU111111,DU222222"), {"ManagedAccounts DU111111,DU222222"}},
        {FakeTwsFrames::CurrentTimeInMillis(1709283600123), {"CurrentTimeInMillis 1709283600123"}},
        {FakeTwsFrames::TickPrice(5, 1, 5012.25, "12", 1), {"TickPrice 5 1 5012.25 100", "TickSize 5 0 12"}},
        {FakeTwsFrames::TickPrice(5, 2, 5012.5, "7", 0), {"TickPrice 5 2 5012.5 000", "TickSize 5 3 7"}},
        {FakeTwsFrames::TickPrice(5, 9, 5001, "0", 0), {"TickPrice 5 9 5001 000"}},  // close: no size
        {FakeTwsFrames::TickSize(5, 8, "123456"), {"TickSize 5 8 123456"}},
        {FakeTwsFrames::TickOptionComputation(6, 13, 1, 0.2, -2, 12.5, -1, 0.01, 0.5, -0.2, -1),
         {fmt::format("TickOptionComputation 6 13 1 0.2 {0} 12.5 {0} 0.01 0.5 -0.2 {0}", unset)}},
        {FakeTwsFrames::ContractData(700000001, details), {"ContractDetails 700000001 495512563 MESM4"}},
        {FakeTwsFrames::ContractDataEnd(700000001), {"ContractDetailsEnd 700000001"}},
        {FakeTwsFrames::HistoricalData(700000002, {{"1709283600", 5000, 5010, 4990, 5005, "1234", "5001.5", 88},
                                                   {"1709283900", 5005, 5006, 5004, 5006, "0.5", "5005", 2}}),
         {"HistoricalData 700000002 [1709283600] 5000 5010 4990 5005 1234 5001.5 88",
          "HistoricalData 700000002 [1709283900] 5005 5006 5004 5006 0.5 5005 2"}},
        {FakeTwsFrames::HistoricalDataEnd(700000002, "20240301 09:00:00", "20240301 10:00:00"),
         {"HistoricalDataEnd 700000002 [20240301 09:00:00] [20240301 10:00:00]"}},
        {FakeTwsFrames::Position(position), {"Position DU111111 495512563 MES MESM4 -3 25061.25"}},
        {FakeTwsFrames::PositionEnd(), {"PositionEnd"}},
        {FakeTwsFrames::OrderStatus(7, "Filled", "2", "0", 5012.25, 4000000123, 0, 5012.25, 17),
         {"OrderStatus 7 Filled 2 0 5012.25 4000000123 0 5012.25 17 [] 0"}},
        {FakeTwsFrames::AccountSummary(900000002, "DU111111", "NetLiquidation", "100000.5", "USD"),
         {"AccountSummary 900000002 DU111111 NetLiquidation 100000.5 USD"}},
        {FakeTwsFrames::AccountValue("ExchangeRate", "0.92", "EUR", "DU111111"),
         {"UpdateAccountValue ExchangeRate 0.92 EUR DU111111"}},
        {FakeTwsFrames::Pnl(900000003, -120.5, 300, 25), {"Pnl 900000003 -120.5 300 25"}},
        {FakeTwsFrames::SymbolSamples(700000003, {{Mes(), {"FUT", "FOP"}}}),
         {"SymbolSamples 700000003 (495512563 MES FUT  USD [FUT,FOP] [MES description])"}},
        {FakeTwsFrames::SecDefOptParameter(700000004, "CME", 495512551, "EW3", "50", {"20240315", "20240322"},
                                           {5000, 5012.5}),
         {"SecurityDefinitionOptionParameter 700000004 CME 495512551 EW3 50 [20240315,20240322] [5000,5012.5]"}},
        {FakeTwsFrames::SecDefOptParameterEnd(700000004), {"SecurityDefinitionOptionParameterEnd 700000004"}},
        {{"49", "6", "5", "23", "0.5"}, {}},  // tickGeneric: not read, skipped whole
        {{"12345", "anything"}, {}},
    };
    // frame[0] is the message id, printed so that a failure points to its row in the table.
    for (const Case& c : cases) EXPECT_EQ(Decode(c.frame), c.expected) << c.frame[0];
}

TEST(TwsDecoderTest, TheGatewaysUnsetDecimalsReadAsUnset) {
    // The gateway writes an unset size as one of these integers; read as numbers they would be
    // 9.2e18 or 2.1e9 contracts.
    const std::string unset = fmt::format("{}", TwsProtocol::UnsetDouble);
    // These are the 64-bit maximum and minimum, the 32-bit maximum and an empty field. Each one is
    // tried as a trade size, a position, a filled quantity and a bar volume, because those sizes
    // arrive in different messages.
    for (const std::string mark : {"9223372036854775807", "-9223372036854775808", "2147483647", ""}) {
        SCOPED_TRACE(mark);
        vc::test::FakePosition position{"DU111111", Mes(), mark, 25061.25};
        EXPECT_EQ(Decode(FakeTwsFrames::TickByTickAllLast(7, 1709303405, 5012.25, mark)),
                  Lines{"TickByTickAllLast 7 2 1709303405 5012.25 " + unset + " 00 [CME] []"});
        EXPECT_EQ(Decode(FakeTwsFrames::Position(position)),
                  Lines{"Position DU111111 495512563 MES MESM4 " + unset + " 25061.25"});
        EXPECT_EQ(Decode(FakeTwsFrames::OrderStatus(7, "Submitted", mark, "1", 0, 4000000123, 0, 0, 17)),
                  Lines{"OrderStatus 7 Submitted " + unset + " 1 0 4000000123 0 0 17 [] 0"});
        // The mark stands in the volume alone. The average price "5001.5" and the count 88 after
        // it must read normally, so an unset field does not disturb its neighbours.
        EXPECT_EQ(Decode(FakeTwsFrames::HistoricalData(2, {{"1709283600", 5000, 5010, 4990, 5005, mark, "5001.5", 88}})),
                  Lines{"HistoricalData 2 [1709283600] 5000 5010 4990 5005 " + unset + " 5001.5 88"});
    }
    // Sizes next to the marks read as themselves.
    EXPECT_EQ(Decode(FakeTwsFrames::TickSize(5, 8, "2147483646")), Lines{"TickSize 5 8 2147483646"});
}

TEST(TwsDecoderTest, ContractDetailsCarryWhatTheProgramReads) {
    vc::test::FakeContractDetails d;
    d.Contract = Mes();
    // Contract details may carry the expiry's time and zone in the same field as its date. The
    // decoder keeps the date, so "20240621 08:30 US/Central" must come back as "20240621".
    d.Contract.LastTradeDateOrContractMonth = "20240621 08:30 US/Central";
    d.Contract.PrimaryExchange = "CME";
    d.LongName = "Micro E-Mini S&P 500 Stock Price Index";
    d.MinTick = 0.25;
    RecordingTwsHandler h;
    TwsDecoder::Dispatch(Body(FakeTwsFrames::ContractData(7, d)), 200, h);
    const auto all = h.Details();
    ASSERT_EQ(all.size(), 1u);
    const TwsContractDetails& got = all[0];
    EXPECT_EQ(got.Contract.ConId, 495512563);
    EXPECT_EQ(got.Contract.Symbol, "MES");
    EXPECT_EQ(got.Contract.SecType, "FUT");
    EXPECT_EQ(got.Contract.LastTradeDateOrContractMonth, "20240621");
    EXPECT_EQ(got.Contract.Multiplier, "5");
    EXPECT_EQ(got.Contract.Exchange, "CME");
    EXPECT_EQ(got.Contract.PrimaryExch, "CME");
    EXPECT_EQ(got.Contract.Currency, "USD");
    EXPECT_EQ(got.Contract.LocalSymbol, "MESM4");
    EXPECT_EQ(got.MinTick, 0.25);
    EXPECT_EQ(got.LongName, "Micro E-Mini S&P 500 Stock Price Index");
    // Not set above; this list comes from the fake's defaults, as do the security type, the
    // exchange and the currency.
    EXPECT_EQ(got.ValidExchanges, "CME,QBALGO");
}

TEST(TwsDecoderTest, WhatIfOpenOrderCarriesMarginCommissionAndWarning) {
    FakeOrder whatIf;
    whatIf.OrderId = 12;
    whatIf.Contract = Mes();
    whatIf.LmtPrice = "1.2";
    whatIf.Status = "PreSubmitted";
    whatIf.WhatIf = true;
    // The margin figures stay text in the order state, while the commission is turned into a
    // number. That is why the expected state below holds "1250.5" in quotes but 2.47 without.
    whatIf.InitMarginChange = "1250.5";
    whatIf.MaintMarginChange = "1000";
    whatIf.Commission = "2.47";
    whatIf.CommissionCurrency = "USD";
    whatIf.MarginCurrency = "USD";
    whatIf.WarningText = "Orden fuera de horario";
    // Copying first keeps both orders alike except for the what-if flag and the figures, which are
    // cleared below.
    FakeOrder plain = whatIf;  // a real order: no figures
    plain.WhatIf = false;
    plain.InitMarginChange = plain.MaintMarginChange = plain.Commission = plain.WarningText = "";
    plain.CommissionCurrency = plain.MarginCurrency = "";
    for (int version : {197, 200}) {
        // One handler takes both messages, so calls[0] is the what-if order and calls[1] the real
        // one.
        RecordingTwsHandler h;
        TwsDecoder::Dispatch(Body(FakeTwsFrames::OpenOrder(version, whatIf)), version, h);
        TwsDecoder::Dispatch(Body(FakeTwsFrames::OpenOrder(version, plain)), version, h);
        const auto calls = h.OpenOrders();
        ASSERT_EQ(calls.size(), 2u) << version;
        EXPECT_TRUE(calls[0].Order.WhatIf);
        const TwsOrderState expected{"PreSubmitted", "1250.5", "1000", 2.47, "USD", "USD", "Orden fuera de horario"};
        EXPECT_EQ(calls[0].State, expected) << version;
        EXPECT_FALSE(calls[1].Order.WhatIf);
        // The two kinds of empty field differ: a margin stays an empty string, but a commission
        // becomes UnsetDouble, so that a missing cost does not look like zero. The extra
        // parentheses keep the macro from splitting its arguments at the commas inside the braces.
        EXPECT_EQ(calls[1].State, (TwsOrderState{"PreSubmitted", "", "", TwsProtocol::UnsetDouble, "", "", ""}));
    }
}

// The error text numbers the fields from 1 and counts the message id as the first, so "17093x",
// the fourth entry of its list, is field 4. The texts are compared whole, so rewording one in the
// decoder means changing it here. 99999999999 consists of digits but does not fit a 32-bit
// integer, and is reported like text that is no integer.
TEST(TwsDecoderTest, AMessageThatDoesNotReadNamesItsFault) {
    const std::pair<FakeFields, const char*> cases[] = {
        {{"99", "7", "2", "17093x", "5012.25", "1", "0", "CME", ""},
         "mensaje 99: el campo 4 ('17093x') no es un número entero"},
        {{"99", "7", "2", "1709303405", "5012,25", "1", "0", "CME", ""},
         "mensaje 99: el campo 5 ('5012,25') no es un número"},
        {{"99", "7", "2", "1709303405", "5012.25", "uno", "0", "CME", ""},
         "mensaje 99: el campo 6 ('uno') no es una cantidad decimal"},
        {{"99", "7"}, "mensaje 99: faltan campos: el mensaje termina tras el campo 2"},
        {{"9", "1", "99999999999"}, "mensaje 9: el campo 3 ('99999999999') no es un número entero"},
        {{"x9", "1"}, "mensaje sin identificador válido: el campo 1 ('x9') no es un número entero"},
    };
    for (const auto& [frame, text] : cases) {
        RecordingTwsHandler h;
        // EXPECT_THROW would check the type of the exception but not its text. ADD_FAILURE is
        // reached when Dispatch returns normally.
        try {
            TwsDecoder::Dispatch(Body(frame), 200, h);
            ADD_FAILURE() << text;
        } catch (const TwsReadError& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
        // Nothing may have reached the handler before the fault was found. The decoder must
        // therefore read the fields first and call back afterwards, or the program would act on
        // half a message.
        EXPECT_TRUE(h.Log().empty()) << text;
    }
    // counts that promise more than the message holds end at its end, whatever they claim
    EXPECT_THROW(Decode({"17", "7", "2147483647", "1709283600"}), TwsReadError);
    // An open order that stops two fields after its message id must be refused too, not filled up
    // with defaults.
    EXPECT_THROW(Decode({"5", "7", "1"}), TwsReadError);
}

}  // namespace
