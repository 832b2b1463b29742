/*
 * Serves watchlist quotes as immutable snapshots, each one replacing the last and followed by the
 * Changed event. The UI thread follows the connection view: a connected notice opens a second
 * link, and a disconnected one tears it down. Coroutines on the worker pool connect that link and
 * subscribe each symbol to prices, day history and trading sessions. The link's callbacks fill
 * maps keyed by request id or symbol under mutex_, and a UI timer turns those maps into the next
 * snapshot. A generation number, raised by each start and stop, lets work from an overtaken start
 * recognise itself and end.
 */
#include "Ibkr/QuotesService.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/signals2/connection.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/AsyncLock.h"
#include "Core/Common/AsyncResult.h"
#include "Core/Common/Errors.h"
#include "Core/Common/IUiDispatcher.h"
#include "Core/Common/MonotonicClock.h"
#include "Core/Common/Text.h"
#include "Core/Common/WorkerPool.h"
#include "Core/Quotes/DaySeries.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Core/Quotes/QuoteTicker.h"
#include "Core/Quotes/TradingSessions.h"
#include "Ibkr/FrontContractResolver.h"
#include "Ibkr/ITwsConnectionView.h"
#include "Ibkr/TwsClient.h"
#include "Ibkr/TwsGateway.h"

namespace vc::ibkr {

namespace asio = boost::asio;
using core::common::InvalidOperationError;
using core::common::TimeoutError;
using core::market::Instrument;
using core::quotes::DaySeries;
using core::quotes::QuotesSnapshot;
using core::quotes::QuoteTicker;
using core::quotes::TradingSessions;
using LinkPtr = std::shared_ptr<TwsGateway>;
using SnapshotPtr = std::shared_ptr<const QuotesSnapshot>;

namespace {

// Suspends the calling coroutine on its own executor, so no pool thread is blocked during the
// delay.
asio::awaitable<void> Pause(std::chrono::milliseconds delay) {
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(asio::use_awaitable);
}

// Intraday bar times are epoch seconds; a date-only bar ("yyyyMMdd") or other text gives none.
std::optional<std::int64_t> BarSeconds(const std::string& time) {
    // "20240102" has 8 characters and gives none, while "1700000000" has 10 and goes on to be
    // parsed.
    if (time.size() <= 8) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(time.data(), time.data() + time.size(), value);
    // The whole text must be digits: "20240102 09:30:00" stops parsing at the space, so end falls
    // short of the text's end and the bar is dropped. Negative times are refused too.
    if (error != std::errc() || end != time.data() + time.size() || time.front() == '-') return std::nullopt;
    return value;
}

// Describes the stock by its fields and leaves the contract id unset; futures go through the
// resolver in SubscribeAsync instead.
TwsContract StockContract(const Instrument& i) {
    TwsContract c;
    c.Symbol = i.Symbol;
    c.SecType = "STK";
    c.Exchange = i.Exchange;
    c.Currency = i.Currency;
    c.PrimaryExch = i.PrimaryExchange;
    return c;
}

}  // namespace

// Held by shared_ptr so that coroutines on the pool can keep it alive until they end, even past
// the owning QuotesService. Event and timer callbacks hold weak pointers, so they do not prolong
// its life.
class QuotesService::Impl : public std::enable_shared_from_this<Impl> {
public:
    // Publishes a first snapshot with the stored watchlist before anything connects, so
    // Published() has a snapshot to return from the start.
    Impl(ITwsConnectionView& connection, core::quotes::FavoritesStore& store,
         std::unique_ptr<core::common::IUiDispatcher> ui, Timings timings)
        : connection_(connection),
          store_(store),
          ui_(std::move(ui)),
          timings_(std::move(timings)),
          clock_(timings_.Clock ? timings_.Clock : core::common::MonotonicClock::Steady()) {
        auto first = std::make_shared<QuotesSnapshot>();
        first->Watchlist = store_.Load();
        first->Status = std::string(IdleText);
        published_ = std::move(first);
    }

    // Kept apart from the constructor because weak_from_this() yields an empty pointer until a
    // shared_ptr owns the object.
    void Init() {
        const std::weak_ptr<Impl> weak = weak_from_this();
        connectionChanged_ = connection_.OnChanged([weak] {
            if (auto self = weak.lock()) self->OnConnectionChanged();
        });
        // The connection may already be up, in which case no change would announce it. Looking
        // after subscribing leaves no gap between the two.
        OnConnectionChanged();
    }

