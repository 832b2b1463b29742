#pragma once
// One link to a running Trader Workstation or IB Gateway: connecting, the "TWS reader" thread, the
// connection state, request ids, the data requests, the account side (the account in use, positions,
// account figures and PnL, asked for after the handshake unless the link is read-only), the order
// requests of the routing, and the events into which it turns the gateway's callbacks. Events are raised on the reader thread (StateChanged and MessageReceived
// also on the thread that connects or disconnects); a failing subscriber is logged and stops
// nothing. A link never reconnects by itself. Destroying a link disconnects it and waits for its
// reader thread; no event is raised after that.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/signals2/signal.hpp>

#include "Core/Brokers/Ib/IIbGateway.h"
#include "Core/Brokers/Ib/IbTradingActor.h"
#include "Core/Common/CatchingCombiner.h"
#include "Core/Common/TimeZones.h"
#include "Ibkr/TwsBar.h"
#include "Ibkr/TwsConnectionSettings.h"
#include "Ibkr/TwsConnectionState.h"
#include "Ibkr/TwsContract.h"
#include "Ibkr/TwsContractDescription.h"
#include "Ibkr/TwsContractDetails.h"
#include "Ibkr/TwsMessage.h"
#include "Ibkr/TwsOptionComputation.h"
#include "Ibkr/TwsOptionParameters.h"
#include "Ibkr/TwsPosition.h"
#include "Ibkr/TwsQuote.h"
#include "Ibkr/TwsTrade.h"

namespace vc::ibkr {

class TwsClient;

class TwsGateway final : public core::brokers::IIbGateway {
public:
    template <class Signature>
    using Event = boost::signals2::signal<Signature, core::common::CatchingCombiner>;
    using GatewayTime = std::chrono::sys_time<std::chrono::milliseconds>;

    // Ids of the link's own requests start here (the first is one above).
    static constexpr std::int32_t FirstRequestIdBase = 699999999;
    // Fixed ids of the account side.
    static constexpr std::int32_t ExecutionsRequestId = 900000001;
    static constexpr std::int32_t AccountSummaryRequestId = 900000002;
    static constexpr std::int32_t PnlRequestId = 900000003;
    static constexpr std::string_view AccountSummaryTags = "NetLiquidation,AvailableFunds,$LEDGER:USD";
    // How long the gateway's link to the broker must stay up again (notice 1101 or 1102, no 1100
    // since) before what a restoration asks again goes out: a link that flaps asks once, when it
    // holds.
    static constexpr std::chrono::milliseconds BrokerLinkSettle{1000};

    struct Events {
        Event<void(TwsConnectionState)> StateChanged{core::common::CatchingCombiner("TwsGateway.StateChanged")};
        Event<void(const TwsMessage&)> MessageReceived{core::common::CatchingCombiner("TwsGateway.MessageReceived")};
        Event<void(std::int32_t, const TwsContractDetails&)> ContractDetailsReceived{
            core::common::CatchingCombiner("TwsGateway.ContractDetailsReceived")};
        Event<void(std::int32_t)> ContractDetailsEnded{
            core::common::CatchingCombiner("TwsGateway.ContractDetailsEnded")};
        Event<void(std::int32_t, const std::vector<TwsContractDescription>&)> SymbolSamplesReceived{
            core::common::CatchingCombiner("TwsGateway.SymbolSamplesReceived")};
        Event<void(std::int32_t, const TwsTrade&)> TradeReceived{
            core::common::CatchingCombiner("TwsGateway.TradeReceived")};
        Event<void(std::int32_t, const TwsQuote&)> QuoteReceived{
            core::common::CatchingCombiner("TwsGateway.QuoteReceived")};
        Event<void(std::int32_t, const TwsBar&)> HistoricalBarReceived{
            core::common::CatchingCombiner("TwsGateway.HistoricalBarReceived")};
        Event<void(std::int32_t)> HistoricalBarsEnded{core::common::CatchingCombiner("TwsGateway.HistoricalBarsEnded")};
        Event<void(std::chrono::nanoseconds)> LatencyMeasured{
            core::common::CatchingCombiner("TwsGateway.LatencyMeasured")};
        Event<void(std::chrono::nanoseconds, GatewayTime)> GatewayClockMeasured{
            core::common::CatchingCombiner("TwsGateway.GatewayClockMeasured")};
        Event<void(std::int32_t, std::int32_t, double)> PriceReceived{
            core::common::CatchingCombiner("TwsGateway.PriceReceived")};
        Event<void(std::int32_t, std::int32_t, double)> SizeReceived{
            core::common::CatchingCombiner("TwsGateway.SizeReceived")};
        Event<void(const TwsOptionComputation&)> OptionComputationReceived{
            core::common::CatchingCombiner("TwsGateway.OptionComputationReceived")};
        Event<void(std::int32_t, const TwsOptionParameters&)> OptionParametersReceived{
            core::common::CatchingCombiner("TwsGateway.OptionParametersReceived")};
        Event<void(std::int32_t)> OptionParametersEnded{
            core::common::CatchingCombiner("TwsGateway.OptionParametersEnded")};
        Event<void(const TwsPosition&)> PositionReceived{core::common::CatchingCombiner("TwsGateway.PositionReceived")};
        Event<void()> PositionsLoaded{core::common::CatchingCombiner("TwsGateway.PositionsLoaded")};
        // account, key, value, currency
        Event<void(const std::string&, const std::string&, double, const std::string&)> AccountValueReceived{
            core::common::CatchingCombiner("TwsGateway.AccountValueReceived")};
        // request id, daily, unrealized, realized (the largest double when TWS has no value)
        Event<void(std::int32_t, double, double, double)> PnlReceived{
            core::common::CatchingCombiner("TwsGateway.PnlReceived")};
        // The gateway answers again after a silence told by NoteSilence: (since when requests may
        // have been lost, the first bytes after the silence). Requests sent between the two and not
        // answered may be lost.
        Event<void(std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point)> AnsweringAgain{
            core::common::CatchingCombiner("TwsGateway.AnsweringAgain")};
        // The gateway's link to the broker came back and has stayed up for BrokerLinkSettle, once
        // per such restoration, after the link asked the positions again and the routers caught up;
        // true when a notice since the last one said the data subscriptions were lost (1101).
        Event<void(bool)> BrokerLinkRestored{core::common::CatchingCombiner("TwsGateway.BrokerLinkRestored")};
    };

