/*
 * Keeps an option chain live over a gateway link of its own, opened while the service is active
 * and the main connection is up. Connecting, finding the contract, listing expiries and
 * subscribing strikes run as coroutines on the worker pool and write into the shared block.
 * Incoming ticks land there too, and a timer copies the block into the published state and raises
 * Changed. Every start or stop advances the generation, by which coroutines notice after a wait
 * that their link has been given up. Orders use a second, separate link that market data never
 * touches.
 */
#include "App/Chains/OptionChainService.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <utility>
#include <variant>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/signals2/connection.hpp>

#include "App/Widgets/CoalescedRefresh.h"
#include "App/Connections/IbkrConnection.h"
#include "Core/Common/AsyncResult.h"
#include "Core/Common/Errors.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/Text.h"
#include "Core/Common/WorkerPool.h"
#include "Core/Options/ChainQuote.h"
#include "Core/Options/ChainStrikes.h"
#include "Core/Options/OptionExpiries.h"
#include "Ibkr/FrontContractResolver.h"
#include "Ibkr/TwsClient.h"
#include "Ibkr/TwsGateway.h"
#include "Ibkr/TwsOptionOrders.h"

namespace vc::app::chains {

namespace asio = boost::asio;
using core::market::Instrument;
using core::options::ChainQuote;
using core::options::ChainRow;
using core::options::ChainStrikes;
using core::options::OptionFamily;
using ibkr::TwsGateway;

// The state the link's reader and the loading steps share with the UI side, under one lock; the
// generation and the dirty flag are atomic.
struct OptionChainService::Shared {
    // Guards every member that is not atomic. It is not recursive, so SetMessage, Reference and
    // WithQuote must not be called while it is held.
    std::mutex mutex;
    // Routes a tick to its quote by request id; the underlying's line is in here as well.
    std::map<std::int32_t, std::shared_ptr<ChainQuote>> quotesById;
    // Holds the same quote objects as quotesById, keyed by strike and call flag, so that Publish
    // can build rows without knowing request ids.
    std::map<std::pair<double, bool>, std::shared_ptr<ChainQuote>> strikeQuotes;
    std::optional<Instrument> underlying;
    // Never null, since Reference and Publish dereference it unchecked; a change of underlying
    // replaces the object instead of resetting the pointer.
    std::shared_ptr<ChainQuote> underlyingQuote = std::make_shared<ChainQuote>();
    // Lets a resubscription recognise the underlying's line and leave it running.
    std::int32_t underlyingRequestId = 0;
    std::vector<OptionFamily> families;
    std::optional<OptionFamily> family;
    std::vector<ChainExpiry> expiries;
    std::optional<ChainExpiry> expiry;
    std::vector<double> shownStrikes;
    std::string message{IdleText};
    // Kept apart from the message because progress texts come and go; it shows whenever the
    // message is empty.
    std::string subscriptionWarning;
    std::atomic<bool> dirty{false};
    std::atomic<int> generation{0};
    // Mirrors the service's own count so that a coroutine can read it without the lock.
    std::atomic<int> strikesEachSide{8};

    void SetMessage(std::string text) {
        {
            std::lock_guard lock(mutex);
            message = std::move(text);
        }
        // Raised after the text is stored: a Publish that sees the flag is then sure to find the
        // new text.
        dirty = true;
    }

    bool Current(int g) const { return generation.load() == g; }

    std::optional<double> Reference() {
        std::lock_guard lock(mutex);
        return underlyingQuote->Reference();
    }

