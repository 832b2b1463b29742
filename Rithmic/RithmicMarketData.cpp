/*
 * Feeds one chart with live trades, quotes and past candles of an instrument's front-month
 * contract. Starting resolves the contract, listens to the ticker plant, subscribes, and only then
 * launches the history loads, which run on the history plant's executor and go through the candle
 * cache. Live messages update the last bid and ask, which are attached to later trades. Every
 * callback and event passes through one gate that detaching closes, and a single flag records
 * whether a subscription is held, so that it is given back once.
 */
#include "Rithmic/RithmicMarketData.h"

#include <chrono>
#include <cmath>
#include <limits>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/LinkedCancellation.h"
#include "Core/Common/Numeric.h"
#include "Core/History/HistoryRequestPlanner.h"
#include "Core/Market/Timeframes.h"
#include "Rithmic/RithmicBars.h"
#include "Rithmic/RithmicContracts.h"
#include "Rithmic/RithmicException.h"
#include "Rithmic/RithmicFailures.h"
#include "Rithmic/RithmicMarketDataRequest.h"
#include "Rithmic/RithmicPlant.h"
#include "Rithmic/RithmicSubscriptionBook.h"
#include "Rithmic/Rti/best_bid_offer.pb.h"
#include "Rithmic/Rti/last_trade.pb.h"
#include "Rithmic/Rti/request_time_bar_replay.pb.h"
#include "Rithmic/Rti/response_time_bar_replay.pb.h"

namespace vc::rithmic {

namespace asio = boost::asio;
using core::common::AppLog;
using core::history::HistoryRequestPlanner;
using core::market::FootprintCandle;
using core::market::Timeframe;

namespace {

// NaN marks a side without a price, which lets each side be one atomic double instead of a guarded
// optional.
constexpr double Unknown = std::numeric_limits<double>::quiet_NaN();

// Seconds since the epoch at millisecond resolution: 1700000000123 ms becomes 1700000000.123.
double SystemNow() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    return static_cast<double>(ms.count()) / 1000.0;
}

std::optional<double> Known(double value) { return std::isnan(value) ? std::nullopt : std::optional<double>(value); }

}  // namespace

// Starting, reloading and disposing call shared_from_this, so a feed has to be owned by a
// shared_ptr.
std::shared_ptr<RithmicMarketData> RithmicMarketData::Create(Inputs inputs) {
    return std::shared_ptr<RithmicMarketData>(new RithmicMarketData(std::move(inputs)));
}

// A day count of zero or less falls back to the timeframe's default, or to 0 without a timeframe:
// HistoryDays 0 with a default of 5 gives 5. The timeframe is copied rather than moved because the
// day count reads it too.
RithmicMarketData::RithmicMarketData(Inputs inputs)
    : ticker_(std::move(inputs.TickerPlant)),
      history_(std::move(inputs.HistoryPlant)),
      instrument_(std::move(inputs.Instrument)),
      onTrade_(std::move(inputs.OnTrade)),
      onQuote_(std::move(inputs.OnQuote)),
      now_(inputs.Now ? std::move(inputs.Now) : Clock(SystemNow)),
      timeframe_(inputs.Timeframe),
      historyDays_(inputs.HistoryDays > 0 ? inputs.HistoryDays : (inputs.Timeframe ? inputs.Timeframe->DefaultHistoryDays : 0)),
      onHistory_(std::move(inputs.OnHistory)),
      sideHistories_(std::move(inputs.SideHistories)),
      cache_(std::move(inputs.Cache)),
      book_(std::move(inputs.Book)),
      lastBid_(Unknown),
      lastAsk_(Unknown) {}

RithmicMarketData::~RithmicMarketData() { stop_.request_stop(); }

std::optional<std::string> RithmicMarketData::Contract() const {
    std::lock_guard lock(contractMutex_);
    return contract_.empty() ? std::nullopt : std::optional<std::string>(contract_);
}