    // Nothing is sent until Connect. Without a zone, execution times without their own zone are
    // read in this machine's zone.
    explicit TwsGateway(TwsConnectionSettings settings, std::optional<core::common::TimeZone> zone = std::nullopt,
                        bool readOnly = false);
    ~TwsGateway() override;
    TwsGateway(const TwsGateway&) = delete;
    TwsGateway& operator=(const TwsGateway&) = delete;

    const TwsConnectionSettings& Settings() const noexcept;
    const core::common::TimeZone& Zone() const noexcept;
    bool ReadOnly() const noexcept;

    TwsConnectionState State() const;

    // From Disconnected only: Connecting, then a fresh client and socket; Connected when the
    // gateway announces the next order id. Returns without waiting for the gateway's answer. A
    // socket that does not open gives MessageReceived (-1, 502, reason) and Disconnected.
    void Connect();
    // Closes the socket (ConnectionClosed on this thread) and sets Disconnected.
    void Disconnect();
    void Dispose() { Disconnect(); }

    // The API client while it is connected and the link Connected; else an InvalidOperationError
    // "Sin conexión con el IB Gateway". Every request of the link goes through it.
    std::shared_ptr<TwsClient> Client() const;

    // Ids for every user of this link: 700000000, 700000001, … never repeated while it lives.
    std::int32_t NextRequestId() noexcept;

    void RequestContractDetails(std::int32_t requestId, const TwsContract& contract);
    // Bars ending now, "TRADES", all trading hours, epoch-second dates, no updates.
    void RequestHistoricalBars(std::int32_t requestId, const TwsContract& contract, std::string_view duration,
                               std::string_view barSize);
    // One page of up to 1000 trades from the whole second at or below startEpochSeconds (UTC).
    // Collects the gateway's parts until the last; fails with TwsPacingException when refused for
    // pacing, "Sin conexión con el IB Gateway" when the link is or goes down, OperationCanceledError
    // when the token stops; any other error on its id gives an empty page. Completes on the
    // awaiting coroutine's executor, never inline on the reader thread.
    boost::asio::awaitable<std::vector<TwsTrade>> RequestHistoricalTradesAsync(TwsContract contract,
                                                                               double startEpochSeconds,
                                                                               std::stop_token cancellation = {});
    // Streaming market data, no generic ticks.
    void RequestMarketData(std::int32_t requestId, const TwsContract& contract);
    // Asks the gateway's clock; LatencyMeasured and GatewayClockMeasured follow.
    void MeasureLatency();

