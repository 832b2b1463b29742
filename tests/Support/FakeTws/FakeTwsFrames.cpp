/*
 * Turns typed values and test records into the ordered text fields of gateway messages, and
 * converts field lists to and from wire bytes. Apart from the first reply of a connection, a
 * message starts with its id as text; after that only position gives a field its meaning, so order
 * and count have to match what the client reads. Variable parts are preceded by a count or
 * governed by an earlier field. Builders return plain fields, and Frame adds the length and
 * terminators as a separate last step. No function keeps state between calls.
 */
#include "Support/FakeTws/FakeTwsFrames.h"

#include <fmt/format.h>

namespace vc::test {

namespace {

// The two overloads cover ids and 64-bit times. A std::size_t would be ambiguous between them,
// which is why list sizes are cast to int before they get here.
std::string S(int v) { return std::to_string(v); }
std::string S(std::int64_t v) { return std::to_string(v); }
// Flags travel as one digit, not as the words true and false.
std::string B(bool v) { return v ? "1" : "0"; }

// conId … tradingClass as openOrder and execDetails carry a contract (no primary exchange).
void AddContract(FakeFields& f, const FakeContract& c) {
    // Appends eleven fields in wire order. OpenOrder and ExecDetails both call this, so a change
    // here moves every later field in both messages; Position writes the same eleven itself.
    f.insert(f.end(), {S(c.ConId), c.Symbol, c.SecType, c.LastTradeDateOrContractMonth, FakeTwsFrames::Num(c.Strike),
                       c.Right, c.Multiplier, c.Exchange, c.Currency, c.LocalSymbol, c.TradingClass});
}

}  // namespace

// Builds the body first because the length counts the body's bytes, terminators included, but not
// the four length bytes. For {"9", "1", "5"} the body is 6 bytes, the prefix is 00 00 00 06 and
// the frame is 10 bytes.
std::string FakeTwsFrames::Frame(const FakeFields& fields) {
    std::string body;
    for (const std::string& f : fields) {
        body += f;
        // The last field gets a terminator too, and an empty field still takes one byte, so it
        // keeps its place in the message.
        body.push_back('\0');
    }
    const auto n = static_cast<std::uint32_t>(body.size());
    std::string out;
    // Shifting writes the highest byte first whatever the host's byte order: a body of 300 bytes
    // gives 00 00 01 2C.
    out.push_back(static_cast<char>(n >> 24));
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    out.push_back(static_cast<char>((n >> 8) & 0xFF));
    out.push_back(static_cast<char>(n & 0xFF));
    return out + body;
}

// Undoes the body part of Frame. The bytes of "9", NUL, "1", NUL give two fields and no empty
// third one, since the loop ends when start reaches the size. Two NULs in a row give an empty
// field, and an empty body gives an empty list.
FakeFields FakeTwsFrames::Split(std::string_view body) {
    FakeFields fields;
    std::size_t start = 0;
    while (start < body.size()) {
        const std::size_t nul = body.find('\0', start);
        // A tail without its terminator is kept as the last field instead of being dropped.
        if (nul == std::string_view::npos) {
            fields.emplace_back(body.substr(start));
            break;
        }
        fields.emplace_back(body.substr(start, nul - start));
        start = nul + 1;
    }
    return fields;
}

// The default format gives the fewest digits that read back as the same double. std::to_string
// would write six decimals, turning 0.25 into "0.250000" and 0.0000001 into "0.000000".
std::string FakeTwsFrames::Num(double value) { return fmt::format("{}", value); }

// Has no message id: it is the reply to the handshake, which the client recognises by being the
// first frame on the connection.
FakeFields FakeTwsFrames::ServerVersion(int version, const std::string& connectionTime) {
    return {S(version), connectionTime};
}

// After the id comes the message's own version, "1" here. Several other builders also carry such a
// constant second field; it is unrelated to the server version.
FakeFields FakeTwsFrames::NextValidId(int orderId) { return {"9", "1", S(orderId)}; }

FakeFields FakeTwsFrames::ManagedAccounts(const std::string& accounts) { return {"15", "1", accounts}; }

// The empty field between text and time is the place for the advanced order rejection. It has to
// be there, or the time would be read in its position.
FakeFields FakeTwsFrames::Error(int id, int code, const std::string& text, std::int64_t timeMs) {
    return {"4", S(id), S(code), text, "", S(timeMs)};
}

FakeFields FakeTwsFrames::CurrentTimeInMillis(std::int64_t ms) { return {"109", S(ms)}; }

// Mixes the record's values with constants for the fields it does not carry, so the constants are
// the same for each contract. The expiry text is used four times: as the contract's date, the last
// trade date, the real expiration date and, cut to six characters, the contract month ("20240315"
// gives "202403"). A shorter or empty date is passed on as it is, because substr from 0 does not
// throw. The two zero counts say that no list entries follow; adding entries means raising the
// count with them.
FakeFields FakeTwsFrames::ContractData(int reqId, const FakeContractDetails& d) {
    const FakeContract& c = d.Contract;
    return {"10",
            S(reqId),
            c.Symbol,
            c.SecType,
            c.LastTradeDateOrContractMonth,
            c.LastTradeDateOrContractMonth,  // lastTradeDate
            Num(c.Strike),
            c.Right,
            c.Exchange,
            c.Currency,
            c.LocalSymbol,
            d.MarketName,
            c.TradingClass,
            S(c.ConId),
            Num(d.MinTick),
            c.Multiplier,
            "ACTIVETIM,AD,ADJUST,LMT,MKT,STP",  // orderTypes
            d.ValidExchanges,
            "1",                                // priceMagnifier
            "0",                                // underConId
            d.LongName,
            c.PrimaryExchange,
            c.LastTradeDateOrContractMonth.substr(0, 6),  // contractMonth
            "",                                           // industry
            "",                                           // category
            "",                                           // subcategory
            d.TimeZoneId,
            d.TradingHours,
            d.LiquidHours,
            "",                              // evRule
            "",                              // evMultiplier
            "0",                             // secIdList count
            "2147483647",                    // aggGroup
            "ES",                            // underSymbol
            "IND",                           // underSecType
            "67,67",                         // marketRuleIds
            c.LastTradeDateOrContractMonth,  // realExpirationDate
            "",                              // stockType
            "1",                             // minSize
            "1",                             // sizeIncrement
            "1",                             // suggestedSizeIncrement
            "0"};                            // ineligibility reasons count
}

// Closes the answer to one details request. When no contract matched, it is the whole answer.
FakeFields FakeTwsFrames::ContractDataEnd(int reqId) { return {"52", "1", S(reqId)}; }

// The bar count comes before the bars, and each bar adds eight fields, so two bars make 3 + 16 =
// 19 fields. No bars gives the three leading fields with a count of "0".
FakeFields FakeTwsFrames::HistoricalData(int reqId, const std::vector<FakeBar>& bars) {
    FakeFields f{"17", S(reqId), S(static_cast<int>(bars.size()))};
    for (const FakeBar& b : bars)
        f.insert(f.end(), {b.Time, Num(b.Open), Num(b.High), Num(b.Low), Num(b.Close), b.Volume, b.Wap, S(b.Count)});
    return f;
}

// Names the covered range in a message of its own, sent after the bars.
FakeFields FakeTwsFrames::HistoricalDataEnd(int reqId, const std::string& start, const std::string& end) {
    return {"108", S(reqId), start, end};
}

// Each tick adds six fields, two of them constants, and the done flag follows the last tick: two
// ticks make 3 + 12 + 1 = 16 fields. A long answer can be spread over several messages, with done
// true only in the last.
FakeFields FakeTwsFrames::HistoricalTicksLast(int reqId, const std::vector<FakeTick>& ticks, bool done) {
    FakeFields f{"98", S(reqId), S(static_cast<int>(ticks.size()))};
    for (const FakeTick& t : ticks) f.insert(f.end(), {S(t.Time), "0", Num(t.Price), t.Size, t.Exchange, ""});
    f.push_back(B(done));
    return f;
}

// Shares message id "99" with TickByTickBidAsk. The third field, "2" here and "3" there, tells the
// reader which layout the rest has.
FakeFields FakeTwsFrames::TickByTickAllLast(int reqId, std::int64_t time, double price, const std::string& size,
                                            int mask, const std::string& exchange, const std::string& special) {
    return {"99", S(reqId), "2", S(time), Num(price), size, S(mask), exchange, special};
}

// Both prices come before both sizes, and the mask is last; there is no exchange or condition as
// with trades.
FakeFields FakeTwsFrames::TickByTickBidAsk(int reqId, std::int64_t time, double bid, double ask,
                                           const std::string& bidSize, const std::string& askSize, int mask) {
    return {"99", S(reqId), "3", S(time), Num(bid), Num(ask), bidSize, askSize, S(mask)};
}

// The size travels in the same message as the price, ahead of the attribute mask. The caller picks
// the tick type through field.
FakeFields FakeTwsFrames::TickPrice(int tickerId, int field, double price, const std::string& size, int mask) {
    return {"1", "6", S(tickerId), S(field), Num(price), size, S(mask)};
}

FakeFields FakeTwsFrames::TickSize(int tickerId, int field, const std::string& size) {
    return {"2", "6", S(tickerId), S(field), size};
}

// Unlike TickPrice and TickSize, this message has no version field, so the ticker id follows the
// message id directly.
FakeFields FakeTwsFrames::TickOptionComputation(int tickerId, int field, int tickAttrib, double impliedVol,
                                                double delta, double optPrice, double pvDividend, double gamma,
                                                double vega, double theta, double undPrice) {
    return {"21",          S(tickerId),     S(field),   S(tickAttrib), Num(impliedVol), Num(delta),
            Num(optPrice), Num(pvDividend), Num(gamma), Num(vega),     Num(theta),      Num(undPrice)};
}

// The account stands before the contract here, and quantity and average cost after it. The
// quantity is passed through as text, while the cost goes through Num.
FakeFields FakeTwsFrames::Position(const FakePosition& p) {
    const FakeContract& c = p.Contract;
    return {"61",
            "3",
            p.Account,
            S(c.ConId),
            c.Symbol,
            c.SecType,
            c.LastTradeDateOrContractMonth,
            Num(c.Strike),
            c.Right,
            c.Multiplier,
            c.Exchange,
            c.Currency,
            c.LocalSymbol,
            c.TradingClass,
            p.Quantity,
            Num(p.AverageCost)};
}

// Carries no request id, as the position messages before it carry none either.
FakeFields FakeTwsFrames::PositionEnd() { return {"62", "1"}; }

// The whole open-order record of a single-leg order.
// clang-format off
FakeFields FakeTwsFrames::OpenOrder(int version, const FakeOrder& o) {
    // The client reads this record strictly by position, so one field too many or too few shifts
    // everything behind it. Three parts vary with the order: the delta-neutral block, the hedge
    // parameter and the algo parameters are written only when the text that governs them is not
    // empty. The server version decides on the last two fields.
    FakeFields f{"5", S(o.OrderId)};
    AddContract(f, o.Contract);
    f.insert(f.end(), {o.Action, o.TotalQuantity, o.OrderType, o.LmtPrice, o.AuxPrice, o.Tif, o.OcaGroup, o.Account,
                       "",      // openClose
                       "0",     // origin
                       o.OrderRef, S(o.ClientId), S(o.PermId), B(o.OutsideRth),
                       "0",     // hidden
                       "0",     // discretionaryAmt
                       "",      // goodAfterTime
                       "",      // sharesAllocation
                       "", "", "",  // faGroup, faMethod, faPercentage
                       "",      // modelCode
                       "",      // goodTillDate
                       "",      // rule80A
                       "",      // percentOffset
                       "",      // settlingFirm
                       "0",     // shortSaleSlot
                       "",      // designatedLocation
                       "-1",    // exemptCode
                       "0",     // auctionStrategy
                       "", "", "",  // startingPrice, stockRefPrice, delta
                       "", "",      // stockRangeLower, stockRangeUpper
                       "0",     // displaySize
                       "0", "0", "0",  // blockOrder, sweepToFill, allOrNone
                       "",      // minQty
                       S(o.OcaType),
                       "0", "0", "",  // eTradeOnly, firmQuoteOnly, nbboPriceCap
                       "0",     // parentId
                       "0",     // triggerMethod
                       "",      // volatility
                       "0",     // volatilityType
                       o.DeltaNeutralOrderType,
                       ""});    // deltaNeutralAuxPrice
    // Eight more fields follow only when a delta-neutral order type is set. With an empty type the
    // reader goes straight on to continuousUpdate, so writing them anyway would shift the record.
    if (!o.DeltaNeutralOrderType.empty())
        f.insert(f.end(), {"0", "", "", "", "", "0", "0", ""});  // conId, settlingFirm, clearingAccount,
                                                                 // clearingIntent, openClose, shortSale,
                                                                 // shortSaleSlot, designatedLocation
    f.insert(f.end(), {"0",      // continuousUpdate
                       "0",      // referencePriceType
                       "", "",   // trailStopPrice, trailingPercent
                       "", "",   // basisPoints, basisPointsType
                       "",       // comboLegsDescrip
                       "0",      // comboLegs count
                       "0",      // orderComboLegs count
                       "0",      // smartComboRoutingParams count
                       "", "",   // scaleInitLevelSize, scaleSubsLevelSize
                       "",       // scalePriceIncrement
                       o.HedgeType});
    // The hedge parameter exists on the wire only after a non-empty hedge type; no empty field
    // stands in for it.
    if (!o.HedgeType.empty()) f.push_back(o.HedgeParam);
    f.insert(f.end(), {"0",      // optOutSmartRouting
                       "", "",   // clearingAccount, clearingIntent
                       "0",      // notHeld
                       "0",      // deltaNeutralContract present
                       o.AlgoStrategy});
    // With a strategy, the number of parameters and then tag and value of each follow: two
    // parameters add 1 + 4 = 5 fields. Without one even the count is left out, so a "0" here would
    // be read as the solicited flag.
    if (!o.AlgoStrategy.empty()) {
        f.push_back(S(static_cast<int>(o.AlgoParams.size())));
        for (const auto& [tag, value] : o.AlgoParams) f.insert(f.end(), {tag, value});
    }
    f.insert(f.end(), {"0",  // solicited
                       B(o.WhatIf), o.Status});
    // Margins come in threes (initial, maintenance, equity with loan), first before the order,
    // then the change, then after it. Only the initial and maintenance changes are taken from the
    // record.
    f.insert(f.end(), 3, "");                                               // margins before
    f.insert(f.end(), {o.InitMarginChange, o.MaintMarginChange, ""});       // margin changes, equity change
    f.insert(f.end(), 3, "");                                               // margins after
    f.insert(f.end(), {o.Commission, "", "", o.CommissionCurrency});        // commission, min, max, currency
    f.push_back(o.MarginCurrency);
    // Nine empty fields repeat the before, change and after groups for trading outside regular
    // hours.
    f.insert(f.end(), 9, "");                                  // margins outside regular hours
    f.insert(f.end(), {"", "", "0"});                          // suggestedSize, rejectReason, allocations count
    // The warning text comes after the allocations count. That count is zero, so no allocation
    // entries stand between them.
    f.push_back(o.WarningText);
    f.insert(f.end(), {"0", "0"});                             // randomizeSize, randomizePrice
    f.push_back("0");                                          // conditions count
    f.insert(f.end(), {"", "", "", "", "", "", "", "0"});      // adjusted order type … adjustableTrailingUnit
    f.insert(f.end(), {"", "", ""});                           // soft dollar tier name, value, display name
    f.push_back("");                                           // cashQty
    f.insert(f.end(), {"0", "0", "0"});                        // dontUseAutoPriceForHedge, isOmsContainer,
                                                               // discretionaryUpToLimitPrice
    f.insert(f.end(), {"0", "", "", "0"});                     // usePriceMgmtAlgo, duration, postToAts,
                                                               // autoCancelParent
    f.insert(f.end(), {"", "", "", "", ""});                   // minTradeQty … midOffsetAtHalf
    f.insert(f.end(), {"", "0", "", "0"});                     // customerAccount, professionalCustomer,
                                                               // bondAccruedInterest, includeOvernight
    f.insert(f.end(), {"", ""});                               // extOperator, manualOrderIndicator
    // Fields of newer servers are appended at the end, so a shorter record is the start of a
    // longer one: 197 has neither field, 198 has the submitter, and 199 and up have both.
    if (version >= 198) f.push_back("");                       // submitter
    if (version >= 199) f.push_back("0");                      // imbalanceOnly
    return f;
}
// clang-format on

FakeFields FakeTwsFrames::OpenOrderEnd() { return {"53", "1"}; }

// Filled and remaining are text from the caller and are not checked against each other; prices go
// through Num. There is no message version after the id.
FakeFields FakeTwsFrames::OrderStatus(int orderId, const std::string& status, const std::string& filled,
                                      const std::string& remaining, double avgFillPrice, std::int64_t permId,
                                      int parentId, double lastFillPrice, int clientId, const std::string& whyHeld,
                                      double mktCapPrice) {
    return {"3",         S(orderId),         status,      filled,  remaining,       Num(avgFillPrice), S(permId),
            S(parentId), Num(lastFillPrice), S(clientId), whyHeld, Num(mktCapPrice)};
}

// Cumulative quantity and average price repeat this execution's own shares and price, as if it
// were the order's whole fill: "2" shares at 5000.25 are reported as cumulative "2" at average
// 5000.25.
FakeFields FakeTwsFrames::ExecDetails(int version, int reqId, const FakeExecution& e) {
    FakeFields f{"11", S(reqId), S(e.OrderId)};
    AddContract(f, e.Contract);
    f.insert(f.end(),
             {e.ExecId, e.Time, e.Account, e.Exchange, e.Side, e.Shares, Num(e.Price), S(e.PermId), S(e.ClientId),
              "0",           // liquidation
              e.Shares,      // cumQty
              Num(e.Price),  // avgPrice
              e.OrderRef,
              "",     // evRule
              "",     // evMultiplier
              "",     // modelCode
              "2",    // lastLiquidity
              "0"});  // pendingPriceRevision
    // Uses the same version limit as the submitter in OpenOrder.
    if (version >= 198) f.push_back(e.Submitter);
    return f;
}

FakeFields FakeTwsFrames::ExecDetailsEnd(int reqId) { return {"55", "1", S(reqId)}; }

// One message carries one tag, so a summary of several tags takes several calls with the same
// request id.
FakeFields FakeTwsFrames::AccountSummary(int reqId, const std::string& account, const std::string& tag,
                                         const std::string& value, const std::string& currency) {
    return {"63", "1", S(reqId), account, tag, value, currency};
}

// Has no request id, unlike AccountSummary, and puts the account last.
FakeFields FakeTwsFrames::AccountValue(const std::string& key, const std::string& value, const std::string& currency,
                                       const std::string& account) {
    return {"6", "2", key, value, currency, account};
}

FakeFields FakeTwsFrames::Pnl(int reqId, double daily, double unrealized, double realized) {
    return {"94", S(reqId), Num(daily), Num(unrealized), Num(realized)};
}

// Two levels of counts: the number of matches first, then inside each match the number of its
// derivative types. A match with two derivative types takes 6 + 2 + 2 = 10 fields.
FakeFields FakeTwsFrames::SymbolSamples(int reqId,
                                        const std::vector<std::pair<FakeContract, std::vector<std::string>>>& matches) {
    FakeFields f{"79", S(reqId), S(static_cast<int>(matches.size()))};
    for (const auto& [c, derivatives] : matches) {
        f.insert(f.end(), {S(c.ConId), c.Symbol, c.SecType, c.PrimaryExchange, c.Currency,
                           S(static_cast<int>(derivatives.size()))});
        f.insert(f.end(), derivatives.begin(), derivatives.end());
        // The description is made up from the symbol, so "ES" gives "ES description". It comes
        // after the derivative list, whose count tells the reader where it starts.
        f.insert(f.end(), {c.Symbol + " description", ""});  // description, issuerId
    }
    return f;
}

// Carries two counted lists, expirations and then strikes. Two expirations and three strikes give
// 7 + 2 + 1 + 3 = 13 fields.
FakeFields FakeTwsFrames::SecDefOptParameter(int reqId, const std::string& exchange, int underlyingConId,
                                             const std::string& tradingClass, const std::string& multiplier,
                                             const std::vector<std::string>& expirations,
                                             const std::vector<double>& strikes) {
    FakeFields f{"75",
                 S(reqId),
                 exchange,
                 S(underlyingConId),
                 tradingClass,
                 multiplier,
                 S(static_cast<int>(expirations.size()))};
    f.insert(f.end(), expirations.begin(), expirations.end());
    // The strike count can only be found by counting off the expirations, so it has to follow the
    // last of them directly.
    f.push_back(S(static_cast<int>(strikes.size())));
    for (double s : strikes) f.push_back(Num(s));
    return f;
}

FakeFields FakeTwsFrames::SecDefOptParameterEnd(int reqId) { return {"76", S(reqId)}; }

}  // namespace vc::test
