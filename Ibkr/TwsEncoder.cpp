/*
 * Writes each gateway request as a run of NUL-ended text fields in the caller's TwsFrameWriter.
 * Every method starts with Begin, which drops the writer's former frame and puts the message id
 * first, then chains Add calls in the order the gateway reads them. Fields carry no names, so a
 * missing, extra or swapped one shifts the meaning of those after it, and an unused field is
 * written empty rather than left out. No state is kept here, and the length prefix stays zero
 * until the caller calls Finish on the writer.
 */
#include "Ibkr/TwsEncoder.h"

#include "Ibkr/TwsProtocol.h"

namespace vc::ibkr {

namespace {

using Out = TwsProtocol::Out;
// Add(double) compares with this exact value and writes just the NUL, where 0.0 would reach the
// gateway as a real zero.
constexpr double Blank = TwsProtocol::UnsetDouble;  // a double field left unset
// Goes out empty through AddMax but as its digits through Add, so the choice of call changes what
// the gateway reads.
constexpr std::int32_t UnsetInt = TwsProtocol::UnsetInt;

// conId … localSymbol, tradingClass: the contract block most requests share.
void AddContract(TwsFrameWriter& w, const TwsContract& c) {
    // Always twelve fields, whatever the contract holds. What comes before and after them differs
    // by request, so the callers write the ids first and add their own tail, such as
    // IncludeExpired or SecIdType.
    w.Add(c.ConId)
        .Add(c.Symbol)
        .Add(c.SecType)
        .Add(c.LastTradeDateOrContractMonth)
        .Add(c.Strike)
        .Add(c.Right)
        .Add(c.Multiplier)
        .Add(c.Exchange)
        .Add(c.PrimaryExch)
        .Add(c.Currency)
        .Add(c.LocalSymbol)
        .Add(c.TradingClass);
}

}  // namespace

// For client id 7 and no capabilities, the fields after the message id are "2", "7" and an empty
// one.
void TwsEncoder::StartApi(TwsFrameWriter& w, std::int32_t clientId, std::string_view optionalCapabilities) {
    w.Begin(Out::StartApi).Add(std::int32_t{2}).Add(clientId).Add(optionalCapabilities);
}

// Carries no request id, so nothing in the frame tells one positions request from another.
void TwsEncoder::ReqPositions(TwsFrameWriter& w) { w.Begin(Out::ReqPositions).Add(std::int32_t{1}); }

// Takes no argument for the same reason: ReqPositions gave no id that could be named here.
void TwsEncoder::CancelPositions(TwsFrameWriter& w) { w.Begin(Out::CancelPositions).Add(std::int32_t{1}); }

// The request id comes after the constant 1 here, while ReqPnl has it directly after the message
// id. The two layouts are not interchangeable.
void TwsEncoder::ReqAccountSummary(TwsFrameWriter& w, std::int32_t reqId, std::string_view group,
                                   std::string_view tags) {
    w.Begin(Out::ReqAccountSummary).Add(std::int32_t{1}).Add(reqId).Add(group).Add(tags);
}

// An empty modelCode still takes its place as a bare NUL, so the frame always has three fields
// after the message id.
void TwsEncoder::ReqPnl(TwsFrameWriter& w, std::int32_t reqId, std::string_view account, std::string_view modelCode) {
    w.Begin(Out::ReqPnl).Add(reqId).Add(account).Add(modelCode);
}

// The reqId must be the one given to ReqPnl, as it is all that identifies the subscription to end.
void TwsEncoder::CancelPnl(TwsFrameWriter& w, std::int32_t reqId) { w.Begin(Out::CancelPnl).Add(reqId); }

// Starting and stopping share this message: subscribe goes out as 1 or 0, and there is no separate
// cancel request. Stopping account "X" gives "2", "0", "X".
void TwsEncoder::ReqAccountUpdates(TwsFrameWriter& w, bool subscribe, std::string_view account) {
    w.Begin(Out::ReqAccountUpdates).Add(std::int32_t{2}).Add(subscribe).Add(account);
}

// The filter texts are written even when empty, since an empty field is how a criterion is left
// open. The frame's tail depends on the server version.
void TwsEncoder::ReqExecutions(TwsFrameWriter& w, int serverVersion, std::int32_t reqId, const TwsExecutionFilter& f) {
    w.Begin(Out::ReqExecutions)
        .Add(std::int32_t{3})
        .Add(reqId)
        .Add(f.ClientId)
        .Add(f.AcctCode)
        .Add(f.Time)
        .Add(f.Symbol)
        .Add(f.SecType)
        .Add(f.Exchange)
        .Add(f.Side);
    // An older gateway does not read the day filters, so they are left out whole, not written
    // empty.
    if (serverVersion >= TwsProtocol::ParametrizedDaysOfExecutions) {
        // LastNDays goes through Add, so its UnsetInt default is sent as digits and not as an
        // empty field. The count must precede the dates because it tells the reader how many
        // fields follow: 3 days and two dates give "3", "2", then the two texts.
        w.Add(f.LastNDays).Add(static_cast<std::int32_t>(f.SpecificDates.size()));
        for (const std::string& date : f.SpecificDates) w.Add(date);
    }
}

void TwsEncoder::ReqAllOpenOrders(TwsFrameWriter& w) { w.Begin(Out::ReqAllOpenOrders).Add(std::int32_t{1}); }

// The whole order record; the fields the program does not set are written at the API's defaults. A
// "BAG" contract carries its combo legs; no delta-neutral, scale, hedge, algo, pegged or conditional
// parts.
void TwsEncoder::PlaceOrder(TwsFrameWriter& w, int serverVersion, std::int32_t orderId, const TwsContract& c,
                            const TwsOrder& o) {
    // The order id is the caller's and follows the message id directly, with no constant between
    // them. CancelOrder later names the order by this same number.
    w.Begin(Out::PlaceOrder).Add(orderId);
    // The contract comes before every order field. In this message SecIdType and SecId follow it
    // at once, without the IncludeExpired that ReqContractDetails puts in between.
    AddContract(w, c);
    w.Add(c.SecIdType).Add(c.SecId);
    // main order fields
    w.Add(o.Action).Add(o.TotalQuantity).Add(o.OrderType).Add(o.LmtPrice).Add(o.AuxPrice);
    // extended order fields
    w.Add(o.Tif)
        .Add(o.OcaGroup)
        .Add(o.Account)
        .Add("")               // openClose
        .Add(std::int32_t{0})  // origin: customer
        .Add(o.OrderRef)
        .Add(o.Transmit)
        .Add(std::int32_t{0})  // parentId
        .Add(false)            // blockOrder
        .Add(false)            // sweepToFill
        .Add(std::int32_t{0})  // displaySize
        .Add(std::int32_t{0})  // triggerMethod
        .Add(o.OutsideRth)
        .Add(false);            // hidden
    // These fields exist only for a combo, and the reader decides by the same SecType, so other
    // contracts must not write even a zero count. Legs held by a contract of another type are
    // ignored. A "BAG" with no legs still writes three zeros: the leg count and the two counts
    // after the loop.
    if (c.SecType == "BAG") {
        w.Add(static_cast<std::int32_t>(c.ComboLegs.size()));
        // Each leg is eight fields, of which the last four are constants. Two legs therefore make
        // 1 + 2 * 8 + 2 = 19 fields for the whole block.
        for (const TwsComboLeg& leg : c.ComboLegs)
            w.Add(leg.ConId)
                .Add(leg.Ratio)
                .Add(leg.Action)
                .Add(leg.Exchange)
                .Add(std::int32_t{0})    // openClose: same as the parent
                .Add(std::int32_t{0})    // shortSaleSlot
                .Add("")                 // designatedLocation
                .Add(std::int32_t{-1});  // exemptCode
        // Both are counts of lists that would follow. Raising either one without writing its
        // entries would make the reader take later order fields as entries.
        w.Add(std::int32_t{0})          // order combo legs: no per-leg prices
            .Add(std::int32_t{0});      // smart combo routing parameters
    }
    // From here on the position alone gives a field its meaning, so keep the sequence when a
    // constant is replaced by an order member. Pick the call by how the field is left unset: ""
    // for texts, Blank for doubles, AddMax for integers that go out empty, and a plain 0, false or
    // -1 where the gateway wants a number. Some fields also announce others: a hedgeType, an
    // algoStrategy, a deltaNeutralOrderType or a count of conditions that is not empty or zero
    // needs its own extra fields written right after it.
    w.Add("")                   // sharesAllocation (deprecated)
        .Add(0.0)               // discretionaryAmt
        .Add("")                // goodAfterTime
        .Add("")                // goodTillDate
        .Add("")                // faGroup
        .Add("")                // faMethod
        .Add("")                // faPercentage
        .Add("")                // modelCode
        .Add(std::int32_t{0})   // shortSaleSlot
        .Add("")                // designatedLocation
        .Add(std::int32_t{-1})  // exemptCode
        .Add(o.OcaType)
        .Add("")                                                    // rule80A
        .Add("")                                                    // settlingFirm
        .Add(false)                                                 // allOrNone
        .AddMax(UnsetInt)                                           // minQty
        .Add(Blank)                                                 // percentOffset
        .Add(false)                                                 // eTradeOnly (deprecated)
        .Add(false)                                                 // firmQuoteOnly (deprecated)
        .Add(Blank)                                                 // nbboPriceCap (deprecated)
        .Add(std::int32_t{0})                                       // auctionStrategy
        .Add(Blank)                                                 // startingPrice
        .Add(Blank)                                                 // stockRefPrice
        .Add(Blank)                                                 // delta
        .Add(Blank)                                                 // stockRangeLower
        .Add(Blank)                                                 // stockRangeUpper
        .Add(false)                                                 // overridePercentageConstraints
        .Add(Blank)                                                 // volatility
        .AddMax(UnsetInt)                                           // volatilityType
        .Add("")                                                    // deltaNeutralOrderType
        .Add(Blank)                                                 // deltaNeutralAuxPrice
        .Add(false)                                                 // continuousUpdate
        .AddMax(UnsetInt)                                           // referencePriceType
        .Add(Blank)                                                 // trailStopPrice
        .Add(Blank)                                                 // trailingPercent
        .AddMax(UnsetInt)                                           // scaleInitLevelSize
        .AddMax(UnsetInt)                                           // scaleSubsLevelSize
        .Add(Blank)                                                 // scalePriceIncrement
        .Add("")                                                    // scaleTable
        .Add("")                                                    // activeStartTime
        .Add("")                                                    // activeStopTime
        .Add("")                                                    // hedgeType
        .Add(false)                                                 // optOutSmartRouting
        .Add("")                                                    // clearingAccount
        .Add("")                                                    // clearingIntent
        .Add(false)                                                 // notHeld
        .Add(false)                                                 // deltaNeutralContract: none
        .Add("")                                                    // algoStrategy
        .Add("")                                                    // algoId
        .Add(o.WhatIf)
        .Add("")                                                    // orderMiscOptions
        .Add(false)                                                 // solicited
        .Add(false)                                                 // randomizeSize
        .Add(false)                                                 // randomizePrice
        .Add(std::int32_t{0})                                       // conditions: none
        .Add("")                                                    // adjustedOrderType
        .Add(Blank)                                                 // triggerPrice
        .Add(Blank)                                                 // lmtPriceOffset
        .Add(Blank)                                                 // adjustedStopPrice
        .Add(Blank)                                                 // adjustedStopLimitPrice
        .Add(Blank)                                                 // adjustedTrailingAmount
        .Add(std::int32_t{0})                                       // adjustableTrailingUnit
        .Add("")                                                    // extOperator
        .Add("")                                                    // softDollarTier name
        .Add("")                                                    // softDollarTier value
        .Add(Blank)                                                 // cashQty
        .Add("")                                                    // mifid2DecisionMaker
        .Add("")                                                    // mifid2DecisionAlgo
        .Add("")                                                    // mifid2ExecutionTrader
        .Add("")                                                    // mifid2ExecutionAlgo
        .Add(false)                                                 // dontUseAutoPriceForHedge
        .Add(false)                                                 // isOmsContainer
        .Add(false)                                                 // discretionaryUpToLimitPrice
        .AddMax(UnsetInt)                                           // usePriceMgmtAlgo: default
        .AddMax(UnsetInt)                                           // duration
        .AddMax(UnsetInt)                                           // postToAts
        .Add(false)                                                 // autoCancelParent
        .Add("")                                                    // advancedErrorOverride
        .Add("")                                                    // manualOrderTime
        .Add("")                                                    // customerAccount
        .Add(false)                                                 // professionalCustomer
        .Add(false)                                                 // includeOvernight
        .Add(UnsetInt);                                             // manualOrderIndicator (sent as the number)
    // Must stay the last field and behind the version test: a gateway below ImbalanceOnly ends its
    // reading at manualOrderIndicator.
    if (serverVersion >= TwsProtocol::ImbalanceOnly) w.Add(false);  // imbalanceOnly
}

// The orderId is the one PlaceOrder sent. The three fields from the cancel record are written on
// every call, whether or not the caller filled them.
void TwsEncoder::CancelOrder(TwsFrameWriter& w, std::int32_t orderId, const TwsOrderCancel& cancel) {
    w.Begin(Out::CancelOrder)
        .Add(orderId)
        .Add(cancel.ManualOrderCancelTime)
        .Add(cancel.ExtOperator)
        .Add(cancel.ManualOrderIndicator);
}

// Here the contract acts as a search pattern, so it may be filled only in part; its empty members
// still go out as empty fields.
void TwsEncoder::ReqContractDetails(TwsFrameWriter& w, std::int32_t reqId, const TwsContract& c) {
    w.Begin(Out::ReqContractData).Add(std::int32_t{8}).Add(reqId);
    AddContract(w, c);
    // IncludeExpired stands between the contract block and the SecIdType pair, and IssuerId closes
    // the message.
    w.Add(c.IncludeExpired).Add(c.SecIdType).Add(c.SecId).Add(c.IssuerId);
}

// The pattern is sent as given, with no trimming or change of case.
void TwsEncoder::ReqMatchingSymbols(TwsFrameWriter& w, std::int32_t reqId, std::string_view pattern) {
    w.Begin(Out::ReqMatchingSymbols).Add(reqId).Add(pattern);
}

// Five arguments in a row are texts or integers of the same type, so the compiler will not notice
// two that are swapped.
void TwsEncoder::ReqHistoricalData(TwsFrameWriter& w, std::int32_t reqId, const TwsContract& c,
                                   std::string_view endDateTime, std::string_view duration, std::string_view barSize,
                                   std::string_view whatToShow, std::int32_t useRth, std::int32_t formatDate,
                                   bool keepUpToDate) {
    // No constant stands between the message id and the request id, unlike in ReqContractDetails
    // and ReqMktData.
    w.Begin(Out::ReqHistoricalData).Add(reqId);
    AddContract(w, c);
    // The wire order is not the parameter order: barSize goes before duration, and useRth before
    // whatToShow. With duration "1 D" and barSize "5 mins", the frame has "5 mins" first and then
    // "1 D".
    w.Add(c.IncludeExpired)
        .Add(endDateTime)
        .Add(barSize)
        .Add(duration)
        .Add(useRth)
        .Add(whatToShow)
        .Add(formatDate)
        .Add(keepUpToDate)
        .Add("");  // chartOptions
}

// The range and numberOfTicks are passed on unchecked, so the gateway's own limits on them are the
// caller's concern.
void TwsEncoder::ReqHistoricalTicks(TwsFrameWriter& w, std::int32_t reqId, const TwsContract& c,
                                    std::string_view startDateTime, std::string_view endDateTime,
                                    std::int32_t numberOfTicks, std::string_view whatToShow, std::int32_t useRth,
                                    bool ignoreSize) {
    w.Begin(Out::ReqHistoricalTicks).Add(reqId);
    AddContract(w, c);
    // Here whatToShow precedes useRth, the reverse of ReqHistoricalData, so the two tails cannot
    // be merged into one helper as they stand.
    w.Add(c.IncludeExpired)
        .Add(startDateTime)
        .Add(endDateTime)
        .Add(numberOfTicks)
        .Add(whatToShow)
        .Add(useRth)
        .Add(ignoreSize)
        .Add("");  // miscOptions
}

// The tickType text selects the stream, and the same reqId is needed later by
// CancelTickByTickData.
void TwsEncoder::ReqTickByTickData(TwsFrameWriter& w, std::int32_t reqId, const TwsContract& c,
                                   std::string_view tickType, std::int32_t numberOfTicks, bool ignoreSize) {
    w.Begin(Out::ReqTickByTickData).Add(reqId);
    AddContract(w, c);
    // No IncludeExpired after the contract block in this request; tickType follows tradingClass
    // directly.
    w.Add(tickType).Add(numberOfTicks).Add(ignoreSize);
}

// Holds the request id alone, while CancelMktData puts a constant before it.
void TwsEncoder::CancelTickByTickData(TwsFrameWriter& w, std::int32_t reqId) {
    w.Begin(Out::CancelTickByTickData).Add(reqId);
}

// The reqId identifies the subscription for CancelMktData. Both snapshot flags are separate fields
// and are sent as 0 or 1 in each request.
void TwsEncoder::ReqMktData(TwsFrameWriter& w, std::int32_t reqId, const TwsContract& c,
                            std::string_view genericTickList, bool snapshot, bool regulatorySnapshot) {
    w.Begin(Out::ReqMktData).Add(std::int32_t{11}).Add(reqId);
    AddContract(w, c);
    // This flag announces a delta-neutral block: true would oblige the writer to add its fields
    // before genericTickList.
    w.Add(false)  // deltaNeutralContract: none
        .Add(genericTickList)
        .Add(snapshot)
        .Add(regulatorySnapshot)
        .Add("");  // mktDataOptions
}

// The constant 2 comes first, so the request id is the second field after the message id.
void TwsEncoder::CancelMktData(TwsFrameWriter& w, std::int32_t reqId) {
    w.Begin(Out::CancelMktData).Add(std::int32_t{2}).Add(reqId);
}

// Has no request id, so it sets the data type for the connection and not for one subscription.
void TwsEncoder::ReqMarketDataType(TwsFrameWriter& w, std::int32_t marketDataType) {
    w.Begin(Out::ReqMarketDataType).Add(std::int32_t{1}).Add(marketDataType);
}

// The underlying is given by four loose fields and not by the contract block, so no TwsContract is
// needed. An empty futFopExchange keeps its place.
void TwsEncoder::ReqSecDefOptParams(TwsFrameWriter& w, std::int32_t reqId, std::string_view underlyingSymbol,
                                    std::string_view futFopExchange, std::string_view underlyingSecType,
                                    std::int32_t underlyingConId) {
    w.Begin(Out::ReqSecDefOptParams)
        .Add(reqId)
        .Add(underlyingSymbol)
        .Add(futFopExchange)
        .Add(underlyingSecType)
        .Add(underlyingConId);
}

// The whole message is its id, so the finished frame is the length, the id's digits and one NUL.
void TwsEncoder::ReqCurrentTimeInMillis(TwsFrameWriter& w) { w.Begin(Out::ReqCurrentTimeInMillis); }

}  // namespace vc::ibkr
