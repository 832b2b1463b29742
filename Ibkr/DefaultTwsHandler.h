/*
 * Gives each callback listed here an empty body, so that a handler derived from it implements only
 * the events it uses. Nothing is stored or forwarded: an event that is not overridden is dropped
 * without trace. Several callbacks work as a series closed by a matching End call, and a handler
 * that collects such a series normally needs both.
 */
#pragma once
// An ITwsHandler that ignores every callback; handlers override what they need.

#include "Ibkr/ITwsHandler.h"

namespace vc::ibkr {

// Derived handlers should mark their methods override too: with a slightly different signature
// they would only hide the empty body, and calls through ITwsHandler would still land here.
class DefaultTwsHandler : public ITwsHandler {
public:
    // A handler that waits for an answer usually needs this one as well, since a refused request
    // may be reported only here.
    void Error(std::int32_t, std::int64_t, std::int32_t, std::string_view, std::string_view) override {}
    void ConnectionClosed() override {}
    void NextValidId(std::int32_t) override {}
    void ManagedAccounts(std::string_view) override {}
    void CurrentTimeInMillis(std::int64_t) override {}
    void TickPrice(std::int32_t, std::int32_t, double, const TwsTickAttrib&) override {}
    void TickSize(std::int32_t, std::int32_t, double) override {}
    void TickOptionComputation(const TwsOptionComputation&) override {}
    // The text parameters are views that do not own their characters, so an override that keeps
    // them must make its own copy.
    void TickByTickAllLast(std::int32_t, std::int32_t, std::int64_t, double, double, const TwsTickAttribLast&,
                           std::string_view, std::string_view) override {}
    void TickByTickBidAsk(std::int32_t, std::int64_t, double, double, double, double,
                          const TwsTickAttribBidAsk&) override {}
    void HistoricalData(std::int32_t, const TwsBarData&) override {}
    void HistoricalDataEnd(std::int32_t, std::string_view, std::string_view) override {}
    void HistoricalTicksLast(std::int32_t, const std::vector<TwsHistoricalTickLast>&, bool) override {}
    // Called once per matching contract, so a request for a futures family can bring many calls
    // before ContractDetailsEnd.
    void ContractDetails(std::int32_t, const TwsContractDetails&) override {}
    void ContractDetailsEnd(std::int32_t) override {}
    void SymbolSamples(std::int32_t, const std::vector<TwsContractDescription>&) override {}
    void SecurityDefinitionOptionParameter(std::int32_t, std::string_view, std::int32_t, std::string_view,
                                           std::string_view, const std::vector<std::string>&,
                                           const std::vector<double>&) override {}
    void SecurityDefinitionOptionParameterEnd(std::int32_t) override {}
    void OrderStatus(std::int32_t, std::string_view, double, double, double, std::int64_t, std::int32_t, double,
                     std::int32_t, std::string_view, double) override {}
    void OpenOrder(std::int32_t, const TwsContract&, const TwsOrder&, const TwsOrderState&) override {}
    void OpenOrderEnd() override {}
    void ExecDetails(std::int32_t, const TwsContract&, const TwsExecution&) override {}
    void ExecDetailsEnd(std::int32_t) override {}
    void Position(std::string_view, const TwsContract&, double, double) override {}
    void PositionEnd() override {}
    void AccountSummary(std::int32_t, std::string_view, std::string_view, std::string_view, std::string_view) override {
    }
    void UpdateAccountValue(std::string_view, std::string_view, std::string_view, std::string_view) override {}
    void Pnl(std::int32_t, double, double, double) override {}
};

}  // namespace vc::ibkr