// Runs a callback under the shared side of the lock, so deliveries may overlap each other but not
// Detach, which takes the exclusive side. Once Detach has returned, no callback is running and
// none will start.
template <class F>
void RithmicMarketData::Deliver(F&& deliver) {
    std::shared_lock lock(deliveries_);
    if (!detached_) deliver();
}

void RithmicMarketData::Raise(Event<void(const std::string&)>& event, const std::string& text) {
    Deliver([&] { event(text); });
}

// The order of steps matters: the contract must be stored before messages are connected, because
// OnMessage filters on it, and messages must be connected before subscribing, or the first trades
// and quotes could be missed. Failures of the lookup or the subscription reach the caller, while
// an unknown contract only raises Failed.
asio::awaitable<void> RithmicMarketData::StartAsync(std::stop_token cancellation) {
    const auto self = shared_from_this();
    // Detaching the feed cancels a start under way.
    core::common::LinkedCancellation start(cancellation);
    // Declared after the source it cancels, so it is destroyed first, and its destructor waits for
    // a callback running on another thread. The captured reference therefore never dangles.
    const std::stop_callback onDetach(stop_.get_token(), [&start] { start.Cancel(); });
    const std::optional<std::string> contract = co_await RithmicContracts::FrontMonthAsync(*ticker_, instrument_, start.Token());
    if (!contract) {
        Raise(Failed, "Rithmic no devolvió contratos para " + instrument_.Symbol + " en " + instrument_.Exchange);
        co_return;
    }
    {
        std::lock_guard lock(contractMutex_);
        contract_ = *contract;
    }
    messages_ = ticker_->MessageReceived.connect(
        [weak = std::weak_ptr<RithmicMarketData>(self)](const RithmicPlant::MessagePtr& message) {
            if (const auto feed = weak.lock()) feed->OnMessage(*message);
        });
    // Without a shared book the feed takes the plant's login hook itself and subscribes again
    // after each re-login. ownHook_ tells DisposeAsync to clear that hook, which must not happen
    // when a book is in use.
    if (!book_) {
        ownHook_ = true;
        ticker_->SetLoggedIn([weak = std::weak_ptr<RithmicMarketData>(self)](RithmicPlant&) -> asio::awaitable<void> {
            if (const auto feed = weak.lock()) co_await feed->SubscribeAsync(feed->stop_.get_token());
        });
    }
    co_await SubscribeAsync(start.Token());
    if (disposing_) {
        // Disposed while subscribing: the hold it took is given back here.
        if (held_.exchange(false)) co_await ReleaseAsync();
        // The caller sees a cancelled start, and neither ContractResolved nor a history load
        // follows.
        throw core::common::OperationCanceledError();
    }
    Raise(ContractResolved, *contract);
    if (timeframe_ && onHistory_) {
        // The chart's own timeframe goes first; the side histories then load one after another in
        // the same coroutine.
        std::vector<RithmicSideHistory> histories{{*timeframe_, onHistory_, historyDays_}};
        histories.insert(histories.end(), sideHistories_.begin(), sideHistories_.end());
        // The loads outlive this call, so they take the feed's own token: cancelling the caller's
        // token after this point no longer stops them, but detaching does.
        asio::co_spawn(history_->Executor(), LoadHistoriesAsync(self, *contract, std::move(histories), stop_.get_token()),
                       asio::detached);
    }
}

// True means only that a load was launched; its outcome arrives through the side's callback or
// Failed. It is refused before the first subscription succeeds and after detaching.
bool RithmicMarketData::ReloadHistory(RithmicSideHistory side) {
    const std::optional<std::string> contract = Contract();
    if (!contract || !subscribed_ || stop_.stop_requested()) return false;
    asio::co_spawn(history_->Executor(), LoadHistoriesAsync(shared_from_this(), *contract, {std::move(side)}, stop_.get_token()),
                   asio::detached);
    return true;
}

