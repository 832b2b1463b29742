#pragma once
// The callbacks of a TWS API client: one per message that the client reads. They run on the
// thread that reads the link (ConnectionClosed also on the thread that disconnects, and Error with
// code 502 on the thread that connects). Texts are views into the message being read: copy what
// is kept.

#include <cstdint>
#include <string_view>
#include <vector>

#include "Ibkr/TwsBarData.h"
#include "Ibkr/TwsContract.h"
#include "Ibkr/TwsContractDescription.h"
#include "Ibkr/TwsContractDetails.h"
#include "Ibkr/TwsExecution.h"
#include "Ibkr/TwsHistoricalTickLast.h"
#include "Ibkr/TwsOptionComputation.h"
#include "Ibkr/TwsOrder.h"
#include "Ibkr/TwsOrderState.h"
#include "Ibkr/TwsTickAttrib.h"
#include "Ibkr/TwsTickAttribBidAsk.h"
#include "Ibkr/TwsTickAttribLast.h"

namespace vc::ibkr {

class ITwsHandler {
public:
    virtual ~ITwsHandler() = default;

    // A notice or an error; id -1 when it concerns no request. errorTime: milliseconds since the
    // epoch (0 when the client made the notice itself).
    virtual void Error(std::int32_t id, std::int64_t errorTime, std::int32_t code, std::string_view message,
                       std::string_view advancedOrderRejectJson) = 0;
    // The socket closed (by the gateway, by a read failure or by Disconnect).
    virtual void ConnectionClosed() = 0;

    virtual void NextValidId(std::int32_t orderId) = 0;
    virtual void ManagedAccounts(std::string_view accountsList) = 0;
    virtual void CurrentTimeInMillis(std::int64_t timeInMillis) = 0;

    // A tickPrice of a bid, ask or last price is followed by the tickSize of its size.
    virtual void TickPrice(std::int32_t tickerId, std::int32_t field, double price, const TwsTickAttrib& attrib) = 0;
    virtual void TickSize(std::int32_t tickerId, std::int32_t field, double size) = 0;
    virtual void TickOptionComputation(const TwsOptionComputation& computation) = 0;

    // tickType 1 (Last) or 2 (AllLast).
    virtual void TickByTickAllLast(std::int32_t reqId, std::int32_t tickType, std::int64_t time, double price,
                                   double size, const TwsTickAttribLast& attrib, std::string_view exchange,
                                   std::string_view specialConditions) = 0;
    virtual void TickByTickBidAsk(std::int32_t reqId, std::int64_t time, double bidPrice, double askPrice,
                                  double bidSize, double askSize, const TwsTickAttribBidAsk& attrib) = 0;

    virtual void HistoricalData(std::int32_t reqId, const TwsBarData& bar) = 0;
    virtual void HistoricalDataEnd(std::int32_t reqId, std::string_view start, std::string_view end) = 0;
    virtual void HistoricalTicksLast(std::int32_t reqId, const std::vector<TwsHistoricalTickLast>& ticks,
                                     bool done) = 0;

    virtual void ContractDetails(std::int32_t reqId, const TwsContractDetails& details) = 0;
    virtual void ContractDetailsEnd(std::int32_t reqId) = 0;
    virtual void SymbolSamples(std::int32_t reqId, const std::vector<TwsContractDescription>& descriptions) = 0;
    virtual void SecurityDefinitionOptionParameter(std::int32_t reqId, std::string_view exchange,
                                                   std::int32_t underlyingConId, std::string_view tradingClass,
                                                   std::string_view multiplier,
                                                   const std::vector<std::string>& expirations,
                                                   const std::vector<double>& strikes) = 0;
    virtual void SecurityDefinitionOptionParameterEnd(std::int32_t reqId) = 0;

    virtual void OrderStatus(std::int32_t orderId, std::string_view status, double filled, double remaining,
                             double avgFillPrice, std::int64_t permId, std::int32_t parentId, double lastFillPrice,
                             std::int32_t clientId, std::string_view whyHeld, double mktCapPrice) = 0;
    virtual void OpenOrder(std::int32_t orderId, const TwsContract& contract, const TwsOrder& order,
                           const TwsOrderState& state) = 0;
    virtual void OpenOrderEnd() = 0;
    virtual void ExecDetails(std::int32_t reqId, const TwsContract& contract, const TwsExecution& execution) = 0;
    virtual void ExecDetailsEnd(std::int32_t reqId) = 0;

    virtual void Position(std::string_view account, const TwsContract& contract, double position, double avgCost) = 0;
    virtual void PositionEnd() = 0;
    virtual void AccountSummary(std::int32_t reqId, std::string_view account, std::string_view tag,
                                std::string_view value, std::string_view currency) = 0;
    virtual void UpdateAccountValue(std::string_view key, std::string_view value, std::string_view currency,
                                    std::string_view accountName) = 0;
    virtual void Pnl(std::int32_t reqId, double dailyPnl, double unrealizedPnl, double realizedPnl) = 0;
};

}  // namespace vc::ibkr