    // The action runs with the lock held, so it must be short and must not lock again. An id no
    // longer in the map is dropped silently, as ticks may still arrive after a line was cancelled.
    template <class Action>
    void WithQuote(std::int32_t id, Action&& action) {
        {
            std::lock_guard lock(mutex);
            const auto found = quotesById.find(id);
            if (found == quotesById.end()) return;  // a cancelled line
            action(*found->second);
        }
        dirty = true;
    }
};

namespace {

using SharedPtr = std::shared_ptr<OptionChainService::Shared>;
using LinkPtr = std::shared_ptr<TwsGateway>;

// Cancels a market-data line when the link's client is connected (called under the lock).
void CancelLine(const LinkPtr& link, std::int32_t id) {
    // An exception let out here would break off the caller's loop and leave its maps half cleared.
    try {
        link->Client()->CancelMktData(id);
    } catch (const std::exception&) {
        // the link is down: the line went with it
    }
}

asio::awaitable<void> Pause(std::chrono::milliseconds delay) {
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(asio::use_awaitable);
}

// Connects the link and waits for its handshake, then asks for delayed-frozen data.
asio::awaitable<void> OpenAsync(LinkPtr link, OptionChainService::Timings timings) {
    link->Connect();
    const auto deadline = std::chrono::steady_clock::now() + timings.Open;
    // The state is polled, not awaited: each round checks the deadline, then sleeps without
    // blocking a pool thread.
    while (link->State() != ibkr::TwsConnectionState::Connected) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw core::common::TimeoutError(
                "el Gateway no respondió a la conexión de la cadena; ¿está su clientId en uso?");
        co_await Pause(timings.OpenPoll);
    }
    // The data type applies to requests made afterwards, so it is set before any subscription goes
    // out.
    link->Client()->ReqMarketDataType(OptionChainService::MarketDataType);
}

// Collects the option families of an underlying. The gateway answers with one event per family and
// a closing event; the coroutine sleeps until the closing one or the time limit, and running out
// of time throws even if some families had arrived.
asio::awaitable<std::vector<OptionFamily>> RequestFamiliesAsync(LinkPtr link, Instrument instrument,
                                                                std::string secType, std::int32_t conId,
                                                                std::chrono::milliseconds wait) {
    // Shared with the handlers, because disconnecting a signal does not wait for a handler already
    // running on another thread; it may still touch this after the coroutine has ended.
    struct Answer {
        std::mutex mutex;
        std::vector<OptionFamily> families;
        core::common::AsyncResult<std::monostate> ended;
    };
    const std::int32_t id = link->NextRequestId();
    auto answer = std::make_shared<Answer>();
    // Both handlers are connected before the request is sent, so a fast answer cannot be missed.
    // The scoped connections also detach them when the wait throws.
    const boost::signals2::scoped_connection received = link->OptionParametersReceived.connect(
        [answer, id](std::int32_t reqId, const ibkr::TwsOptionParameters& p) {
            // The signal carries the answers to every request on this link.
            if (reqId != id) return;
            OptionFamily family = OptionFamily::FromAnswer(p.Exchange, p.TradingClass, p.Multiplier, p.Expirations,
                                                           p.Strikes);
            std::lock_guard lock(answer->mutex);
            answer->families.push_back(std::move(family));
        });
    const boost::signals2::scoped_connection ended = link->OptionParametersEnded.connect([answer, id](std::int32_t reqId) {
        if (reqId == id) answer->ended.SetValue({});
    });
    // Stocks are asked with an empty exchange, other instruments with their own.
    link->Client()->ReqSecDefOptParams(id, instrument.Symbol, instrument.IsStock() ? "" : instrument.Exchange,
                                       secType, conId);
    if (!co_await answer->ended.WaitFor(wait))
        throw core::common::TimeoutError(
            fmt::format("IBKR no respondió con las opciones de {} en {} s", instrument.Symbol,
                        core::common::FormatNumber(std::chrono::duration<double>(wait).count(), "0")));
    std::lock_guard lock(answer->mutex);
    co_return answer->families;
}

// Centres the strikes of the chosen expiry on the price and subscribes both options of each.
asio::awaitable<void> SubscribeChainAsync(SharedPtr shared, LinkPtr link, int generation,
                                          OptionChainService::Timings timings) {
    // Copied under the lock, because the UI side may choose another expiry or underlying while
    // this coroutine waits for a price.
    std::optional<ChainExpiry> expiry;
    std::optional<Instrument> underlying;
    {
        std::lock_guard lock(shared->mutex);
        expiry = shared->expiry;
        underlying = shared->underlying;
    }
    if (!underlying) co_return;
    if (!expiry) {
        shared->SetMessage(std::string(OptionChainService::NoExpiryText));
        co_return;
    }
    // The family follows from the expiry, so choosing an expiry of another trading class switches
    // strikes, multiplier and class together.
    const OptionFamily family = expiry->Family;
    {
        std::lock_guard lock(shared->mutex);
        shared->family = family;
    }
    shared->SetMessage(std::string(OptionChainService::WaitingPriceText));
    const auto deadline = std::chrono::steady_clock::now() + timings.Price;
    std::optional<double> price;
    while (true) {
        // Read before the deadline test, so a price already known is used at once, whatever the
        // time limit.
        price = shared->Reference();
        if (price || std::chrono::steady_clock::now() >= deadline) break;
        co_await Pause(timings.PricePoll);
    }
    // The link may have been stopped during the wait; going on would fill the shared maps for a
    // link that is no longer used.
    if (!shared->Current(generation)) co_return;
    // The reference stays valid because the local family copy lives in the coroutine's frame.
    const std::vector<double>& all = *family.Strikes;
    // Without a price the middle strike stands in: of 5 strikes index 2, of 4 also index 2, the
    // upper of the two middle ones. An empty list centres on 0.
    const double centre = price ? *price : (all.empty() ? 0.0 : all[all.size() / 2]);
    const std::vector<double> strikes = ChainStrikes::Around(all, shared->strikesEachSide.load(), centre);
    const std::string multiplier = core::common::FormatNumber(family.Multiplier, "0.####");
    // Options on a stock and options on a future are different security types for IBKR.
    const std::string optionType = underlying->IsStock() ? "OPT" : "FOP";
    {
        // Held across cancelling and resubscribing, so neither a tick nor Publish sees old strikes
        // mixed with new ones. SetMessage below has to wait until this scope ends.
        std::lock_guard lock(shared->mutex);
        for (auto it = shared->quotesById.begin(); it != shared->quotesById.end();) {
            // The underlying's line survives, so its price keeps flowing while the strikes are
            // exchanged.
            if (it->first == shared->underlyingRequestId) {
                ++it;
                continue;
            }
            CancelLine(link, it->first);
            it = shared->quotesById.erase(it);
        }
        shared->strikeQuotes.clear();
        shared->shownStrikes = strikes;
        const auto client = link->Client();
        for (const double strike : strikes) {
            // Two lines per strike: 10 strikes make 20 requests.
            for (const bool isCall : {true, false}) {
                auto quote = std::make_shared<ChainQuote>();
                const std::int32_t id = link->NextRequestId();
                // One quote enters both maps before its request is sent, so the first tick already
                // finds it.
                shared->strikeQuotes[{strike, isCall}] = quote;
                shared->quotesById[id] = quote;
                ibkr::TwsContract contract;
                contract.Symbol = underlying->Symbol;
                contract.SecType = optionType;
                contract.Exchange = family.Exchange;
                contract.Currency = underlying->Currency;
                contract.LastTradeDateOrContractMonth = expiry->Choice.Code;
                contract.Strike = strike;
                contract.Right = isCall ? "C" : "P";
                contract.Multiplier = multiplier;
                contract.TradingClass = family.TradingClass;
                client->ReqMktData(id, contract, "101", false, false);
            }
        }
    }
    // An empty text is deliberate: it clears the progress message and lets a subscription warning
    // show.
    shared->SetMessage(price ? std::string() : std::string(OptionChainService::NoPriceText));
}

// Loads a chain from nothing: drops the old lines, resolves the contract, subscribes the
// underlying, asks for its option families, picks the first expiry and hands over to
// SubscribeChainAsync. The generation is checked after each wait here, before anything more is
// written.
asio::awaitable<void> LoadUnderlyingAsync(SharedPtr shared, LinkPtr link, Instrument instrument, int generation,
                                          OptionChainService::Timings timings) {
    try {
        {
            std::lock_guard lock(shared->mutex);
            // Cancelled while the ids are still in the map; after clear() nothing would know which
            // lines to end.
            for (const auto& [id, quote] : shared->quotesById) CancelLine(link, id);
            shared->quotesById.clear();
            shared->strikeQuotes.clear();
            shared->underlying = instrument;
            shared->families.clear();
            shared->expiries.clear();
            shared->family.reset();
            shared->expiry.reset();
            shared->shownStrikes.clear();
            // A fresh quote, so that the previous underlying's price cannot become the centre of
            // the new chain.
            shared->underlyingQuote = std::make_shared<ChainQuote>();
        }
        shared->SetMessage(std::string(OptionChainService::FindingContractText));
        const ibkr::ResolvedContract resolved = co_await ibkr::FrontContractResolver::ResolveAsync(link, instrument);
        if (!shared->Current(generation)) co_return;
        ibkr::TwsContract contract;
        contract.ConId = resolved.ConId;
        contract.SecType = instrument.IsStock() ? "STK" : instrument.SecType;
        contract.Exchange = instrument.Exchange;
        contract.Currency = instrument.Currency;
        const std::int32_t id = link->NextRequestId();
        {
            std::lock_guard lock(shared->mutex);
            shared->underlyingQuote = std::make_shared<ChainQuote>();
            // Registered before RequestMarketData so that no early price is lost. This line is
            // requested before the expiries are looked up, which gives the price time to arrive
            // before the strikes need it.
            shared->underlyingRequestId = id;
            shared->quotesById[id] = shared->underlyingQuote;
        }
        link->RequestMarketData(id, contract);
        shared->SetMessage(std::string(OptionChainService::FindingExpiriesText));
        const std::vector<OptionFamily> families =
            co_await RequestFamiliesAsync(link, instrument, contract.SecType, resolved.ConId, timings.Families);
        if (!shared->Current(generation)) co_return;
        // Expiries are judged by the local calendar date. The local day count is only relabelled
        // as a sys_days value, with no time zone conversion, because year_month_day is built from
        // that type.
        const auto local = std::chrono::floor<std::chrono::days>(core::common::LocalNow());
        const std::chrono::year_month_day today{std::chrono::sys_days(local.time_since_epoch())};
        std::vector<ChainExpiry> expiries = OptionChainService::ExpiriesOf(instrument, families, today);
        if (expiries.empty()) {
            shared->SetMessage("IBKR no tiene vencimientos de opciones de " + instrument.Symbol);
            co_return;
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->families = families;
            // The list is sorted, so its front is the nearest expiry, with the underlying's own
            // trading class first on that date. Both reads must precede the move of the list
            // below.
            shared->expiry = expiries.front();
            shared->family = expiries.front().Family;
            shared->expiries = std::move(expiries);
        }
        co_await SubscribeChainAsync(shared, link, generation, timings);
    } catch (const core::common::TimeoutError& e) {
        // A load overtaken by a stop or restart keeps quiet, or its error would replace the newer
        // message.
        if (shared->Current(generation)) shared->SetMessage(e.what());
    } catch (const core::common::InvalidOperationError& e) {
        if (shared->Current(generation)) shared->SetMessage(e.what());
    }
}

// A resubscription nobody awaits: its failures are not shown.
asio::awaitable<void> ResubscribeQuietly(SharedPtr shared, LinkPtr link, int generation,
                                         OptionChainService::Timings timings) {
    try {
        co_await SubscribeChainAsync(std::move(shared), std::move(link), generation, timings);
    } catch (const std::exception&) {
    }
}

// Moves the reference to a pool thread, so that if it is the last one, closing the link does not
// hold up the caller. The lambda is mutable because it resets its own capture.
void DisposeOnPool(LinkPtr link) {
    asio::post(core::common::WorkerPool::Shared(), [link = std::move(link)]() mutable { link.reset(); });
}

}  // namespace