asio::awaitable<void> RithmicMarketData::SubscribeAsync(std::stop_token cancellation) {
    if (contract_.empty()) co_return;
    // This also runs after a re-login, and prices from before the drop must not be attached to new
    // trades.
    lastBid_ = Unknown;
    lastAsk_ = Unknown;
    if (book_) {
        co_await book_->AcquireAsync(contract_, instrument_.Exchange, cancellation);
    } else {
        rti::RequestMarketDataUpdate request = RithmicMarketDataRequest::Subscribe(contract_, instrument_.Exchange);
        co_await ticker_->RequestAsync(request, RithmicMarketDataRequest::ReplyTemplate, cancellation);
    }
    // Reached only when the request succeeded; if it throws, neither flag is set here.
    subscribed_ = true;
    held_ = true;
}

void RithmicMarketData::OnMessage(const google::protobuf::Message& message) {
    const google::protobuf::Descriptor* type = message.GetDescriptor();
    // A generated message type has one descriptor object, so comparing pointers identifies the
    // type and makes the static_cast valid.
    if (type == rti::LastTrade::descriptor()) {
        const auto& trade = static_cast<const rti::LastTrade&>(message);
        if (trade.has_trade_price() && trade.symbol() == contract_) OnTrade(trade);
    } else if (type == rti::BestBidOffer::descriptor()) {
        const auto& quote = static_cast<const rti::BestBidOffer&>(message);
        if (quote.symbol() == contract_) OnQuote(quote);
    }
}

void RithmicMarketData::OnTrade(const rti::LastTrade& trade) {
    // The negated comparison also rejects a NaN price. Snapshots are dropped because they report
    // an earlier trade, not a new one.
    if (!(trade.trade_price() > 0) || trade.trade_size() <= 0 || trade.is_snapshot()) return;
    // The gateway's time is preferred, with microseconds as the fraction: 1700000000 s and 250000
    // µs give 1700000000.25. The local clock serves only when no seconds are sent.
    const double time = trade.ssboe() > 0 ? trade.ssboe() + trade.usecs() / 1'000'000.0 : now_();
    const core::market::Tick tick{time, trade.trade_price(), static_cast<double>(trade.trade_size()), Known(lastBid_.load()),
                                  Known(lastAsk_.load())};
    Deliver([&] { onTrade_(tick); });
}

void RithmicMarketData::OnQuote(const rti::BestBidOffer& quote) {
    // A cleared side has no price any more: its last value must not travel with later trades.
    if (quote.clear_bits() & rti::BestBidOffer::BID) lastBid_ = Unknown;
    if (quote.clear_bits() & rti::BestBidOffer::ASK) lastAsk_ = Unknown;
    // Applied after the clear bits, so a message that clears a side and also prices it leaves the
    // new price in place.
    if (quote.has_bid_price() && quote.bid_price() > 0) lastBid_ = quote.bid_price();
    if (quote.has_ask_price() && quote.ask_price() > 0) lastAsk_ = quote.ask_price();
    const double bid = lastBid_.load();
    const double ask = lastAsk_.load();
    // A message may carry one side only, so the other comes from earlier quotes. A bid of 100.25
    // alone raises nothing; an ask of 100.50 after it delivers 100.25 and 100.50.
    if (!std::isnan(bid) && !std::isnan(ask)) Deliver([&] { onQuote_(bid, ask); });
}

// Must not be called from inside a delivered callback: that thread holds the shared lock, and the
// exclusive lock below would wait for it.
void RithmicMarketData::Detach() {
    stop_.request_stop();
    {
        std::unique_lock lock(deliveries_);
        detached_ = true;
    }
    messages_.disconnect();
}

asio::awaitable<void> RithmicMarketData::DisposeAsync() {
    // Only the first call does the work; later ones return at once, without waiting for it to
    // finish.
    if (disposing_.exchange(true)) co_return;
    const auto self = shared_from_this();
    Detach();
    // Cleared before the release, so that a later login does not subscribe again for a feed that
    // is going away.
    if (ownHook_) ticker_->SetLoggedIn(nullptr);
    // The exchange lets either this call or a start still under way release the hold, not both.
    if (held_.exchange(false)) co_await ReleaseAsync();
}

