/*
 * Declares the calls that lay out requests for account data, orders, contracts and market data in
 * a writer the caller owns. Nothing is sent here: the caller takes the bytes with
 * TwsFrameWriter::Finish before making the next call on the same writer, because each call starts
 * by dropping the frame before it. The contract, order, filter and cancel records are only read.
 */
#pragma once
// The requests of the TWS API client, written as the gateway reads them at a server version from
// TwsProtocol::MinServerVersion to TwsProtocol::MaxClientVersion. Each call leaves one whole frame
// in the writer.

#include <cstdint>
#include <string_view>

#include "Ibkr/TwsContract.h"
#include "Ibkr/TwsExecutionFilter.h"
#include "Ibkr/TwsFrameWriter.h"
#include "Ibkr/TwsOrder.h"
#include "Ibkr/TwsOrderCancel.h"

namespace vc::ibkr {

// Only static functions and no members, so one writer can serve every request in turn. Whatever
// must be remembered between calls, such as ids in use, belongs to the caller.
class TwsEncoder {
public:
    static void StartApi(TwsFrameWriter& w, std::int32_t clientId, std::string_view optionalCapabilities);

    static void ReqPositions(TwsFrameWriter& w);
    static void CancelPositions(TwsFrameWriter& w);
    static void ReqAccountSummary(TwsFrameWriter& w, std::int32_t reqId, std::string_view group, std::string_view tags);
    static void ReqPnl(TwsFrameWriter& w, std::int32_t reqId, std::string_view account, std::string_view modelCode);
    static void CancelPnl(TwsFrameWriter& w, std::int32_t reqId);
    static void ReqAccountUpdates(TwsFrameWriter& w, bool subscribe, std::string_view account);
    // With PlaceOrder, one of the two calls whose layout depends on serverVersion, which must be
    // that of the connected gateway.
    static void ReqExecutions(TwsFrameWriter& w, int serverVersion, std::int32_t reqId,
                              const TwsExecutionFilter& filter);
    static void ReqAllOpenOrders(TwsFrameWriter& w);
    // Only a "BAG" contract has its ComboLegs written; for others they are ignored.
    static void PlaceOrder(TwsFrameWriter& w, int serverVersion, std::int32_t orderId, const TwsContract& contract,
                           const TwsOrder& order);
    // Needs just the order id of PlaceOrder, not the contract or the order.
    static void CancelOrder(TwsFrameWriter& w, std::int32_t orderId, const TwsOrderCancel& cancel);
    static void ReqContractDetails(TwsFrameWriter& w, std::int32_t reqId, const TwsContract& contract);
    static void ReqMatchingSymbols(TwsFrameWriter& w, std::int32_t reqId, std::string_view pattern);
    // Mind the order of the texts: duration comes before barSize here, though the frame has them
    // the other way round.
    static void ReqHistoricalData(TwsFrameWriter& w, std::int32_t reqId, const TwsContract& contract,
                                  std::string_view endDateTime, std::string_view duration, std::string_view barSize,
                                  std::string_view whatToShow, std::int32_t useRth, std::int32_t formatDate,
                                  bool keepUpToDate);
    // Takes whatToShow and useRth in the order they are written.
    static void ReqHistoricalTicks(TwsFrameWriter& w, std::int32_t reqId, const TwsContract& contract,
                                   std::string_view startDateTime, std::string_view endDateTime,
                                   std::int32_t numberOfTicks, std::string_view whatToShow, std::int32_t useRth,
                                   bool ignoreSize);
    static void ReqTickByTickData(TwsFrameWriter& w, std::int32_t reqId, const TwsContract& contract,
                                  std::string_view tickType, std::int32_t numberOfTicks, bool ignoreSize);
    static void CancelTickByTickData(TwsFrameWriter& w, std::int32_t reqId);
    static void ReqMktData(TwsFrameWriter& w, std::int32_t reqId, const TwsContract& contract,
                           std::string_view genericTickList, bool snapshot, bool regulatorySnapshot);
    static void CancelMktData(TwsFrameWriter& w, std::int32_t reqId);
    // 1 live, 2 frozen, 3 delayed, 4 delayed-frozen.
    static void ReqMarketDataType(TwsFrameWriter& w, std::int32_t marketDataType);
    static void ReqSecDefOptParams(TwsFrameWriter& w, std::int32_t reqId, std::string_view underlyingSymbol,
                                   std::string_view futFopExchange, std::string_view underlyingSecType,
                                   std::int32_t underlyingConId);
    static void ReqCurrentTimeInMillis(TwsFrameWriter& w);
};

}  // namespace vc::ibkr