OptionChainService::OptionChainService(connections::IbkrConnection& connection)
    : OptionChainService(connection, Timings{}) {}

OptionChainService::OptionChainService(connections::IbkrConnection& connection, Timings timings)
    : connection_(connection), timings_(timings), shared_(std::make_shared<Shared>()) {
    timer_.setInterval(static_cast<int>(timings_.Publish.count()));
    // The timer passes false, so a tick with nothing new costs one flag exchange and raises no
    // event.
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Publish(false); });
    // One evaluation waiting at most, however many changes the connection raises.
    connectionChanged_ = connection_.Changed.connect(CoalescedRefresh(this, [this] { Evaluate(); }).Requester());
}

// The connection is detached first so that it can request no further evaluation. Stop still
// publishes once, so Changed is raised a last time during destruction.
OptionChainService::~OptionChainService() {
    connectionChanged_.disconnect();
    Stop("");
    orderLink_.reset();  // its destructor disconnects its client
}

// Brings the link in line with what is wanted, and may be called any number of times: a running
// link is left alone, an unwanted one is stopped, a missing one is started. While idle it just
// publishes the idle text.
void OptionChainService::Evaluate() {
    const bool run = active_ && connection_.State() == ibkr::TwsConnectionState::Connected;
    if (!run) {
        if (link_) {
            // Losing the connection while active leaves the idle text; deactivating the service
            // leaves no message.
            Stop(active_ ? IdleText : std::string_view());
            return;
        }
        shared_->SetMessage(std::string(IdleText));
        Publish(true);
        return;
    }
    if (link_) return;
    // The new generation belongs to this link, so leftovers of an earlier one no longer count as
    // current.
    Start(++shared_->generation);
}