    // --- UI thread -------------------------------------------------------------------------

    // Any thread: one look at the connection waiting at most, however many changes it raises.
    void OnConnectionChanged() {
        // exchange returns the previous value: of three changes raised before the UI thread runs,
        // the first posts a check and the other two return here.
        if (connectionCheckPosted_.exchange(true)) return;
        const std::weak_ptr<Impl> weak = weak_from_this();
        ui_->Post([weak] {
            const auto self = weak.lock();
            if (!self) return;
            // Cleared before the state is read, so a change that arrives during this look posts
            // another one instead of being lost.
            self->connectionCheckPosted_ = false;
            if (self->disposed_) return;
            const bool connected = self->connection_.State() == TwsConnectionState::Connected;
            // link_ tells whether a start is in force, so repeated notices of the same state do
            // nothing.
            if (connected && !self->link_) {
                self->Start(self->NextGeneration());
            } else if (!connected && self->link_) {
                self->Stop(std::string(IdleText));
            }
        });
    }

    // Builds the link and its listeners on the UI thread, then leaves connecting and subscribing
    // to OpenAsync. The result comes back through Started, carrying the generation it belongs to.
    void Start(int generation) {
        TwsConnectionSettings settings = connection_.Settings();
        // The gateway tells API clients apart by client id, so this second link needs one
        // different from the main connection's.
        settings.ClientId += ClientIdOffset;
        auto link = std::make_shared<TwsGateway>(std::move(settings), std::nullopt, true);
        link_ = link;
        const std::vector<Instrument> watchlist = Published()->Watchlist;
        {
            // Request ids belong to one link, so the id maps of the previous one must go. Each
            // watched symbol gets an empty ticker now, because RecordLine refuses a symbol without
            // one.
            std::lock_guard lock(mutex_);
            tickers_.clear();
            for (const Instrument& i : watchlist) tickers_.try_emplace(i.Symbol);
            requestSymbols_.clear();
            requestIds_.clear();
            series_.clear();
            pending_.clear();
            sessions_.clear();
        }
        const std::weak_ptr<Impl> weak = weak_from_this();
        // Connected before OpenAsync calls Connect, so no bar or price can arrive unheard.
        linkEvents_.clear();
        linkEvents_.emplace_back(link->HistoricalBarReceived.connect([weak](std::int32_t id, const TwsBar& bar) {
            if (auto self = weak.lock()) self->OnHistoricalBar(id, bar);
        }));
        linkEvents_.emplace_back(link->HistoricalBarsEnded.connect([weak](std::int32_t id) {
            if (auto self = weak.lock()) self->OnHistoricalEnd(id);
        }));
        linkEvents_.emplace_back(link->PriceReceived.connect([weak](std::int32_t id, std::int32_t field, double price) {
            if (auto self = weak.lock()) self->OnPrice(id, field, price);
        }));
        asio::co_spawn(core::common::WorkerPool::Shared(), OpenAsync(shared_from_this(), link, generation),
                       [weak, generation](std::exception_ptr failure) {
                           // This handler runs on the pool, so it reduces the failure to a text
                           // and posts it: link_, status_ and generation_ belong to the UI thread.
                           const auto self = weak.lock();
                           if (!self) return;
                           std::string message;
                           if (failure) {
                               try {
                                   std::rethrow_exception(failure);
                               } catch (const std::exception& e) {
                                   message = e.what();
                               } catch (...) {
                                   message = "error desconocido";
                               }
                           }
                           self->ui_->Post([weak, generation, failed = static_cast<bool>(failure), message] {
                               const auto s = weak.lock();
                               if (s && !s->disposed_) s->Started(generation, failed, message);
                           });
                       });
    }

    void Started(int generation, bool failed, const std::string& message) {
        // A stop or a newer start has raised generation_ since. Without this test, the
        // cancellation of an old start would tear down the link of the current one.
        if (generation != generation_) return;
        if (failed) {
            // Whatever went wrong, the link goes, so that the next connected notice starts anew.
            Stop(std::string(StoppedPrefix) + message);
            return;
        }
        // An empty status means the quotes are running; the Stop above puts a text there instead.
        status_.clear();
        const std::weak_ptr<Impl> weak = weak_from_this();
        ui_->StartTimer(timings_.Publish, [weak] {
            if (auto self = weak.lock(); self && !self->disposed_) self->Publish();
        });
        Publish();
    }