    // When bytes last came from the gateway on the current socket (the connect before any); the
    // epoch without a socket.
    std::chrono::steady_clock::time_point LastReceived() const;
    // Whoever watches the gateway (the connection service) found it silent: what was sent from
    // `lostSince` on may have been lost. With the first bytes received after this call, the pages
    // of historical trades asked for since then and not answered are asked again, and
    // AnsweringAgain (lostSince, those bytes' time) is raised, once, on the reader thread. A
    // silence already told keeps its start.
    void NoteSilence(std::chrono::steady_clock::time_point lostSince);

    // The version of the API the gateway speaks when the link does not speak it (its last connect
    // ended for it); none otherwise.
    std::optional<int> IncompatibleServerVersion() const;

    // The next order id the gateway announced; 0 before the handshake.
    std::int32_t AnnouncedNextOrderId() const noexcept;

    // The account in use: the settings' until the gateway lists its accounts, then that one when
    // listed (in any letter case), else the first listed (a warning in the log), else empty.
    std::string Account() const;
    // The accounts the gateway manages, each once, in its order; empty until it says.
    std::vector<std::string> Accounts() const;
    // Whether the gateway's own link to the broker is up (false after notice 1100, true again
    // after 1101 or 1102). The positions are asked again, and the routers told to catch up (open
    // orders, executions), once the link has stayed up for BrokerLinkSettle.
    bool LinkToBrokerUp() const noexcept;
    // How many restorations of that link have lasted BrokerLinkSettle (each raised
    // BrokerLinkRestored, after this count went up).
    std::uint64_t SettledRestorations() const noexcept;

    // Order routing (each through Client, so each fails while the link is down).
    std::int32_t NextOrderId() override;
    // Logs the order, then SendOrder.
    void PlaceOrder(const core::brokers::IbOrderTicket& ticket) override;
    // For the ticket's contract id on its exchange (the settings' when empty), for Account.
    void SendOrder(const core::brokers::IbOrderTicket& ticket);
    // Logs the cancellation, then asks for it.
    void CancelOrder(std::int32_t orderId) override;
    void RequestAllOpenOrders() override;
    // Asks for the day's executions under ExecutionsRequestId; each answer reaches the routers whole.
    void RequestExecutions() override;
    // Positions asked for again (cancel, then request).
    void RefreshPositions();
    // The account summary, the PnL of Account (when there is one) and its account updates; nothing
    // while no client exists.
    void RequestAccountFigures();

    // Where the order callbacks go (positions, open orders and their end, order status, executions,
    // execution lists and their failure, order errors, a lasting restoration of the broker link),
    // each as work on an order router; the connection service sets it to its order fan-out's Post.
    // Unset: dropped.
    using RouterWork = core::brokers::IbTradingActor::Work;
    void SetRouterSink(std::function<void(const RouterWork&)> sink);

    // Names that stay on this machine: "localhost" and loopback addresses.
    static bool IsLoopbackHost(std::string_view host);

private:
    class Link;
    std::shared_ptr<Link> link_;

public:
    // The link holds the events, so that a reader thread may outlive this object.
    Event<void(TwsConnectionState)>& StateChanged;
    Event<void(const TwsMessage&)>& MessageReceived;
    Event<void(std::int32_t, const TwsContractDetails&)>& ContractDetailsReceived;
    Event<void(std::int32_t)>& ContractDetailsEnded;
    Event<void(std::int32_t, const std::vector<TwsContractDescription>&)>& SymbolSamplesReceived;
    Event<void(std::int32_t, const TwsTrade&)>& TradeReceived;
    Event<void(std::int32_t, const TwsQuote&)>& QuoteReceived;
    Event<void(std::int32_t, const TwsBar&)>& HistoricalBarReceived;
    Event<void(std::int32_t)>& HistoricalBarsEnded;
    Event<void(std::chrono::nanoseconds)>& LatencyMeasured;
    Event<void(std::chrono::nanoseconds, GatewayTime)>& GatewayClockMeasured;
    Event<void(std::int32_t, std::int32_t, double)>& PriceReceived;
    Event<void(std::int32_t, std::int32_t, double)>& SizeReceived;
    Event<void(const TwsOptionComputation&)>& OptionComputationReceived;
    Event<void(std::int32_t, const TwsOptionParameters&)>& OptionParametersReceived;
    Event<void(std::int32_t)>& OptionParametersEnded;
    Event<void(const TwsPosition&)>& PositionReceived;
    Event<void()>& PositionsLoaded;
    Event<void(const std::string&, const std::string&, double, const std::string&)>& AccountValueReceived;
    Event<void(std::int32_t, double, double, double)>& PnlReceived;
    Event<void(std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point)>& AnsweringAgain;
    Event<void(bool)>& BrokerLinkRestored;
};

}  // namespace vc::ibkr