void OptionChainService::Start(int generation) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->subscriptionWarning.clear();
    }
    ibkr::TwsConnectionSettings settings = connection_.Settings();
    // The gateway tells its clients apart by id and refuses one already in use, hence the offset
    // from the main connection's id.
    settings.ClientId += connections::IbkrConnection::OptionChainOffset;
    auto link = std::make_shared<TwsGateway>(std::move(settings), std::nullopt, true);
    // The handlers hold the shared block weakly: an event arriving after the service has gone
    // finds nothing to lock and is dropped.
    const std::weak_ptr<Shared> weak = shared_;
    linkEvents_.clear();
    // The link's events touch only the shared block, never the service itself, so they need no hop
    // to the UI thread.
    linkEvents_.emplace_back(link->PriceReceived.connect([weak](std::int32_t id, std::int32_t field, double price) {
        if (auto s = weak.lock()) s->WithQuote(id, [&](ChainQuote& q) { q.OnPrice(field, price); });
    }));
    linkEvents_.emplace_back(link->SizeReceived.connect([weak](std::int32_t id, std::int32_t field, double size) {
        if (auto s = weak.lock()) s->WithQuote(id, [&](ChainQuote& q) { q.OnSize(field, size); });
    }));
    linkEvents_.emplace_back(link->OptionComputationReceived.connect([weak](const ibkr::TwsOptionComputation& o) {
        if (auto s = weak.lock())
            s->WithQuote(o.TickerId, [&](ChainQuote& q) { q.OnComputation(o.Field, o.ImpliedVol, o.Delta); });
    }));
    linkEvents_.emplace_back(link->MessageReceived.connect([weak](const ibkr::TwsMessage& m) {
        if (m.Code != 354) return;
        if (auto s = weak.lock()) {
            {
                std::lock_guard lock(s->mutex);
                s->subscriptionWarning = std::string(SubscriptionText);
            }
            // Set by hand, as the warning is stored directly and not through SetMessage.
            s->dirty = true;
        }
    }));
    // Assigned before the coroutine starts, because its completion compares link_ with its own
    // link to see whether it is still the one in use.
    link_ = link;
    shared_->SetMessage(std::string(ConnectingText));
    timer_.start();
    // Merely carried through the pool thread; it is tested on the UI thread, where the service
    // lives.
    const QPointer<OptionChainService> self(this);
    const Timings timings = timings_;
    asio::co_spawn(core::common::WorkerPool::Shared(), OpenAsync(link, timings),
                   [self, link, generation](std::exception_ptr failure) {
                       std::string text;
                       if (failure) {
                           try {
                               std::rethrow_exception(failure);
                           } catch (const core::common::TimeoutError& e) {
                               text = e.what();
                           } catch (const core::common::InvalidOperationError& e) {
                               text = e.what();
                           } catch (const std::exception& e) {
                               text = e.what();
                           }
                       }
                       // Queued to the application object, not to the service, which may already
                       // be destroyed when the pool finishes. The checks inside then decide
                       // whether the result still matters.
                       QMetaObject::invokeMethod(
                           QCoreApplication::instance(), [self, link, generation, failure, text] {
                               if (!self || !self->shared_->Current(generation) || self->link_ != link) return;
                               if (failure) {
                                   self->Stop(std::string(StoppedPrefix) + text);
                                   return;
                               }
                               const std::optional<Instrument> underlying = self->Underlying();
                               // The link stays open without an underlying; a later SetUnderlying
                               // starts the load on it.
                               if (!underlying) {
                                   self->shared_->SetMessage(std::string(ChooseText));
                                   return;
                               }
                               self->StartLoad(*underlying);
                           },
                           Qt::QueuedConnection);
                   });
}

