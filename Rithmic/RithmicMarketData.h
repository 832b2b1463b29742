#pragma once
// The Rithmic feed of one chart: it resolves the instrument's front-month contract, subscribes to
// its trades and best bid and offer (through the hub's subscription book, or by itself without
// one), passes each trade as a Tick and each complete best bid and offer as a quote, and loads
// the history bars of the chart's timeframe and then of each side timeframe, each first over a
// short window and then over the whole one, taking what the bar-history cache holds and storing
// what it fetched; one timeframe's history can be loaded again on request.
//
// Trades and quotes are delivered on the ticker plant's read loop, history on one pool task per
// feed, one request at a time. Snapshot trades (is_snapshot) repeat trades already counted and
// are not passed on. Detach (and so DisposeAsync) stops every delivery at once: no callback and no
// event runs after it returns. Owned through a shared_ptr (Create).

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "Core/Common/CatchingCombiner.h"
#include "Core/History/IHistoryCache.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Tick.h"
#include "Core/Market/Timeframe.h"
#include "Rithmic/RithmicSideHistory.h"

namespace google::protobuf {
class Message;
}
namespace rti {
class BestBidOffer;
class LastTrade;
}  // namespace rti

namespace vc::rithmic {

class RithmicPlant;
class RithmicSubscriptionBook;

class RithmicMarketData final : public std::enable_shared_from_this<RithmicMarketData> {
public:
    template <class Signature>
    using Event = boost::signals2::signal<Signature, core::common::CatchingCombiner>;
    using TradeCallback = std::function<void(const core::market::Tick&)>;
    using QuoteCallback = std::function<void(double bid, double ask)>;
    using HistoryCallback = std::function<void(std::vector<core::market::FootprintCandle>)>;
    // The current time in epoch seconds.
    using Clock = std::function<double()>;

    struct Inputs {
        std::shared_ptr<RithmicPlant> TickerPlant;
        std::shared_ptr<RithmicPlant> HistoryPlant;
        core::market::Instrument Instrument;
        TradeCallback OnTrade;
        QuoteCallback OnQuote;
        Clock Now;  // none: the system clock in whole milliseconds
        std::optional<core::market::Timeframe> Timeframe;  // none: no history
        int HistoryDays = 0;                             // 0 or less: the timeframe's default
        HistoryCallback OnHistory;                       // none: no history
        std::vector<RithmicSideHistory> SideHistories;
        std::shared_ptr<core::history::IHistoryCache> Cache;
        std::shared_ptr<RithmicSubscriptionBook> Book;   // none: the feed subscribes by itself
    };

    // Nothing is sent.
    static std::shared_ptr<RithmicMarketData> Create(Inputs inputs);
    ~RithmicMarketData();
    RithmicMarketData(const RithmicMarketData&) = delete;
    RithmicMarketData& operator=(const RithmicMarketData&) = delete;

    // Resolves the contract (none: Failed "Rithmic no devolvió contratos para <symbol> en
    // <exchange>", and nothing else), subscribes, raises ContractResolved and starts loading the
    // histories. Failures of the lookup and of the subscription reach the caller.
    boost::asio::awaitable<void> StartAsync(std::stop_token cancellation = {});

    // Loads one timeframe's history again as the start loads each (what the bar-history cache
    // holds, the rest from the gateway) and hands it to the side's sink; a failure is raised as
    // Failed. False, sending nothing, until the start has subscribed, and after Detach.
    bool ReloadHistory(RithmicSideHistory side);

    // Stops deliveries and the history load at once (waits for a callback under way).
    void Detach();
    // Detach, then gives the subscription up. Once. A start under way is cancelled and gives up what
    // it took.
    boost::asio::awaitable<void> DisposeAsync();

    std::optional<std::string> Contract() const;
    bool IsSubscribed() const noexcept { return subscribed_.load(); }
    int HistoryDays() const noexcept { return historyDays_; }

    Event<void(const std::string&)> ContractResolved{core::common::CatchingCombiner("RithmicMarketData.ContractResolved")};
    Event<void(const std::string&)> Failed{core::common::CatchingCombiner("RithmicMarketData.Failed")};

private:
    explicit RithmicMarketData(Inputs inputs);

    using Candles = std::vector<core::market::FootprintCandle>;

    boost::asio::awaitable<void> SubscribeAsync(std::stop_token cancellation);
    boost::asio::awaitable<void> ReleaseAsync();
    void OnMessage(const google::protobuf::Message& message);
    void OnTrade(const rti::LastTrade& trade);
    void OnQuote(const rti::BestBidOffer& quote);
    void Raise(Event<void(const std::string&)>& event, const std::string& text);

    // One after the other.
    static boost::asio::awaitable<void> LoadHistoriesAsync(std::shared_ptr<RithmicMarketData> self, std::string contract,
                                                           std::vector<RithmicSideHistory> histories,
                                                           std::stop_token cancellation);
    boost::asio::awaitable<void> LoadTimeframeAsync(const std::string& contract, const core::market::Timeframe& timeframe,
                                                    int days, const HistoryCallback& callback, std::stop_token cancellation);
    boost::asio::awaitable<bool> TryDeliverAsync(const std::string& contract, const core::market::Timeframe& timeframe,
                                                 int days, const HistoryCallback& callback, std::stop_token cancellation);
    boost::asio::awaitable<Candles> DownloadHistoryAsync(const std::string& contract, const core::market::Timeframe& timeframe,
                                                         int days, std::stop_token cancellation);
    boost::asio::awaitable<Candles> RequestBarsAsync(const std::string& contract, const core::market::Timeframe& timeframe,
                                                     double from, double to, std::stop_token cancellation);
    void StoreInCache(const std::string& contract, const core::market::Timeframe& timeframe, const Candles& candles,
                      double coveredFrom);
    // Calls `deliver` unless detached, holding deliveries open meanwhile.
    template <class F>
    void Deliver(F&& deliver);

    const std::shared_ptr<RithmicPlant> ticker_;
    const std::shared_ptr<RithmicPlant> history_;
    const core::market::Instrument instrument_;
    const TradeCallback onTrade_;
    const QuoteCallback onQuote_;
    const Clock now_;
    const std::optional<core::market::Timeframe> timeframe_;
    const int historyDays_;
    const HistoryCallback onHistory_;
    const std::vector<RithmicSideHistory> sideHistories_;
    const std::shared_ptr<core::history::IHistoryCache> cache_;
    const std::shared_ptr<RithmicSubscriptionBook> book_;

    std::string contract_;  // set once by StartAsync before messages are taken
    mutable std::mutex contractMutex_;
    std::atomic<bool> subscribed_{false};
    std::atomic<bool> held_{false};  // a subscription not yet given up
    std::atomic<bool> ownHook_{false};
    std::atomic<bool> disposing_{false};
    // NaN while unknown; written by the read loop, reset by a subscription.
    std::atomic<double> lastBid_;
    std::atomic<double> lastAsk_;
    std::stop_source stop_;
    std::shared_mutex deliveries_;
    bool detached_ = false;  // under deliveries_
    boost::signals2::scoped_connection messages_;
};

}  // namespace vc::rithmic