    // Builds a new snapshot from the shared maps, on each timer tick and after a removal. It also
    // extends the day series: the latest valid price of each symbol is sampled at the current
    // time, so a series grows even when its price has not moved.
    void Publish() {
        const double now = NowSeconds();
        auto next = std::make_shared<QuotesSnapshot>();
        next->Watchlist = Published()->Watchlist;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [symbol, ticker] : tickers_) next->Quotes[symbol] = ticker.Current();
            for (const auto& [symbol, quote] : next->Quotes)
                if (quote && DaySeries::IsValid(quote->Price)) series_[symbol].Sample(now, quote->Price);
            // Runs after the sampling, which may just have created a series, so the new price is
            // part of this snapshot.
            for (const auto& [symbol, series] : series_) {
                next->DayPrices[symbol] = series.Prices();
                auto& points = next->DayPoints[symbol];
                // Point times are cut to whole seconds: 1700000000.9 is published as 1700000000.
                for (const auto& [time, price] : series.Points())
                    points.emplace_back(static_cast<std::int64_t>(time), price);
            }
            const std::chrono::sys_seconds instant{std::chrono::seconds(static_cast<std::int64_t>(now))};
            for (const auto& [symbol, list] : sessions_) {
                // A symbol may have several session calendars, one per contract detail kept; one
                // of them being open is enough. Symbols without sessions get no entry, which
                // differs from false.
                next->MarketOpen[symbol] =
                    std::any_of(list.begin(), list.end(), [&](const TradingSessions& s) { return s.IsOpen(instant); });
                std::vector<std::string> zones;
                // Distinct zones are joined in order of first appearance: zones A, B, A give
                // "A/B".
                for (const TradingSessions& s : list)
                    if (std::find(zones.begin(), zones.end(), s.ZoneName()) == zones.end()) zones.push_back(s.ZoneName());
                std::string joined;
                for (const std::string& z : zones) joined += (joined.empty() ? "" : "/") + z;
                next->SessionZones[symbol] = std::move(joined);
            }
        }
        next->Status = status_;
        // Done after mutex_ is released: Install takes the other mutex, and Changed runs listeners
        // that may call back into this class.
        Install(std::move(next));
        Changed();
    }

    // Tears down the current start and publishes a snapshot without prices. The generation is
    // raised and the waits are ended before the link goes, so pool work stops using it at its next
    // check.
    void Stop(std::string status) {
        ui_->StopTimer();
        NextGeneration();
        {
            std::lock_guard lock(mutex_);
            stopSource_.request_stop();
            // A stop_source cannot be reset once it has been asked to stop, so the next start
            // needs a new one for its tokens.
            stopSource_ = std::stop_source();
        }
        // Listeners go before the link does, so its last callbacks find nobody to call.
        linkEvents_.clear();
        // Moving the pointer out empties link_ before Disconnect runs, so nothing reached from
        // that call sees the old link as current.
        if (LinkPtr link = std::move(link_)) link->Disconnect();
        link_.reset();
        {
            std::lock_guard lock(mutex_);
            tickers_.clear();
            series_.clear();
            pending_.clear();
            sessions_.clear();
        }
        // The watchlist and the zone names survive a stop; quotes, day prices and market states do
        // not, since they would go stale.
        const SnapshotPtr old = Published();
        auto next = std::make_shared<QuotesSnapshot>();
        next->Watchlist = old->Watchlist;
        next->SessionZones = old->SessionZones;
        status_ = std::move(status);
        next->Status = status_;
        Install(std::move(next));
        Changed();
    }

    // Returns false, with nothing changed, when the store does not add the instrument. While a
    // link exists, the symbol is also subscribed at once instead of at the next start.
    bool Add(const Instrument& instrument) {
        if (!store_.AddToWatchlist(instrument)) return false;
        ReplaceWatchlist(store_.Load());
        if (link_) {
            const std::vector<Instrument>& watchlist = Published()->Watchlist;
            // Looks the symbol up in the list reloaded from the store, so the subscription uses
            // the stored entry rather than the caller's argument.
            const auto entry = std::find_if(watchlist.begin(), watchlist.end(),
                                            [&](const Instrument& i) { return i.Symbol == instrument.Symbol; });
            if (entry != watchlist.end()) {
                {
                    std::lock_guard lock(mutex_);
                    // Must come before the spawn: RecordLine takes a missing ticker to mean the
                    // symbol was removed.
                    tickers_.try_emplace(entry->Symbol);
                }
                asio::co_spawn(core::common::WorkerPool::Shared(), SubscribeAsync(shared_from_this(), link_, *entry),
                               asio::detached);
            }
        }
        Changed();
        return true;
    }

    void Remove(std::string_view symbol) {
        store_.RemoveFromWatchlist(symbol);
        ReplaceWatchlist(store_.Load());
        // The line id is taken out under the lock and cancelled after it. With both id maps
        // cleared first, a price still on its way finds no symbol and is dropped.
        std::optional<std::int32_t> line;
        {
            std::lock_guard lock(mutex_);
            const std::string key(symbol);
            tickers_.erase(key);
            series_.erase(key);
            if (const auto it = requestIds_.find(key); it != requestIds_.end()) {
                line = it->second;
                requestSymbols_.erase(it->second);
                requestIds_.erase(it);
            }
        }
        if (line && link_ && link_->State() == TwsConnectionState::Connected) {
            try {
                link_->Client()->CancelMktData(*line);
            } catch (const std::exception&) {
                // the link went down meanwhile: the line went with it
            }
        }
        Publish();
    }

    // "to" is the final index of the moved entry. Moving 0 to 2 in [A, B, C] erases A, leaving [B,
    // C], and inserts it at 2, giving [B, C, A]. Indexes out of range, or equal, change nothing.
    void Move(int from, int to) {
        const SnapshotPtr old = Published();
        const int count = static_cast<int>(old->Watchlist.size());
        if (from == to || from < 0 || to < 0 || from >= count || to >= count) return;
        // Works on a copy, because readers may still hold the published snapshot.
        auto next = std::make_shared<QuotesSnapshot>(*old);
        Instrument moved = next->Watchlist[static_cast<std::size_t>(from)];
        next->Watchlist.erase(next->Watchlist.begin() + from);
        next->Watchlist.insert(next->Watchlist.begin() + to, std::move(moved));
        // Gathered before Install, which moves the snapshot away from next.
        core::quotes::FavoritesStore::Symbols order;
        for (const Instrument& i : next->Watchlist) order.push_back(i.Symbol);
        Install(std::move(next));
        store_.SetOrder(order);
        Changed();
    }

    // Disconnects from the connection view first, so no new check is posted, then stops, which
    // raises Changed one last time. Checks, results and ticks already queued find disposed_ set
    // and do nothing. A second call returns at once.
    void Dispose() {
        if (disposed_) return;
        connectionChanged_.disconnect();
        Stop(std::string(IdleText));
        disposed_ = true;
    }

    // The lock covers just the copy of the pointer; the caller then reads an immutable snapshot
    // for as long as it holds it.
    SnapshotPtr Published() const {
        std::lock_guard lock(publishedMutex_);
        return published_;
    }

    LinkPtr Link() const { return link_; }

    core::quotes::FavoritesStore& Store() const noexcept { return store_; }

    QuotesService::Event Changed{core::common::CatchingCombiner("QuotesService.Changed")};