// Ends the current link and empties the chain. The generation goes up first, so waiting coroutines
// give up; then the events are detached and the link is released on the pool. The chosen
// underlying is kept, so the next start loads it again.
void OptionChainService::Stop(std::string_view message) {
    ++shared_->generation;
    timer_.stop();
    linkEvents_.clear();
    if (LinkPtr link = std::move(link_)) DisposeOnPool(std::move(link));
    link_.reset();
    {
        std::lock_guard lock(shared_->mutex);
        shared_->quotesById.clear();
        shared_->strikeQuotes.clear();
        shared_->families.clear();
        shared_->expiries.clear();
        shared_->family.reset();
        shared_->expiry.reset();
        shared_->shownStrikes.clear();
    }
    // Published by force, as the timer that would pick up the change has just been stopped.
    shared_->SetMessage(std::string(message));
    Publish(true);
}

void OptionChainService::Publish(bool force) {
    // Cleared before the data is copied: a change arriving during the copy raises the flag again
    // and is caught by the next tick, whereas clearing it afterwards would lose that change.
    const bool dirty = shared_->dirty.exchange(false);
    if (!dirty && !force) return;
    {
        std::lock_guard lock(shared_->mutex);
        OptionChainState state;
        state.Underlying = shared_->underlying;
        state.Families = shared_->families;
        state.Family = shared_->family;
        state.Expiries = shared_->expiries;
        state.Expiry = shared_->expiry;
        state.UnderlyingPrice = shared_->underlyingQuote->Reference();
        // Rows keep the order of the shown strikes. A side without a quote stays empty, and the
        // grid then draws the missing mark in its six cells.
        for (const double strike : shared_->shownStrikes) {
            ChainRow row;
            row.Strike = strike;
            if (const auto c = shared_->strikeQuotes.find({strike, true}); c != shared_->strikeQuotes.end())
                row.Call = c->second->View();
            if (const auto p = shared_->strikeQuotes.find({strike, false}); p != shared_->strikeQuotes.end())
                row.Put = p->second->View();
            state.Rows.push_back(std::move(row));
        }
        // Progress and error texts take precedence; the warning appears once they are gone.
        state.Message = shared_->message.empty() ? shared_->subscriptionWarning : shared_->message;
        if (state.UnderlyingPrice) state.AtTheMoney = ChainStrikes::AtTheMoney(shared_->shownStrikes, *state.UnderlyingPrice);
        state_ = std::move(state);
    }
    // Raised after the lock is released, so a handler may call Underlying() or choose another
    // expiry without deadlocking.
    Changed();
}

