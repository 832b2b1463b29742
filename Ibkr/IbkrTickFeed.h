#pragma once
// Feeds one chart from the main TWS link: finds the contracts of the chart's instrument, chooses
// the one to follow (a stock's first contract; for futures the most liquid of the three nearest
// expiries, measured by their last daily volume for at most LiquidityWait), streams its trades and
// best bid and ask tick by tick, and loads the chart's history (planned around the bar-history
// cache, stored and merged; the cached part alone when the gateway refuses the request) and the
// history of its side panes (an empty series when there is none or the request is refused).
//
// A contract request that gets no answer in time (a gateway that lost it) is sent again; one the
// gateway refuses fails the feed. When the link says the gateway answers again after a silence
// (TwsGateway::AnsweringAgain), whatever was sent during it and has had no answer (the contract
// request, history requests, tick-by-tick subscriptions) is sent again at once. When the
// gateway's link to the broker comes back having lost the data subscriptions
// (TwsGateway::BrokerLinkRestored), the tick-by-tick streams are asked again.
//
// A feed serves one binding: built, started once, stopped once. Callbacks run on the link's reader
// thread (the decision and what follows it may run on a worker thread when the liquidity wait ends
// first); ContractResolved and Failed on the thread that decides, Unanswered on a worker thread.
// Stop waits for a callback under way and nothing of the feed runs after it (a late answer, the
// liquidity timer, the contract's time limit); it must not be called from the feed's own
// callbacks other than on their thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/History/IHistoryCache.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Tick.h"
#include "Core/Market/Timeframe.h"
#include "Ibkr/SideHistory.h"
#include "Ibkr/TickFeedOptions.h"
#include "Ibkr/TwsGateway.h"

namespace vc::ibkr {

class IbkrTickFeed {
public:
    using TradeCallback = std::function<void(const core::market::Tick&)>;
    using QuoteCallback = std::function<void(double bid, double ask)>;
    using HistoryCallback = std::function<void(std::vector<core::market::FootprintCandle>)>;

    static constexpr std::string_view LiquidityDuration = "2 D";
    static constexpr std::string_view LiquidityBarSize = "1 day";

    using Options = TickFeedOptions;

    // historyDays of 0 or less: the timeframe's default (0 without a timeframe). The chart's
    // history is loaded only with both a timeframe and onHistory. Nothing is sent until Start.
    IbkrTickFeed(std::shared_ptr<TwsGateway> link, core::market::Instrument instrument, TradeCallback onTrade,
                 QuoteCallback onQuote, std::optional<core::market::Timeframe> timeframe = std::nullopt,
                 int historyDays = 0, HistoryCallback onHistory = {}, std::vector<SideHistory> sideHistories = {},
                 std::shared_ptr<core::history::IHistoryCache> cache = nullptr, Options options = {});
    ~IbkrTickFeed();
    IbkrTickFeed(const IbkrTickFeed&) = delete;
    IbkrTickFeed& operator=(const IbkrTickFeed&) = delete;

    // Listens to the link and asks for the instrument's contracts (symbol, security type, exchange,
    // currency, primary exchange); fails with the link's "Sin conexión con el IB Gateway" while it
    // is down. Only the first call counts. A request the gateway leaves unanswered for the options'
    // RequestTimeout is sent again (Unanswered tells it), until one is answered or refused.
    void Start();
    // Stops listening and cancels the two tick-by-tick subscriptions; history requests under way
    // are no longer heard. Nothing when not started; a second call does nothing.
    void Stop();
    void Dispose() { Stop(); }

    // Loads one side series again (its own request, removed when it ends); with storeInCache its
    // candles are also stored. False while no contract has been chosen.
    bool ReloadHistory(SideHistory side, bool storeInCache);

    // The local symbol of the chosen contract; empty before.
    std::string LocalSymbol() const;

private:
    class Core;
    std::shared_ptr<Core> core_;

public:
    // (contract id, local symbol) once the contract is chosen; the failure text when there is none.
    TwsGateway::Event<void(std::int32_t, const std::string&)>& ContractResolved;
    TwsGateway::Event<void(const std::string&)>& Failed;
    // (why) when the chart's history ends without a single candle, cached or fetched, or the
    // gateway refuses its request and nothing is cached: no history callback comes then.
    TwsGateway::Event<void(const std::string&)>& HistoryMissing;
    // (text for the window) each time the contract request is sent again for want of an answer.
    TwsGateway::Event<void(const std::string&)>& Unanswered;
};

}  // namespace vc::ibkr