// Gives back one hold. With a book the release is left to it; otherwise an unsubscribe frame is
// sent without awaiting a reply.
asio::awaitable<void> RithmicMarketData::ReleaseAsync() {
    if (contract_.empty()) co_return;
    if (book_) {
        co_await book_->ReleaseAsync(contract_, instrument_.Exchange);
        co_return;
    }
    const std::vector<std::uint8_t> frame = RithmicMarketDataRequest::UnsubscribeFrame(contract_, instrument_.Exchange);
    std::exception_ptr failure;
    try {
        co_await ticker_->SendFrameAsync(frame);
    } catch (...) {
        failure = std::current_exception();
    }
    // On a refused or broken connection the unsubscribe is dropped, so disposal still completes.
    // Other failures are passed on.
    if (failure && !RithmicFailures::IsRithmic(failure) && !RithmicFailures::IsConnectionFailure(failure))
        std::rethrow_exception(failure);
}

// Takes its arguments by value because it is spawned detached: the coroutine frame must own the
// feed, the contract and the list until the last load ends.
asio::awaitable<void> RithmicMarketData::LoadHistoriesAsync(std::shared_ptr<RithmicMarketData> self, std::string contract,
                                                            std::vector<RithmicSideHistory> histories,
                                                            std::stop_token cancellation) {
    std::string_view code;
    std::exception_ptr failure;
    try {
        for (const RithmicSideHistory& side : histories) {
            // Remembered outside the try block so the warning can name the timeframe that failed.
            // The view stays valid because the list lives in this frame.
            code = side.Timeframe.Code;
            co_await self->LoadTimeframeAsync(contract, side.Timeframe, side.EffectiveDays(), side.OnHistory, cancellation);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Nobody awaits this coroutine, so a cancellation ends it silently and other failures are
    // reported below.
    if (!failure || cancellation.stop_requested() || RithmicFailures::IsCancellation(failure)) co_return;
    // Not a gateway answer (a send or cache failure, a failing callback): the loading ends, and says so.
    const std::string message = RithmicFailures::MessageOf(failure);
    AppLog::Warning("Histórico " + std::string(code) + " de Rithmic no disponible: " + message, failure);
    self->Raise(self->Failed, "Histórico " + std::string(code) + " no disponible: " + message);
}

// Shows a short recent stretch first, then the full range. With 3 quick days out of 30, the
// callback may run twice, the second time with the longer history; when both counts are equal, one
// request is enough. A failed quick request skips the long one.
asio::awaitable<void> RithmicMarketData::LoadTimeframeAsync(const std::string& contract, const Timeframe& timeframe, int days,
                                                            const HistoryCallback& callback, std::stop_token cancellation) {
    const int quick = core::market::Timeframes::QuickHistoryDays(timeframe, days);
    if (co_await TryDeliverAsync(contract, timeframe, quick, callback, cancellation) && quick < days)
        co_await TryDeliverAsync(contract, timeframe, days, callback, cancellation);
}

// Returns true when the download succeeded, even if it had no candles and the callback was not
// called. Only a RithmicException gives false, which lets the next timeframe still be tried; other
// exceptions end the whole sequence.
asio::awaitable<bool> RithmicMarketData::TryDeliverAsync(const std::string& contract, const Timeframe& timeframe, int days,
                                                         const HistoryCallback& callback, std::stop_token cancellation) {
    std::string failure;
    try {
        Candles candles = co_await DownloadHistoryAsync(contract, timeframe, days, cancellation);
        if (!candles.empty() && callback) Deliver([&] { callback(std::move(candles)); });
        co_return true;
    } catch (const RithmicException& e) {
        failure = e.what();
    }
    // A gateway error that arrives after detaching counts as a cancellation, so it is neither
    // logged nor raised.
    if (cancellation.stop_requested()) throw core::common::OperationCanceledError();
    AppLog::Warning("Histórico " + std::string(timeframe.Code) + " de Rithmic no disponible: " + failure);
    Raise(Failed, "Histórico " + std::string(timeframe.Code) + " no disponible: " + failure);
    co_return false;
}

// Combines cached candles with a download of what the cache lacks, stores the fetched part, and
// returns the two merged.
asio::awaitable<RithmicMarketData::Candles> RithmicMarketData::DownloadHistoryAsync(const std::string& contract,
                                                                                    const Timeframe& timeframe, int days,
                                                                                    std::stop_token cancellation) {
    const double now = now_();
    core::history::HistoryRequestPlan plan =
        HistoryRequestPlanner::Plan(cache_.get(), instrument_.Symbol, contract, timeframe, days, instrument_.TickSize, now);
    double from = plan.WindowStart;
    if (!plan.Cached.empty()) {
        double newest = plan.Cached.front().OpenTime();
        for (const FootprintCandle& candle : plan.Cached) newest = std::max(newest, candle.OpenTime());
        // Starts two bars before the newest cached one, so the bars most likely stored unfinished
        // are fetched again. With 60 s bars and a newest opening at 6000, the request starts at
        // 5880.
        from = newest - 2.0 * timeframe.Seconds;
    }
    Candles fetched = co_await RequestBarsAsync(contract, timeframe, from, now, cancellation);
    if (cache_ && !fetched.empty()) {
        // Asked from the window start, the reply covers it only when its first bar holds that start;
        // a shorter reply covers from its first bar, so the bars it lacked are asked for next time.
        // Asked from the newest cached bars, the cache already covers the window start.
        const double earliest = fetched.front().OpenTime();
        // With a window start of 1000, 60 s bars and nothing cached, a first bar at 1059 still
        // counts as complete; one at 1060 does not, and coverage is recorded from 1060.
        const bool complete = !plan.Cached.empty() || earliest < plan.WindowStart + timeframe.Seconds;
        StoreInCache(contract, timeframe, fetched, complete ? plan.WindowStart : earliest);
    }
    co_return HistoryRequestPlanner::Merge(std::move(plan.Cached), std::move(fetched));
}

asio::awaitable<RithmicMarketData::Candles> RithmicMarketData::RequestBarsAsync(const std::string& contract,
                                                                                const Timeframe& timeframe, double from,
                                                                                double to, std::stop_token cancellation) {
    const std::optional<RithmicBars::BarKind> kind = RithmicBars::KindOf(timeframe.Code);
    // A timeframe without a matching bar kind yields no candles and sends no request; it is not an
    // error.
    if (!kind) co_return Candles{};
    rti::RequestTimeBarReplay request;
    request.set_template_id(202);
    request.set_symbol(contract);
    request.set_exchange(instrument_.Exchange);
    request.set_bar_type(static_cast<rti::RequestTimeBarReplay::BarType>(kind->Type));
    request.set_bar_type_period(kind->Period);
    request.set_start_index(core::common::SaturateToInt32(from));
    request.set_finish_index(core::common::SaturateToInt32(to));
    request.set_direction(rti::RequestTimeBarReplay::FIRST);
    request.set_time_order(rti::RequestTimeBarReplay::FORWARDS);
    const RithmicReplies replies = co_await history_->RequestAsync(request, 203, cancellation);
    // These are raw pointers into the messages owned by replies, which must stay alive until
    // ToCandles has read them.
    std::vector<const rti::ResponseTimeBarReplay*> bars;
    bars.reserve(replies.size());
    for (const auto& message : replies)
        if (const auto* bar = dynamic_cast<const rti::ResponseTimeBarReplay*>(message.get())) bars.push_back(bar);
    co_return RithmicBars::ToCandles(bars, timeframe, instrument_.TickSize);
}

void RithmicMarketData::StoreInCache(const std::string& contract, const Timeframe& timeframe, const Candles& candles,
                                     double coveredFrom) {
    // The cache only saves later requests, so a failed write is logged and the candles just
    // downloaded are still delivered.
    try {
        cache_->Store(instrument_.Symbol, contract, timeframe, candles, coveredFrom, std::nullopt);
    } catch (const std::exception& e) {
        AppLog::Warning(std::string("Caché de velas no actualizada: ") + e.what());
    }
}

}  // namespace vc::rithmic