std::optional<Instrument> OptionChainService::Underlying() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->underlying;
}

// The choice is stored even without a link; the load then begins once a link has opened.
void OptionChainService::SetUnderlying(Instrument instrument) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->underlying = instrument;
    }
    if (link_) StartLoad(std::move(instrument));
}

// The load carries the present generation without advancing it, so a later Stop or restart makes
// it outdated.
void OptionChainService::StartLoad(Instrument instrument) {
    asio::co_spawn(core::common::WorkerPool::Shared(),
                   LoadUnderlyingAsync(shared_, link_, std::move(instrument), shared_->generation.load(), timings_),
                   asio::detached);
}

void OptionChainService::StartSubscribe() {
    asio::co_spawn(core::common::WorkerPool::Shared(),
                   ResubscribeQuietly(shared_, link_, shared_->generation.load(), timings_), asio::detached);
}

// Ignored without a link, because expiries exist only while one is loaded. The choice is stored
// before the coroutine starts, since that reads it from the shared block.
void OptionChainService::ChooseExpiry(const ChainExpiry& expiry) {
    if (!link_) return;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->expiry = expiry;
    }
    StartSubscribe();
}

// An unchanged count returns early and spares cancelling and requesting every line again. Without
// a link the new count is kept for the next subscription.
void OptionChainService::ChooseStrikesEachSide(int count) {
    if (count == strikesEachSide_) return;
    SetStrikesEachSide(count);
    if (link_) StartSubscribe();
}

