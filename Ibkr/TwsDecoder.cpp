/*
 * Turns one gateway message into callbacks of the handler. Dispatch reads the message id, and
 * Decode picks the function that reads the remaining fields in wire order. The functions keep no
 * state between messages and share one reader, whose position is all that tells a field's meaning,
 * so a read or skip too many or too few shifts everything after it. Each function finishes reading
 * before its first callback, so a message that does not read delivers nothing. Fields left over
 * after the last read are ignored.
 */
#include "Ibkr/TwsDecoder.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "Ibkr/TwsFieldReader.h"
#include "Ibkr/TwsProtocol.h"
#include "Ibkr/TwsReadError.h"

namespace vc::ibkr {

namespace {

using In = TwsProtocol::In;
// Stands for "no value" in a double. TickOptionComputation puts it in place of the gateway's own
// marks, and OpenOrder compares against it before trusting an optional block to follow.
constexpr double Unset = TwsProtocol::UnsetDouble;

// The first word of a "date [time [zone]]" text: contract data may carry a time and a zone after
// the date of the last trade.
std::string FirstWord(std::string_view text) {
    // "20240621 15:00 EST" has its first blank at index 8 and gives "20240621"; a text without a
    // blank, the empty one included, comes back whole.
    const std::size_t blank = text.find(' ');
    return std::string(blank == std::string_view::npos ? text : text.substr(0, blank));
}

// conId, symbol, secType, lastTradeDateOrContractMonth, strike, right, multiplier, exchange,
// currency, localSymbol, tradingClass: the contract block of openOrder and execDetails.
void ReadOrderContract(TwsFieldReader& r, TwsContract& c) {
    // The order of these reads is the wire order and both callers depend on it. PrimaryExch,
    // ComboLegs and the other members not named here keep their defaults. The last trade date is
    // kept as sent, without the cut that ContractData makes.
    c.ConId = r.ReadInt();
    c.Symbol = r.ReadString();
    c.SecType = r.ReadString();
    c.LastTradeDateOrContractMonth = r.ReadString();
    c.Strike = r.ReadDouble();
    c.Right = r.ReadString();
    c.Multiplier = r.ReadString();
    c.Exchange = r.ReadString();
    c.Currency = r.ReadString();
    c.LocalSymbol = r.ReadString();
    c.TradingClass = r.ReadString();
}

// A value the gateway marks as not computed (-1 or -2) becomes unset.
double Computed(double value, double notComputed) { return value == notComputed ? Unset : value; }

// One message may give two callbacks: the price first, then the size that came with it. Both are
// read before either is delivered.
void TickPrice(TwsFieldReader& r, ITwsHandler& h) {
    r.Skip();  // version
    const std::int32_t tickerId = r.ReadInt();
    const std::int32_t field = r.ReadInt();
    const double price = r.ReadDouble();
    const double size = r.ReadDecimal();
    const std::int32_t mask = r.ReadInt();
    // Each flag is one bit of the mask, lowest first: a mask of 5 (binary 101) sets the first and
    // third flags and leaves the second clear.
    const TwsTickAttrib attrib{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
    h.TickPrice(tickerId, field, price, attrib);
    // bid, ask, last and their delayed forms carry the size of the same tick
    std::int32_t sizeField = -1;
    // Prices and sizes have separate field numbers, so the size goes out under the partner of the
    // price's number. Field 1 with size 7 gives TickPrice for field 1 and then TickSize for field
    // 0 with 7.
    switch (field) {
        case 1: sizeField = 0; break;
        case 2: sizeField = 3; break;
        case 4: sizeField = 5; break;
        case 66: sizeField = 69; break;
        case 67: sizeField = 70; break;
        case 68: sizeField = 71; break;
        default: break;
    }
    // Zero is a real size field (the bid's), so "no partner" has to be -1 and the test has to
    // include zero. For other price fields the size is dropped.
    if (sizeField >= 0) h.TickSize(tickerId, sizeField, size);
}

void TickSize(TwsFieldReader& r, ITwsHandler& h) {
    r.Skip();  // version
    const std::int32_t tickerId = r.ReadInt();
    const std::int32_t field = r.ReadInt();
    // A read may stand inside the call only when it is the last one left. C++ does not fix the
    // order in which arguments are evaluated, so two reads in one call could swap their fields.
    h.TickSize(tickerId, field, r.ReadDecimal());
}

// This message has no version field: the order id comes straight after the message id, and a skip
// here would shift every value.
void OrderStatus(TwsFieldReader& r, ITwsHandler& h) {
    const std::int32_t orderId = r.ReadInt();
    const std::string_view status = r.ReadView();
    const double filled = r.ReadDecimal();
    const double remaining = r.ReadDecimal();
    const double avgFillPrice = r.ReadDouble();
    const std::int64_t permId = r.ReadLong();
    const std::int32_t parentId = r.ReadInt();
    const double lastFillPrice = r.ReadDouble();
    const std::int32_t clientId = r.ReadInt();
    const std::string_view whyHeld = r.ReadView();
    const double mktCapPrice = r.ReadDouble();
    h.OrderStatus(orderId, status, filled, remaining, avgFillPrice, permId, parentId, lastFillPrice, clientId, whyHeld,
                  mktCapPrice);
}

// The time comes last on the wire but second in the callback, so the fields are read into locals
// first and reordered in the call.
void ErrorMessage(TwsFieldReader& r, ITwsHandler& h) {
    const std::int32_t id = r.ReadInt();
    const std::int32_t code = r.ReadInt();
    const std::string_view message = r.ReadView();
    const std::string_view rejectJson = r.ReadView();
    const std::int64_t time = r.ReadLong();
    h.Error(id, time, code, message, rejectJson);
}

// The open-order record up to the order state's warning text, which is all the program reads of it.
void OpenOrder(TwsFieldReader& r, ITwsHandler& h) {
    TwsContract c;
    TwsOrder o;
    TwsOrderState state;
    // The order id goes into the order itself and is also passed as the callback's first argument.
    o.OrderId = r.ReadInt();
    ReadOrderContract(r, c);
    o.Action = r.ReadString();
    o.TotalQuantity = r.ReadDecimal();
    o.OrderType = r.ReadString();
    o.LmtPrice = r.ReadDoubleMax();
    o.AuxPrice = r.ReadDoubleMax();
    o.Tif = r.ReadString();
    o.OcaGroup = r.ReadString();
    o.Account = r.ReadString();
    r.Skip(2);  // openClose, origin
    o.OrderRef = r.ReadString();
    o.ClientId = r.ReadInt();
    o.PermId = r.ReadLong();
    o.OutsideRth = r.ReadBool();
    // hidden, discretionaryAmt, goodAfterTime, sharesAllocation, faGroup, faMethod, faPercentage,
    // modelCode, goodTillDate, rule80A, percentOffset, settlingFirm, shortSaleSlot,
    // designatedLocation, exemptCode, auctionStrategy, startingPrice, stockRefPrice, delta,
    // stockRangeLower, stockRangeUpper, displaySize, blockOrder, sweepToFill, allOrNone, minQty
    r.Skip(26);
    o.OcaType = r.ReadInt();
    // eTradeOnly, firmQuoteOnly, nbboPriceCap, parentId, triggerMethod, volatility, volatilityType
    r.Skip(7);
    const std::string_view deltaNeutralOrderType = r.ReadView();
    r.Skip();                                       // deltaNeutralAuxPrice
    // These eight fields are sent only when the delta-neutral order type has a text. Skipping them
    // regardless would swallow the fields from continuousUpdate on.
    if (!deltaNeutralOrderType.empty()) r.Skip(8);  // conId … designatedLocation of the delta-neutral order
    // continuousUpdate, referencePriceType, trailStopPrice, trailingPercent, basisPoints,
    // basisPointsType, comboLegsDescrip
    r.Skip(7);
    const std::int32_t comboLegs = r.ReadInt();
    // Each leg takes eight fields, so two legs skip 16. The legs are not stored: ComboLegs stays
    // empty in the delivered contract, even for a combination order.
    for (std::int32_t i = 0; i < comboLegs; ++i) r.Skip(8);
    const std::int32_t orderComboLegs = r.ReadInt();
    // One field for each leg, its price, so the count itself is the number of fields to skip.
    r.Skip(orderComboLegs);
    const std::int32_t smartComboParams = r.ReadInt();
    // Each parameter is a tag and a value, so 3 parameters skip 6 fields. The product is widened
    // to 64 bits because the count comes from the message and doubling a large one would overflow
    // 32 bits.
    r.Skip(2 * std::int64_t{smartComboParams});
    r.Skip(2);  // scaleInitLevelSize, scaleSubsLevelSize
    const double scalePriceIncrement = r.ReadDoubleMax();
    // The remaining seven scale fields follow only when an increment was really given. Unset has
    // its own test, because being above zero does not by itself show that there is a value.
    if (scalePriceIncrement > 0 && scalePriceIncrement != Unset) r.Skip(7);
    // The parameter is on the wire only after a hedge type that is not empty; with an empty type
    // the next field is already optOutSmartRouting.
    if (!r.ReadView().empty()) r.Skip();  // hedgeType, hedgeParam
    r.Skip(4);                            // optOutSmartRouting, clearingAccount, clearingIntent, notHeld
    if (r.ReadBool()) r.Skip(3);          // delta-neutral contract: conId, delta, price
    // An empty strategy ends the block at once, without even a parameter count. Otherwise the
    // count follows and then a tag and a value for each parameter.
    if (!r.ReadView().empty()) {          // algoStrategy, then its parameters
        const std::int32_t params = r.ReadInt();
        r.Skip(2 * std::int64_t{params});
    }
    r.Skip();  // solicited
    o.WhatIf = r.ReadBool();
    state.Status = r.ReadString();
    r.Skip(3);  // initMarginBefore, maintMarginBefore, equityWithLoanBefore
    state.InitMarginChange = r.ReadString();
    state.MaintMarginChange = r.ReadString();
    r.Skip(4);  // equityWithLoanChange, initMarginAfter, maintMarginAfter, equityWithLoanAfter
    state.CommissionAndFees = r.ReadDoubleMax();
    r.Skip(2);  // minCommission, maxCommission
    state.CommissionAndFeesCurrency = r.ReadString();
    state.MarginCurrency = r.ReadString();
    r.Skip(11);  // nine margins outside regular hours, suggestedSize, rejectReason
    const std::int32_t allocations = r.ReadInt();
    // Each allocation takes seven fields, so 2 allocations skip 14. They have to be passed over to
    // reach the warning text behind them.
    r.Skip(7 * std::int64_t{allocations});
    state.WarningText = r.ReadString();
    h.OpenOrder(o.OrderId, c, o, state);
}

void AccountValue(TwsFieldReader& r, ITwsHandler& h) {
    r.Skip();  // version
    const std::string_view key = r.ReadView();
    const std::string_view value = r.ReadView();
    const std::string_view currency = r.ReadView();
    h.UpdateAccountValue(key, value, currency, r.ReadView());
}

// The contract's fields and the details' fields come interleaved, so both are filled in one pass
// in wire order.
void ContractData(TwsFieldReader& r, ITwsHandler& h) {
    TwsContractDetails d;
    // An alias into d, not a copy: what is stored through c is delivered with the details.
    TwsContract& c = d.Contract;
    const std::int32_t reqId = r.ReadInt();
    c.Symbol = r.ReadString();
    c.SecType = r.ReadString();
    // Only the date is kept here; a time or zone after it is dropped. The next field is a separate
    // last trade date, skipped so that the strike is read from its own place.
    c.LastTradeDateOrContractMonth = FirstWord(r.ReadView());
    r.Skip();  // lastTradeDate
    c.Strike = r.ReadDouble();
    c.Right = r.ReadString();
    c.Exchange = r.ReadString();
    c.Currency = r.ReadString();
    c.LocalSymbol = r.ReadString();
    d.MarketName = r.ReadString();
    c.TradingClass = r.ReadString();
    c.ConId = r.ReadInt();
    d.MinTick = r.ReadDouble();
    c.Multiplier = r.ReadString();
    d.OrderTypes = r.ReadString();
    d.ValidExchanges = r.ReadString();
    d.PriceMagnifier = r.ReadInt();
    d.UnderConId = r.ReadInt();
    d.LongName = r.ReadString();
    c.PrimaryExch = r.ReadString();
    r.Skip();  // contractMonth
    r.Skip();  // industry
    r.Skip();  // category
    r.Skip();  // subcategory
    d.TimeZoneId = r.ReadString();
    d.TradingHours = r.ReadString();
    d.LiquidHours = r.ReadString();
    h.ContractDetails(reqId, d);
}

// The only decoder here whose layout depends on the server version, which is why Decode passes the
// version on to it alone.
void ExecutionData(int serverVersion, TwsFieldReader& r, ITwsHandler& h) {
    TwsContract c;
    TwsExecution e;
    const std::int32_t reqId = r.ReadInt();
    e.OrderId = r.ReadInt();
    ReadOrderContract(r, c);
    e.ExecId = r.ReadString();
    e.Time = r.ReadString();
    e.AcctNumber = r.ReadString();
    e.Exchange = r.ReadString();
    e.Side = r.ReadString();
    e.Shares = r.ReadDecimal();
    e.Price = r.ReadDouble();
    e.PermId = r.ReadLong();
    e.ClientId = r.ReadInt();
    e.Liquidation = r.ReadInt();
    e.CumQty = r.ReadDecimal();
    e.AvgPrice = r.ReadDouble();
    e.OrderRef = r.ReadString();
    e.EvRule = r.ReadString();
    e.EvMultiplier = r.ReadDoubleMax();
    e.ModelCode = r.ReadString();
    e.LastLiquidity = r.ReadInt();
    e.PendingPriceRevision = r.ReadBool();
    // The submitter is the last field and is read only from gateways of that version or later. For
    // older ones it keeps its default instead of being read from a field that was not sent.
    if (serverVersion >= TwsProtocol::Submitter) e.Submitter = r.ReadString();
    h.ExecDetails(reqId, c, e);
}

// The bars are all read before the first callback, so a bar that does not read delivers none.
void HistoricalData(TwsFieldReader& r, ITwsHandler& h) {
    const std::int32_t reqId = r.ReadInt();
    std::vector<TwsBarData> bars;
    // The count is read once, before the first bar; zero or a negative count gives no bars and no
    // callback. The list grows as bars are read, so memory follows the bars found and not the
    // announced count.
    for (std::int32_t i = 0, n = r.ReadInt(); i < n; ++i) {
        TwsBarData& bar = bars.emplace_back();
        bar.Time = r.ReadString();
        bar.Open = r.ReadDouble();
        bar.High = r.ReadDouble();
        bar.Low = r.ReadDouble();
        bar.Close = r.ReadDouble();
        bar.Volume = r.ReadDecimal();
        bar.Wap = r.ReadDecimal();
        bar.BarCount = r.ReadInt();
    }
    // One callback for each bar, in the order sent. The end of the series is not told here but by
    // the separate HistoricalDataEnd message.
    for (const TwsBarData& bar : bars) h.HistoricalData(reqId, bar);
}

void TickOptionComputation(TwsFieldReader& r, ITwsHandler& h) {
    TwsOptionComputation o;
    o.TickerId = r.ReadInt();
    o.Field = r.ReadInt();
    o.TickAttrib = r.ReadInt();
    const double impliedVol = r.ReadDouble();
    // Any negative volatility counts as not computed, while the values below are compared with one
    // exact mark.
    o.ImpliedVol = impliedVol < 0 ? Unset : impliedVol;
    // The greeks use -2 as their mark because -1 is a possible delta, that of a put deep in the
    // money; prices and the dividend use -1. So a delta of -1 is kept and a price of -1 becomes
    // Unset.
    o.Delta = Computed(r.ReadDouble(), -2);
    o.OptPrice = Computed(r.ReadDouble(), -1);
    o.PvDividend = Computed(r.ReadDouble(), -1);
    o.Gamma = Computed(r.ReadDouble(), -2);
    o.Vega = Computed(r.ReadDouble(), -2);
    o.Theta = Computed(r.ReadDouble(), -2);
    o.UndPrice = Computed(r.ReadDouble(), -1);
    h.TickOptionComputation(o);
}

// After the version and account come the same eleven contract fields, in the same order, as in
// ReadOrderContract; here too the last trade date is kept as sent.
void Position(TwsFieldReader& r, ITwsHandler& h) {
    r.Skip();  // version
    const std::string account = r.ReadString();
    TwsContract c;
    c.ConId = r.ReadInt();
    c.Symbol = r.ReadString();
    c.SecType = r.ReadString();
    c.LastTradeDateOrContractMonth = r.ReadString();
    c.Strike = r.ReadDouble();
    c.Right = r.ReadString();
    c.Multiplier = r.ReadString();
    c.Exchange = r.ReadString();
    c.Currency = r.ReadString();
    c.LocalSymbol = r.ReadString();
    c.TradingClass = r.ReadString();
    const double position = r.ReadDecimal();
    const double avgCost = r.ReadDouble();
    h.Position(account, c, position, avgCost);
}

void AccountSummary(TwsFieldReader& r, ITwsHandler& h) {
    r.Skip();  // version
    const std::int32_t reqId = r.ReadInt();
    const std::string_view account = r.ReadView();
    const std::string_view tag = r.ReadView();
    const std::string_view value = r.ReadView();
    h.AccountSummary(reqId, account, tag, value, r.ReadView());
}

// Two counted lists follow each other, so the count of strikes is found only after exactly the
// announced number of expirations has been read. Either list may be empty; the callback is still
// made.
void SecurityDefinitionOptionParameter(TwsFieldReader& r, ITwsHandler& h) {
    const std::int32_t reqId = r.ReadInt();
    const std::string_view exchange = r.ReadView();
    const std::int32_t underlyingConId = r.ReadInt();
    const std::string_view tradingClass = r.ReadView();
    const std::string_view multiplier = r.ReadView();
    std::vector<std::string> expirations;
    for (std::int32_t i = 0, n = r.ReadInt(); i < n; ++i) expirations.push_back(r.ReadString());
    std::vector<double> strikes;
    for (std::int32_t i = 0, n = r.ReadInt(); i < n; ++i) strikes.push_back(r.ReadDouble());
    h.SecurityDefinitionOptionParameter(reqId, exchange, underlyingConId, tradingClass, multiplier, expirations,
                                        strikes);
}

void SymbolSamples(TwsFieldReader& r, ITwsHandler& h) {
    const std::int32_t reqId = r.ReadInt();
    std::vector<TwsContractDescription> descriptions;
    for (std::int32_t i = 0, n = r.ReadInt(); i < n; ++i) {
        TwsContractDescription& d = descriptions.emplace_back();
        d.Contract.ConId = r.ReadInt();
        d.Contract.Symbol = r.ReadString();
        d.Contract.SecType = r.ReadString();
        d.Contract.PrimaryExch = r.ReadString();
        d.Contract.Currency = r.ReadString();
        // A counted list inside each counted match: the description and issuer id come after it,
        // so all its types must be read even if nobody uses them.
        for (std::int32_t k = 0, types = r.ReadInt(); k < types; ++k) d.DerivativeSecTypes.push_back(r.ReadString());
        d.Contract.Description = r.ReadString();
        d.Contract.IssuerId = r.ReadString();
    }
    // Called once with the whole list, also when nothing matched, so a search without results
    // still gets its answer.
    h.SymbolSamples(reqId, descriptions);
}

void Pnl(TwsFieldReader& r, ITwsHandler& h) {
    const std::int32_t reqId = r.ReadInt();
    const double daily = r.ReadDouble();
    const double unrealized = r.ReadDouble();
    h.Pnl(reqId, daily, unrealized, r.ReadDouble());
}

void HistoricalTicksLast(TwsFieldReader& r, ITwsHandler& h) {
    const std::int32_t reqId = r.ReadInt();
    std::vector<TwsHistoricalTickLast> ticks;
    for (std::int32_t i = 0, n = r.ReadInt(); i < n; ++i) {
        TwsHistoricalTickLast& t = ticks.emplace_back();
        t.Time = r.ReadLong();
        const std::int32_t mask = r.ReadInt();
        // Bit 1 gives the first flag and bit 2 the second: a mask of 2 yields false, true.
        t.Attrib = {(mask & 1) != 0, (mask & 2) != 0};
        t.Price = r.ReadDouble();
        t.Size = r.ReadDecimal();
        t.Exchange = r.ReadString();
        t.SpecialConditions = r.ReadString();
    }
    // The closing flag stands after the last tick, so it can be read only once the loop is done.
    // The ticks go out together with it in a single callback.
    h.HistoricalTicksLast(reqId, ticks, r.ReadBool());
}

// Trade and bid/ask ticks are read into locals only: this path allocates nothing.
void TickByTick(TwsFieldReader& r, ITwsHandler& h) {
    const std::int32_t reqId = r.ReadInt();
    const std::int32_t tickType = r.ReadInt();
    const std::int64_t time = r.ReadLong();
    // Types 1 and 2 share one layout and one callback; the type is passed along so the handler can
    // tell them apart.
    if (tickType == 1 || tickType == 2) {
        const double price = r.ReadDouble();
        const double size = r.ReadDecimal();
        const std::int32_t mask = r.ReadInt();
        const std::string_view exchange = r.ReadView();
        const std::string_view special = r.ReadView();
        h.TickByTickAllLast(reqId, tickType, time, price, size, TwsTickAttribLast{(mask & 1) != 0, (mask & 2) != 0},
                            exchange, special);
    } else if (tickType == 3) {
        const double bid = r.ReadDouble();
        const double ask = r.ReadDouble();
        const double bidSize = r.ReadDecimal();
        const double askSize = r.ReadDecimal();
        const std::int32_t mask = r.ReadInt();
        h.TickByTickBidAsk(reqId, time, bid, ask, bidSize, askSize,
                           TwsTickAttribBidAsk{(mask & 1) != 0, (mask & 2) != 0});
    }
    // midpoint ticks (type 4) are never requested
}

// An id without a case is ignored without an error. Messages with a single value are decoded in
// place, and the two end messages without a value, OpenOrderEnd and PositionEnd, call the handler
// without reading their fields.
void Decode(int id, int serverVersion, TwsFieldReader& r, ITwsHandler& h) {
    switch (id) {
        case In::TickPrice: TickPrice(r, h); break;
        case In::TickSize: TickSize(r, h); break;
        case In::OrderStatus: OrderStatus(r, h); break;
        case In::ErrorMessage: ErrorMessage(r, h); break;
        case In::OpenOrder: OpenOrder(r, h); break;
        case In::AccountValue: AccountValue(r, h); break;
        case In::NextValidId:
            r.Skip();  // version
            h.NextValidId(r.ReadInt());
            break;
        case In::ContractData: ContractData(r, h); break;
        case In::ExecutionData: ExecutionData(serverVersion, r, h); break;
        case In::ManagedAccounts:
            r.Skip();  // version
            h.ManagedAccounts(r.ReadView());
            break;
        case In::HistoricalData: HistoricalData(r, h); break;
        case In::TickOptionComputation: TickOptionComputation(r, h); break;
        case In::ContractDataEnd:
            r.Skip();  // version
            h.ContractDetailsEnd(r.ReadInt());
            break;
        case In::OpenOrderEnd: h.OpenOrderEnd(); break;
        case In::ExecutionDataEnd:
            r.Skip();  // version
            h.ExecDetailsEnd(r.ReadInt());
            break;
        case In::Position: Position(r, h); break;
        case In::PositionEnd: h.PositionEnd(); break;
        case In::AccountSummary: AccountSummary(r, h); break;
        case In::SecurityDefinitionOptionParameter: SecurityDefinitionOptionParameter(r, h); break;
        case In::SecurityDefinitionOptionParameterEnd: h.SecurityDefinitionOptionParameterEnd(r.ReadInt()); break;
        case In::SymbolSamples: SymbolSamples(r, h); break;
        case In::Pnl: Pnl(r, h); break;
        case In::HistoricalTicksLast: HistoricalTicksLast(r, h); break;
        case In::TickByTick: TickByTick(r, h); break;
        case In::HistoricalDataEnd: {
            const std::int32_t reqId = r.ReadInt();
            const std::string_view start = r.ReadView();
            h.HistoricalDataEnd(reqId, start, r.ReadView());
            break;
        }
        case In::CurrentTimeInMillis: h.CurrentTimeInMillis(r.ReadLong()); break;
        default: break;  // not read by this client
    }
}

}  // namespace

// Entry point for one whole message, id included. An empty message does nothing. Read errors leave
// as TwsReadError with the message named in the text; other exceptions, such as those a handler
// raises, pass through unchanged.
void TwsDecoder::Dispatch(std::string_view message, int serverVersion, ITwsHandler& handler) {
    if (message.empty()) return;
    TwsFieldReader reader(message);
    int id = 0;
    try {
        id = reader.ReadInt();
    } catch (const TwsReadError& e) {
        // Without an id there is no number to report, so this case has a text of its own, and
        // nothing has reached the handler.
        throw TwsReadError(fmt::format("mensaje sin identificador válido: {}", e.what()));
    }
    try {
        Decode(id, serverVersion, reader, handler);
    } catch (const TwsReadError& e) {
        // Adds the id to the reader's text, so a failure in message 11 reads "mensaje 11: "
        // followed by the reason.
        throw TwsReadError(fmt::format("mensaje {}: {}", id, e.what()));
    }
}

}  // namespace vc::ibkr