private:
    void Install(std::shared_ptr<const QuotesSnapshot> next) {
        std::lock_guard lock(publishedMutex_);
        published_ = std::move(next);
    }

    // Swaps the list and keeps the rest of the snapshot. It does not raise Changed: Add does so
    // itself and Remove through Publish.
    void ReplaceWatchlist(std::vector<Instrument> watchlist) {
        auto next = std::make_shared<QuotesSnapshot>(*Published());
        next->Watchlist = std::move(watchlist);
        Install(std::move(next));
    }

    // Raises the number on the UI thread and mirrors it in the atomic that the pool compares
    // against.
    int NextGeneration() {
        liveGeneration_ = ++generation_;
        return generation_;
    }

    // Wall-clock time, because samples share a series with history bars stamped in epoch seconds.
    // Time limits use the monotonic clock_ instead, which clock adjustments do not move.
    double NowSeconds() const {
        if (timings_.Now) return timings_.Now();
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }

    // --- worker pool -----------------------------------------------------------------------

    // A start that a stop has overtaken ends at its next step (and never connects).
    static void ThrowIfOvertaken(const Impl& self, int generation) {
        if (self.liveGeneration_.load() != generation) throw core::common::OperationCanceledError();
    }

    // Connects the link, polls until it is up or the Open time limit passes, then subscribes the
    // watchlist in parallel. It ends when every subscription has ended, without waiting for their
    // histories or sessions. Any exception leaves through the completion handler in Start.
    static asio::awaitable<void> OpenAsync(std::shared_ptr<Impl> self, LinkPtr link, int generation) {
        ThrowIfOvertaken(*self, generation);
        const auto deadline = self->clock_->Now() + self->timings_.Open;
        link->Connect();
        while (link->State() != TwsConnectionState::Connected) {
            ThrowIfOvertaken(*self, generation);
            if (self->clock_->Now() >= deadline) throw TimeoutError(std::string(OpenTimeoutText));
            co_await Pause(self->timings_.OpenPoll);
        }
        link->Client()->ReqMarketDataType(MarketDataType);
        const std::vector<Instrument> watchlist = self->Published()->Watchlist;
        // With no symbols the counter below would start at 0, no subscription would bring it down
        // to 0, and the wait would never end.
        if (watchlist.empty()) co_return;
        struct Join {
            std::atomic<std::size_t> left;
            core::common::AsyncResult<std::monostate> done;
        };
        auto join = std::make_shared<Join>();
        join->left = watchlist.size();
        // The executor is read before the loop: GCC 12 destroys a lambda made inside a co_await
        // expression twice.
        const auto executor = co_await asio::this_coro::executor;
        for (const Instrument& instrument : watchlist)
            asio::co_spawn(executor, SubscribeAsync(self, link, instrument),
                           [join](std::exception_ptr) {
                               // The last one to finish releases the wait: for three symbols, left
                               // goes 3, 2, 1, 0. A failed subscription counts too, so one symbol
                               // cannot hold up the start.
                               if (--join->left == 0) join->done.SetValue({});
                           });
        co_await join->done.Wait();
    }

    // Asks for one symbol's prices, then leaves its day history and its sessions to coroutines of
    // their own. Failures stay within the symbol and do not fail the start.
    static asio::awaitable<void> SubscribeAsync(std::shared_ptr<Impl> self, LinkPtr link, Instrument instrument) {
        try {
            TwsContract contract;
            if (instrument.IsStock()) {
                contract = StockContract(instrument);
            } else {
                // A future has to be turned into a concrete contract first; its id then stands in
                // for the symbol in the requests below.
                const ResolvedContract resolved =
                    co_await FrontContractResolver::ResolveAsync(link, instrument, self->timings_.Resolve);
                contract.ConId = resolved.ConId;
                contract.SecType = instrument.SecType;
                contract.Exchange = instrument.Exchange;
                contract.Currency = instrument.Currency;
            }
            const std::int32_t id = link->NextRequestId();
            // Recorded before the request, so the first price already finds its symbol. It fails
            // when the symbol was removed while the contract was being resolved, or when Add and a
            // running start both subscribe it and the other came first.
            if (!self->RecordLine(instrument.Symbol, id)) co_return;
            link->RequestMarketData(id, contract);
            const auto executor = co_await asio::this_coro::executor;
            asio::co_spawn(executor, RequestDayHistoryAsync(self, link, contract, instrument.Symbol), asio::detached);
            asio::co_spawn(executor, LoadSessionsAsync(self, link, contract, instrument, self->StopToken()),
                           asio::detached);
        } catch (const TimeoutError&) {
            // this symbol simply gets no data
        } catch (const InvalidOperationError&) {
        } catch (const std::exception& e) {
            core::common::AppLog::Warning(fmt::format("Cotizaciones de {}: {}", instrument.Symbol, e.what()));
        }
    }

    static asio::awaitable<void> RequestDayHistoryAsync(std::shared_ptr<Impl> self, LinkPtr link, TwsContract contract,
                                                        std::string symbol) {
        // One gate serves all symbols, and the guard lives until the coroutine ends, pause
        // included. Requests therefore leave at least HistorySpacing apart: with 5 symbols queued
        // together, the last waits four spacings or more.
        core::common::AsyncLock::Guard gate = co_await self->historyGate_.LockAsync();
        std::optional<std::int32_t> id;
        try {
            id = link->NextRequestId();
            {
                std::lock_guard lock(self->mutex_);
                // Entered before the request, so that bars arriving at once have somewhere to go.
                self->pending_[*id] = {symbol, {}};
            }
            link->RequestHistoricalBars(*id, contract, HistoryDuration, HistoryBarSize);
        } catch (const std::exception&) {
            // A request that could not be sent gets no end notice, so its entry is removed here.
            // The id is empty if NextRequestId itself threw.
            if (id) {
                std::lock_guard lock(self->mutex_);
                self->pending_.erase(*id);
            }
        }
        co_await Pause(self->timings_.HistorySpacing);
    }

    static asio::awaitable<void> LoadSessionsAsync(std::shared_ptr<Impl> self, LinkPtr link, TwsContract contract,
                                                   Instrument instrument, std::stop_token stop) {
        // Shared with the two slots, because disconnecting a signal does not wait for a slot
        // already running on the reader thread.
        struct Collected {
            std::mutex mutex;
            std::vector<TwsContractDetails> details;
            core::common::AsyncResult<std::monostate> ended;
        };
        auto collected = std::make_shared<Collected>();
        const std::int32_t id = link->NextRequestId();
        // Both slots are connected before the request, so a quick answer is not missed, and both
        // go when the coroutine ends.
        const boost::signals2::scoped_connection received = link->ContractDetailsReceived.connect(
            [collected, id](std::int32_t reqId, const TwsContractDetails& d) {
                if (reqId != id) return;
                std::lock_guard lock(collected->mutex);
                collected->details.push_back(d);
            });
        const boost::signals2::scoped_connection ended =
            link->ContractDetailsEnded.connect([collected, id](std::int32_t reqId) {
                if (reqId == id) collected->ended.SetValue({});
            });
        bool failed = false;
        try {
            link->RequestContractDetails(id, contract);
            // Ends with the last detail, the Sessions time limit or a stop of the quotes,
            // whichever comes first.
            co_await collected->ended.WaitFor(self->timings_.Sessions, stop);
        } catch (const std::exception&) {
            failed = true;  // the link is down or the quotes stopped: no market state for this symbol
        }
        if (failed) co_return;
        std::vector<TwsContractDetails> details;
        {
            std::lock_guard lock(collected->mutex);
            details = collected->details;
        }
        const std::string& primary = instrument.PrimaryExchange;
        // Keeps just the details of the primary exchange, but only if at least one has it. With
        // primary X, details from X and Y leave X, while details from Y alone are all kept rather
        // than leaving none.
        if (!primary.empty() && std::any_of(details.begin(), details.end(), [&](const TwsContractDetails& d) {
                return core::common::Text::EqualsIgnoreCase(d.Contract.PrimaryExch, primary);
            }))
            std::erase_if(details, [&](const TwsContractDetails& d) {
                return !core::common::Text::EqualsIgnoreCase(d.Contract.PrimaryExch, primary);
            });
        std::vector<TradingSessions> sessions;
        for (const TwsContractDetails& d : details)
            if (auto parsed = TradingSessions::Parse(instrument.IsStock() ? d.LiquidHours : d.TradingHours, d.TimeZoneId))
                sessions.push_back(std::move(*parsed));
        if (sessions.empty()) co_return;
        std::lock_guard lock(self->mutex_);
        self->sessions_.insert_or_assign(instrument.Symbol, std::move(sessions));
    }

    // Ends the waits of the current start when it stops.
    std::stop_token StopToken() {
        std::lock_guard lock(mutex_);
        return stopSource_.get_token();
    }

    // Records the market-data line of a symbol still watched and without one; false otherwise.
    bool RecordLine(const std::string& symbol, std::int32_t id) {
        std::lock_guard lock(mutex_);
        // Both tests and the two writes share one lock, so of two subscriptions racing for a
        // symbol exactly one gets the line.
        if (!tickers_.contains(symbol) || requestIds_.contains(symbol)) return false;
        requestSymbols_[id] = symbol;
        requestIds_[symbol] = id;
        return true;
    }

    // --- the link's reader thread ----------------------------------------------------------

    void OnPrice(std::int32_t id, std::int32_t field, double price) {
        // Goes from id to symbol to ticker; a price whose id or symbol is no longer known is
        // ignored.
        std::lock_guard lock(mutex_);
        const auto symbol = requestSymbols_.find(id);
        if (symbol == requestSymbols_.end()) return;
        const auto ticker = tickers_.find(symbol->second);
        if (ticker != tickers_.end()) ticker->second.OnPrice(field, price);
    }

    void OnHistoricalBar(std::int32_t id, const TwsBar& bar) {
        // Bars without a usable time are dropped before the lock is taken; of the others just the
        // time and the close are kept.
        const std::optional<std::int64_t> time = BarSeconds(bar.Time);
        if (!time) return;
        std::lock_guard lock(mutex_);
        if (const auto it = pending_.find(id); it != pending_.end()) it->second.second.emplace_back(*time, bar.Close);
    }

    // Turns the collected bars into the symbol's day series in one step, so Publish does not see a
    // half-loaded history.
    void OnHistoricalEnd(std::int32_t id) {
        std::lock_guard lock(mutex_);
        const auto it = pending_.find(id);
        if (it == pending_.end()) return;
        // Moved out before the erase destroys the entry; a repeated end notice for this id then
        // finds nothing.
        auto [symbol, bars] = std::move(it->second);
        pending_.erase(it);
        // The symbol may have been removed while its history was on the way; series_[symbol] below
        // would bring it back into the snapshots.
        if (!tickers_.contains(symbol)) return;
        std::vector<std::pair<double, double>> points;
        points.reserve(bars.size());
        for (const auto& [time, close] : bars) points.emplace_back(static_cast<double>(time), close);
        series_[symbol].Seed(points);
    }

    ITwsConnectionView& connection_;
    core::quotes::FavoritesStore& store_;
    std::unique_ptr<core::common::IUiDispatcher> ui_;
    // Must stay declared before clock_, whose initializer reads it: members are built in
    // declaration order.
    const Timings timings_;
    const std::shared_ptr<core::common::MonotonicClock> clock_;

    // UI thread only.
    boost::signals2::scoped_connection connectionChanged_;
    std::vector<boost::signals2::scoped_connection> linkEvents_;
    LinkPtr link_;
    int generation_ = 0;
    std::atomic<int> liveGeneration_{0};  // generation_ as the pool reads it
    std::atomic<bool> connectionCheckPosted_{false};
    bool disposed_ = false;
    std::string status_{IdleText};

    // Separate from mutex_, so reading the snapshot does not wait for the price and history
    // callbacks.
    mutable std::mutex publishedMutex_;
    SnapshotPtr published_;

    // Guards what the link's reader and the pool touch; never held across a wait or a call out.
    std::mutex mutex_;
    std::map<std::string, QuoteTicker> tickers_;
    // The inverse of requestIds_: RecordLine writes both and Remove erases from both, and they
    // must stay in step.
    std::map<std::int32_t, std::string> requestSymbols_;
    std::map<std::string, std::int32_t> requestIds_;
    std::map<std::string, DaySeries> series_;
    // Request id to the symbol and the (epoch seconds, close) bars received so far, held until the
    // end notice.
    std::map<std::int32_t, std::pair<std::string, std::vector<std::pair<std::int64_t, double>>>> pending_;
    std::map<std::string, std::vector<TradingSessions>> sessions_;
    std::stop_source stopSource_;

    core::common::AsyncLock historyGate_;
};