// Subscribing anew is enough, as it reads the current price and picks the strikes around it.
void OptionChainService::Recenter() {
    if (link_) StartSubscribe();
}

// Clamped between the first and last entry of StrikeChoices, which therefore must be in ascending
// order. The shared copy is the one the coroutines read.
void OptionChainService::SetStrikesEachSide(int count) noexcept {
    strikesEachSide_ = std::clamp(count, StrikeChoices[0], StrikeChoices[std::size(StrikeChoices) - 1]);
    shared_->strikesEachSide = strikesEachSide_;
}

int OptionChainService::Generation() const noexcept { return shared_->generation.load(); }

// Returns the link for orders, creating it on demand. Without a known account it hands back the
// link it already has, which may be null, so callers must check.
std::shared_ptr<ibkr::TwsOptionOrders> OptionChainService::OrderConnection() {
    const std::string account = connection_.Account();
    if (account.empty()) return orderLink_;
    ibkr::TwsConnectionSettings settings = connection_.Settings();
    // An offset of its own, so the order link can be open beside the main connection and the
    // chain's data link.
    settings.ClientId += connections::IbkrConnection::OptionOrdersOffset;
    settings.Account = account;
    if (orderLink_) {
        const ibkr::TwsConnectionSettings& current = orderLink_->Settings();
        // orders never go to a previous gateway or account: a change replaces the link
        if (current.Host == settings.Host && current.Port == settings.Port && current.ClientId == settings.ClientId &&
            current.Account == settings.Account)
            return orderLink_;
    }
    // A caller still holding the earlier link keeps that object alive; the service just stops
    // handing it out.
    orderLink_ = std::make_shared<ibkr::TwsOptionOrders>(std::move(settings), timings_.Orders);
    return orderLink_;
}

// Lists the upcoming expiries of the families on the instrument's exchange, in the order of the
// chooser. The candidates point into the caller's list, while each entry gets its own copy of the
// family and so outlives it.
std::vector<ChainExpiry> OptionChainService::ExpiriesOf(const Instrument& instrument,
                                                        const std::vector<OptionFamily>& families,
                                                        std::chrono::year_month_day today) {
    const std::string exchange = instrument.IsStock() ? "SMART" : instrument.Exchange;
    const auto sameText = [](std::string_view a, std::string_view b) {
        return core::common::Text::ToLowerAscii(a) == core::common::Text::ToLowerAscii(b);
    };
    std::vector<const OptionFamily*> candidates;
    for (const OptionFamily& f : families)
        if (sameText(f.Exchange, exchange)) candidates.push_back(&f);
    // When no family names the expected exchange, all of them are offered, so the chooser is not
    // left empty just because of that.
    if (candidates.empty())
        for (const OptionFamily& f : families) candidates.push_back(&f);
    std::vector<ChainExpiry> expiries;
    // With a single candidate the trading class would add nothing to the label, so it is shown
    // from two upwards.
    for (const OptionFamily* f : candidates)
        for (core::options::ExpiryChoice& choice : core::options::OptionExpiries::Upcoming(*f->Expirations, today))
            expiries.push_back({std::move(choice), *f, candidates.size() > 1});
    // By date, then the class named like the underlying, then alphabetically: for ES, class ES
    // comes before E1A on the same day although E1A sorts first. The front entry matters most, as
    // a fresh load chooses it.
    std::stable_sort(expiries.begin(), expiries.end(), [&](const ChainExpiry& a, const ChainExpiry& b) {
        if (a.Choice.Date != b.Choice.Date) return a.Choice.Date < b.Choice.Date;
        const bool ownA = sameText(a.Family.TradingClass, instrument.Symbol);
        const bool ownB = sameText(b.Family.TradingClass, instrument.Symbol);
        if (ownA != ownB) return ownA;
        return a.Family.TradingClass < b.Family.TradingClass;
    });
    return expiries;
}

}  // namespace vc::app::chains