QuotesService::QuotesService(ITwsConnectionView& connection, core::quotes::FavoritesStore& store,
                             std::unique_ptr<core::common::IUiDispatcher> ui, Timings timings)
    : impl_(std::make_shared<Impl>(connection, store, std::move(ui), std::move(timings))), Changed(impl_->Changed) {
    impl_->Init();
}

QuotesService::QuotesService(ITwsConnectionView& connection, core::quotes::FavoritesStore& store,
                             std::unique_ptr<core::common::IUiDispatcher> ui)
    : QuotesService(connection, store, std::move(ui), Timings{}) {}

// Disposes explicitly because coroutines still running may hold the Impl beyond this point.
QuotesService::~QuotesService() { impl_->Dispose(); }

std::shared_ptr<const QuotesSnapshot> QuotesService::Published() const { return impl_->Published(); }
core::quotes::FavoritesStore& QuotesService::Store() const noexcept { return impl_->Store(); }
bool QuotesService::Add(const Instrument& instrument) { return impl_->Add(instrument); }
void QuotesService::Remove(std::string_view symbol) { impl_->Remove(symbol); }
void QuotesService::Move(int from, int to) { impl_->Move(from, to); }
void QuotesService::Dispose() { impl_->Dispose(); }
std::shared_ptr<TwsGateway> QuotesService::Link() const { return impl_->Link(); }

}  // namespace vc::ibkr
