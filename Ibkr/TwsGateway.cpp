/*
 * Keeps one connection to the TWS gateway: callers' requests go out through a TwsClient, and a
 * reader thread turns the answers into events, router work and finished pages of historical
 * trades. The work sits in a shared Link object, which reader threads and suspended coroutines
 * keep alive after the public object has gone. Connect starts the reader, but requests made
 * through Client() throw until NextValidId marks the state Connected. Separate mutexes guard the
 * state, client, pages, accounts, silence and restorations, and events are raised with none of
 * them held. Shutdown silences the link before it closes the socket and waits for the readers.
 */
#include "Ibkr/TwsGateway.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "Core/Brokers/Ib/IbOrderRouter.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/NumberParse.h"
#include "Core/Common/Numeric.h"
#include "Core/Common/RepeatedLogLines.h"
#include "Core/Common/Text.h"
#include "Core/Common/ThreadName.h"
#include "Core/Common/WorkerPool.h"
#include "Ibkr/DefaultTwsHandler.h"
#include "Ibkr/TwsClient.h"
#include "Ibkr/TwsOrders.h"
#include "Ibkr/TwsPacingException.h"
#include "Ibkr/TwsProtocol.h"
#include "Ibkr/TwsReadFailures.h"
#include "Ibkr/TwsTime.h"

namespace vc::ibkr {

namespace asio = boost::asio;
using core::common::AppLog;
using core::common::InvalidOperationError;

namespace {

using PageHandler = asio::any_completion_handler<void(std::exception_ptr, std::vector<TwsTrade>)>;

// Used in both directions: Connect raises it with the exception's text when connecting throws, and
// Error treats it as the end of the connection when the client reports it.
constexpr std::int32_t GatewayConnectFailCode = 502;
// This code alone does not mean a pacing refusal. Error also looks for the word "pacing" in the
// message before it fails a page with TwsPacingException; with other text the page simply ends
// empty.
constexpr std::int32_t PacingCode = 162;
constexpr std::int32_t BrokerLinkLostCode = 1100;
// The position in the array matters: Error passes dataLost as true for the first code, 1101, and
// false for 1102, so swapping them would reverse what listeners are told.
constexpr std::int32_t BrokerLinkRestoredCodes[] = {1101, 1102};  // data lost, data maintained

bool IsBrokerLinkNotice(std::int32_t code) {
    return code == BrokerLinkLostCode || code == BrokerLinkRestoredCodes[0] || code == BrokerLinkRestoredCodes[1];
}

// One open historical-tick request: the request (sent again under a new id when it went out while
// the gateway was silent), the trades gathered so far and, once the awaiting coroutine suspends,
// its completion handler.
struct PendingPage {
    // Under the link's lock of its pages.
    std::int32_t id = 0;
    // The contract and start text are set before the page enters the map and stay unchanged, so
    // SendPage can read them without a lock, even when the page is sent a second time.
    TwsContract contract;
    std::string start;
    std::chrono::steady_clock::time_point sentAt;
    // Set by the first part that arrives, even an empty one. ResendLostPages leaves such a page
    // alone, since asking again would add the same trades twice.
    bool answered = false;  // a part came

    // Guards the fields below. They are reached from the reader thread, from the thread that
    // requests a stop and from the awaiting coroutine, while the fields above belong to the link's
    // pagesMutex_. The code does not hold both locks at once.
    std::mutex mutex;
    std::vector<TwsTrade> trades;
    bool finished = false;
    std::exception_ptr error;
    std::optional<PageHandler> handler;
    asio::any_io_executor executor;  // where the handler resumes
};

// Posts the completion instead of calling it, so the coroutine resumes on its own executor, not
// inside the reader thread or a stop callback, and the caller's stack unwinds before the awaiting
// code runs.
void Deliver(const asio::any_io_executor& executor, PageHandler handler, std::exception_ptr error,
             std::vector<TwsTrade> trades) {
    asio::post(executor,
               [h = std::move(handler), error, t = std::move(trades)]() mutable { std::move(h)(error, std::move(t)); });
}

// Ends the page once: with its trades, or with an error.
void Finish(const std::shared_ptr<PendingPage>& page, std::exception_ptr error, std::vector<TwsTrade> trades) {
    // An answer, an error, a cancellation and a disconnect can race to end the same page. The
    // first to take this lock sets finished and decides the result; the later ones return without
    // touching it.
    std::unique_lock lock(page->mutex);
    if (page->finished) return;
    page->finished = true;
    page->error = error;
    page->trades = std::move(trades);
    // With no handler yet, the coroutine has not suspended. The result stays stored in the page
    // and AwaitPage delivers it when it gets there.
    if (!page->handler) return;
    PageHandler handler = std::move(*page->handler);
    page->handler.reset();
    const asio::any_io_executor executor = page->executor;
    std::vector<TwsTrade> result = std::move(page->trades);
    // The handler and trades have been moved into locals by now, so the post happens without the
    // page's lock and the page no longer holds the handler.
    lock.unlock();
    Deliver(executor, std::move(handler), error, std::move(result));
}

// Bridges a page to an asio completion token. Under the page's lock it either stores the handler
// for Finish to call later, or finds the page already finished and posts the stored result.
// Because both sides use the same lock, a result that arrives between sending and suspending is
// not missed.
template <class Token>
auto AwaitPage(std::shared_ptr<PendingPage> page, Token&& token) {
    return asio::async_initiate<Token, void(std::exception_ptr, std::vector<TwsTrade>)>(
        [page](auto handler) {
            const asio::any_io_executor executor = asio::get_associated_executor(handler);
            std::unique_lock lock(page->mutex);
            if (!page->finished) {
                page->executor = executor;
                page->handler.emplace(std::move(handler));
                return;
            }
            std::vector<TwsTrade> result = std::move(page->trades);
            const std::exception_ptr error = page->error;
            lock.unlock();
            Deliver(executor, PageHandler(std::move(handler)), error, std::move(result));
        },
        token);
}

// The managed-accounts text as a list: pieces trimmed, empty ones dropped, each account once
// (letter case ignored), in first-seen order.
std::vector<std::string> SplitAccounts(std::string_view text) {
    // For example "DU1, du1,,DU2" gives DU1 and DU2: the second piece equals the first without
    // regard to case and the third is empty. Text without a comma is one piece, because substr
    // with npos takes the whole of it.
    std::vector<std::string> accounts;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = core::common::Text::Trim(text.substr(0, comma));
        if (!piece.empty() && std::none_of(accounts.begin(), accounts.end(), [&](const std::string& a) {
                return core::common::Text::EqualsIgnoreCase(a, piece);
            }))
            accounts.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return accounts;
}

// The separator goes in only once the output has text, so {"A", "B"} with ", " gives "A, B" and an
// empty list gives an empty string.
std::string Joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

bool ContainsIgnoreCase(std::string_view text, std::string_view word) {
    return core::common::Text::ToLowerAscii(text).find(core::common::Text::ToLowerAscii(word)) != std::string::npos;
}

// "yyyyMMdd-HH:mm:ss" in UTC of the whole second at or below t.
std::string StartText(double t) {
    using namespace std::chrono;
    // Rejects NaN, infinity and values too large for the date arithmetic that follows. The upper
    // bound falls near the year 9892, so later dates still print their year in four digits.
    if (!std::isfinite(t) || std::fabs(t) > 2.5e11)
        throw core::common::ArgumentOutOfRangeError("La hora de inicio de la página de operaciones no es válida");
    // Floor, not truncation, keeps times before 1970 right: 1.9 becomes second 1,
    // 19700101-00:00:01, and -0.5 becomes second -1, 19691231-23:59:59. Truncating would turn -0.5
    // into second 0, which is after the time asked for.
    const sys_seconds at{seconds(static_cast<std::int64_t>(std::floor(t)))};
    const sys_days day = floor<days>(at);
    const year_month_day ymd(day);
    const hh_mm_ss<seconds> clock(at - day);
    return fmt::format("{:04}{:02}{:02}-{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count());
}

}  // namespace

// The part of the gateway that may outlive it. It must be owned by a shared_ptr, because the
// reader thread captures shared_from_this and the restoration timer a weak pointer. The callbacks
// overridden here run on the reader thread, while the request methods may come from other threads,
// which is why the shared fields are atomic or have a mutex.
class TwsGateway::Link final : public DefaultTwsHandler, public std::enable_shared_from_this<Link> {
public:
    using Clock = std::chrono::steady_clock;

    Link(TwsConnectionSettings settings, core::common::TimeZone zone, bool readOnly)
        : settings_(std::move(settings)), zone_(std::move(zone)), readOnly_(readOnly) {}

    struct Reader {
        std::thread thread;
        // Set by the thread as its last step, so JoinFinishedReaders can pick out the threads
        // whose join will not keep it waiting on a live connection.
        std::shared_ptr<std::atomic<bool>> done;
    };

    TwsGateway::Events events;
    const TwsConnectionSettings settings_;
    const core::common::TimeZone zone_;
    const bool readOnly_;

    TwsConnectionState State() const {
        std::lock_guard lock(stateMutex_);
        return state_;
    }

    // Changes the state and tells listeners once per change; setting the present state again does
    // nothing, so a Disconnect followed by ConnectionClosed raises one event. The event is raised
    // after the lock is released, since a listener that calls State() would otherwise lock the
    // same mutex twice.
    void SetState(TwsConnectionState state) {
        {
            std::lock_guard lock(stateMutex_);
            if (state_ == state) return;
            state_ = state;
        }
        if (!silenced_) events.StateChanged(state);
        // Runs even when silenced: coroutines waiting for a page must still be resumed while the
        // owner is being destroyed.
        if (state == TwsConnectionState::Disconnected) FailPendingPages();
    }

    void Raise(const TwsMessage& message) {
        if (!silenced_) events.MessageReceived(message);
    }

    void Connect() {
        {
            // The check and the change to Connecting share one lock, so of two simultaneous calls
            // just one goes on. SetState could not do this, as it does not tell its caller whether
            // it made the change.
            std::lock_guard lock(stateMutex_);
            if (state_ != TwsConnectionState::Disconnected) return;
            state_ = TwsConnectionState::Connecting;
        }
        if (!silenced_) events.StateChanged(TwsConnectionState::Connecting);
        if (!IsLoopbackHost(settings_.Host))
            AppLog::Warning(
                fmt::format("Gateway: {} no es una dirección de este equipo; el API de TWS viaja por la "
                            "red sin cifrar ni autenticar",
                            settings_.Host));
        // Reader threads of earlier connections that have ended are joined here, so reconnecting
        // many times does not pile up finished threads.
        JoinFinishedReaders();
        {
            // An answer the last connection cut short is no part of the next.
            std::lock_guard lock(executionsMutex_);
            executions_.clear();
        }
        try {
            auto client = std::make_shared<TwsClient>(*this);
            {
                // The client is published before it connects, so a Disconnect from another thread
                // during the attempt finds it.
                std::lock_guard lock(clientMutex_);
                client_ = client;
            }
            // A true result does not yet make the state Connected. That waits for NextValidId,
            // which the reader thread started below will deliver, and until then Client() refuses
            // requests.
            if (!client->Connect(settings_.Host, settings_.Port, settings_.ClientId)) {
                SetState(TwsConnectionState::Disconnected);
                return;
            }
            auto done = std::make_shared<std::atomic<bool>>(false);
            // The thread holds both the link and its own client, so neither is destroyed under the
            // read loop, even if client_ is replaced by a later Connect or the gateway object
            // goes.
            std::thread thread([self = shared_from_this(), client, done] {
                self->ReadLoop(*client);
                *done = true;
            });
            std::lock_guard lock(readersMutex_);
            readers_.push_back({std::move(thread), std::move(done)});
        } catch (const std::exception& e) {
            Raise({-1, GatewayConnectFailCode, e.what()});
            SetState(TwsConnectionState::Disconnected);
        }
    }

    // Takes a copy of the client and closes it without clientMutex_ held, so other threads can
    // still read the pointer meanwhile. With no client it does no more than set the state.
    void Disconnect() {
        std::shared_ptr<TwsClient> client;
        {
            std::lock_guard lock(clientMutex_);
            client = client_;
        }
        if (client) client->Disconnect();
        SetState(TwsConnectionState::Disconnected);
    }

    // The owner goes: no more events, the socket closed, the reader threads waited for (a reader
    // that is itself destroying the owner is left to end on its own; it holds this link).
    void Shutdown() {
        // Comes first so that the state change made by Disconnect below is no longer raised to
        // listeners, and so that BrokerLinkBack sees it and arms no new timer.
        silenced_ = true;
        CancelRestoration();
        Disconnect();
        std::vector<Reader> readers;
        {
            std::lock_guard lock(readersMutex_);
            // The list is emptied under the lock and joined outside it, so a slow thread does not
            // hold readersMutex_.
            readers.swap(readers_);
        }
        for (Reader& r : readers) {
            // A thread cannot join itself. When a listener running on the reader thread destroys
            // the gateway, that thread is detached and ends later, with the link kept alive by its
            // own shared pointer.
            if (r.thread.get_id() == std::this_thread::get_id())
                r.thread.detach();
            else if (r.thread.joinable())
                r.thread.join();
        }
    }

    // The gate for callers' requests: it throws InvalidOperationError unless a client exists, its
    // socket is connected and the state is Connected. The returned shared pointer keeps the client
    // alive through the call even if a reconnect replaces client_. TrySend reads client_ directly
    // and does not pass through this check.
    std::shared_ptr<TwsClient> Client() const {
        std::shared_ptr<TwsClient> client;
        {
            std::lock_guard lock(clientMutex_);
            client = client_;
        }
        if (!client || !client->IsConnected() || State() != TwsConnectionState::Connected)
            throw InvalidOperationError(std::string(TwsClient::NotConnectedText));
        return client;
    }

    // The first id is FirstRequestIdBase plus one. The counter is atomic and is not reset on
    // reconnect, so page ids and ids handed to outside callers do not repeat across connections.
    std::int32_t NextRequestId() noexcept { return ++requestIds_; }

    // Asks for one page of trades from the given start and suspends until it is finished. The
    // answer may come from HistoricalTicksLast, Error, FailPendingPages or the stop token;
    // whichever is first goes through Finish. The page's map entry is removed on each way out,
    // whether a result or an exception.
    asio::awaitable<std::vector<TwsTrade>> HistoricalTrades(TwsContract contract, double start,
                                                            std::stop_token cancellation) {
        const std::int32_t id = NextRequestId();
        auto page = std::make_shared<PendingPage>();
        page->id = id;
        page->contract = contract;
        page->start = StartText(start);
        {
            // The page must be in the map before the request is sent, because the reader thread
            // can receive the answer before SendPage returns, and an answer with an unknown id is
            // dropped.
            std::lock_guard lock(pagesMutex_);
            page->sentAt = Clock::now();
            pages_[id] = page;
        }
        // A token that is already stopped runs this callback right here. The page is then finished
        // before the await, and AwaitPage delivers the cancellation error.
        std::stop_callback onStop(cancellation, [page] {
            Finish(page, std::make_exception_ptr(core::common::OperationCanceledError()), {});
        });
        std::exception_ptr failure;
        try {
            SendPage(id, *page);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            RemovePage(page);
            std::rethrow_exception(failure);
        }
        try {
            std::vector<TwsTrade> trades = co_await AwaitPage(page, asio::use_awaitable);
            RemovePage(page);
            co_return trades;
        } catch (...) {
            failure = std::current_exception();
        }
        RemovePage(page);
        std::rethrow_exception(failure);
    }

    // The id is passed separately and not read from page.id, which ResendLostPages may change
    // under pagesMutex_. Throws when Client() does, which both callers turn into a failed page.
    void SendPage(std::int32_t id, const PendingPage& page) {
        Client()->ReqHistoricalTicks(id, page.contract, page.start, "", 1000, "TRADES", 0, false);
    }

    // The pages asked for between the gateway's last answer before a silence and its first after
    // it, without a part since, asked again under new ids.
    void ResendLostPages(Clock::time_point since, Clock::time_point answered) {
        std::vector<std::pair<std::int32_t, std::shared_ptr<PendingPage>>> lost;
        {
            std::lock_guard lock(pagesMutex_);
            for (auto it = pages_.begin(); it != pages_.end();) {
                const std::shared_ptr<PendingPage>& page = it->second;
                // A page is lost if it was sent in the half-open span from since to answered and
                // got no part. With a silence from 10:00:00 to 10:00:20, a page sent at 10:00:05
                // is asked again, while those sent at 09:59:59 or 10:00:20 are kept as they are.
                if (page->answered || page->sentAt < since || page->sentAt >= answered) {
                    ++it;
                    continue;
                }
                const std::int32_t id = NextRequestId();
                // The new id replaces the old one, so a late answer to the old request finds no
                // page and is ignored instead of being mixed with the new answer. RemovePage still
                // finds the page, as it reads the id from it.
                page->id = id;
                page->sentAt = Clock::now();
                lost.emplace_back(id, page);
                it = pages_.erase(it);
            }
            // Put back after the walk, so the loop above does not meet the same pages again under
            // their new, higher ids.
            for (const auto& [id, page] : lost) pages_[id] = page;
        }
        // Sent without pagesMutex_ held. RemovePage in the handler below locks that mutex itself
        // and would deadlock otherwise. A page that cannot be sent fails by itself, and the
        // remaining ones still go out.
        for (const auto& [id, page] : lost) {
            try {
                SendPage(id, *page);
            } catch (...) {
                RemovePage(page);
                Finish(page, std::current_exception(), {});
            }
        }
    }

    void MeasureLatency() {
        const auto client = Client();
        // Stored before the request goes out, so that a very quick answer on the reader thread
        // already finds it in CurrentTimeInMillis.
        latencyStamp_ = std::chrono::steady_clock::now().time_since_epoch().count();
        client->ReqCurrentTimeInMillis();
    }

    // Zero until the first NextValidId. After that NextOrderId moves it forward, so it is the id
    // that would be handed out next and not necessarily the number the gateway sent.
    std::int32_t AnnouncedNextOrderId() const noexcept { return nextOrderId_; }

    std::optional<int> IncompatibleServerVersion() const {
        std::lock_guard lock(clientMutex_);
        const int version = client_ ? client_->RefusedServerVersion() : 0;
        return version != 0 ? std::optional<int>(version) : std::nullopt;
    }

    std::chrono::steady_clock::time_point LastReceived() const {
        std::lock_guard lock(clientMutex_);
        return client_ ? client_->LastReceived() : std::chrono::steady_clock::time_point{};
    }

    // Records a silence found by the caller. The mark is the time of the last bytes received so
    // far, so only bytes newer than the mark end it. While one silence is open, further calls
    // change nothing and the first lostSince stands.
    void NoteSilence(Clock::time_point lostSince) {
        const Clock::time_point mark = LastReceived();
        std::lock_guard lock(silenceMutex_);
        if (silence_) return;
        silence_ = Silence{lostSince, mark};
        silenceNoted_ = true;
    }

    void ReadLoop(TwsClient& client) {
        core::common::SetCurrentThreadName("TWS reader");
        // An exception from one message is logged and raised, but does not end the loop; reading
        // goes on until the client is no longer connected. A failed message still counts as a sign
        // of life, so the silence check below runs after it too.
        while (client.IsConnected()) {
            try {
                client.ProcessMessages();
            } catch (const std::exception& e) {
                if (silenced_) continue;
                TwsReadFailures::Log(client.FailedMessageId(), std::current_exception());
                Raise({-1, 0, fmt::format("Error leyendo del Gateway: {}", e.what())});
            }
            RaiseIfAnsweringAgain(client);
        }
    }

    // After a told silence, the first bytes received end it.
    void RaiseIfAnsweringAgain(const TwsClient& client) {
        // The atomic flag spares the reader a lock after each message in the usual case of no
        // silence. The optional is checked again under the lock, which is what decides.
        if (!silenceNoted_) return;
        const Clock::time_point received = client.LastReceived();
        Silence silence;
        {
            std::lock_guard lock(silenceMutex_);
            if (!silence_ || received <= silence_->Mark) return;
            silence = *silence_;
            silence_.reset();
            silenceNoted_ = false;
        }
        // The lost pages go out again before listeners hear of the recovery. Both calls are made
        // after silenceMutex_ is released, so a listener may call NoteSilence.
        ResendLostPages(silence.LostSince, received);
        if (!silenced_) events.AnsweringAgain(silence.LostSince, received);
    }

    // ---- callbacks (reader thread) ----

    void Error(std::int32_t id, std::int64_t, std::int32_t code, std::string_view message, std::string_view) override {
        const std::string line = fmt::format("Gateway id {} codigo {}: {}", id, code, message);
        // A flapping link repeats its notices without end: they fold like other repeated lines.
        if (IsBrokerLinkNotice(code))
            core::common::RepeatedLogLines::Write(core::common::LogLevel::Warning, line);
        else
            AppLog::Warning(line);
        // Taking the page out of the map means later messages with this id no longer reach it. A
        // pacing refusal becomes an exception the awaiting code can recognise; another error ends
        // the page with an empty list and no exception.
        if (const auto page = TakePage(id)) {
            if (code == PacingCode && ContainsIgnoreCase(message, "pacing"))
                Finish(page, std::make_exception_ptr(TwsPacingException(std::string(message))), {});
            else
                Finish(page, nullptr, {});
        }
        if (id == ExecutionsRequestId) {
            // The resync failed: what it gathered is dropped, and the routers hear it.
            {
                std::lock_guard lock(executionsMutex_);
                executions_.clear();
            }
            ToRouters([](core::brokers::IbOrderRouter& r) { r.ExecutionSyncFailed(); });
        } else if (id > 0) {
            // Positive ids may belong to data requests as well as orders, and both are passed on,
            // so a router has to check whether the id is one of its own. Ids of zero or below go
            // to listeners through Raise but not to the routers.
            ToRouters([id, code, text = std::string(message)](core::brokers::IbOrderRouter& r) {
                r.OnOrderError(id, code, text);
            });
        }
        if (code == GatewayConnectFailCode) {
            SetState(TwsConnectionState::Disconnected);
        } else if (code == BrokerLinkLostCode) {
            BrokerLinkLost();
        } else if (std::find(std::begin(BrokerLinkRestoredCodes), std::end(BrokerLinkRestoredCodes), code) !=
                   std::end(BrokerLinkRestoredCodes)) {
            BrokerLinkBack(code == BrokerLinkRestoredCodes[0]);
        }
        // Raised last, so a listener that reads the state or LinkToBrokerUp while handling the
        // message sees the values this message has already changed.
        Raise({id, code, std::string(message)});
    }

    // ---- the gateway's link to the broker ----

    void BrokerLinkLost() {
        std::lock_guard lock(restoreMutex_);
        linkToBrokerUp_ = false;
        // The timer of an earlier restoration may still fire, but its number no longer matches. If
        // the link comes back as number 1 and is lost again, the counter is 2 and
        // BrokerLinkLasted(1) returns at once.
        ++restorations_;  // a restoration still settling does not last
    }

    // Up again: what it asks again waits until the link has stayed up for BrokerLinkSettle.
    void BrokerLinkBack(bool dataLost) {
        std::lock_guard lock(restoreMutex_);
        linkToBrokerUp_ = true;
        // The loss is remembered across a flapping link: 1101, then 1100, then 1102 still reports
        // dataLost as true, because no restoration lasted long enough to act on the first notice.
        restoreDataLost_ = restoreDataLost_ || dataLost;
        const std::uint64_t restoration = ++restorations_;
        // Checked under restoreMutex_. Shutdown sets the flag before CancelRestoration takes the
        // same mutex, so a timer is either armed earlier and cancelled there, or not armed at all.
        if (silenced_) return;
        if (!restoreTimer_)
            restoreTimer_ = std::make_unique<asio::steady_timer>(core::common::WorkerPool::Shared().get_executor());
        // Setting a new expiry cancels the wait already pending, whose handler then gets an error
        // code and returns. Repeated notices therefore restart the settling time instead of adding
        // timers.
        restoreTimer_->expires_after(BrokerLinkSettle);
        // The weak pointer lets the link be destroyed while the wait is pending; a strong one
        // would keep it alive until the timer fired.
        restoreTimer_->async_wait([weak = weak_from_this(), restoration](const boost::system::error_code& ec) {
            if (ec) return;
            if (const auto self = weak.lock()) self->BrokerLinkLasted(restoration);
        });
    }

    // Runs on the worker pool once the settling time is over. It goes on if its number is still
    // the latest and the link is up, then asks for positions and tells the routers, and raises the
    // event last.
    void BrokerLinkLasted(std::uint64_t restoration) {
        bool dataLost = false;
        {
            std::lock_guard lock(restoreMutex_);
            if (restoration != restorations_ || !linkToBrokerUp_) return;
            // Reads and clears the remembered loss in one step, so the next restoration starts
            // from false. It is reached only by a restoration that lasted.
            dataLost = std::exchange(restoreDataLost_, false);
        }
        if (silenced_ || State() != TwsConnectionState::Connected) return;
        AppLog::Info("Gateway: la conexion con IBKR sigue restablecida: se piden de nuevo las posiciones, las ordenes "
                     "y las ejecuciones");
        TrySend("posiciones", [](TwsClient& c) { c.ReqPositions(); });
        ToRouters([](core::brokers::IbOrderRouter& r) { r.OnBrokerLinkRestored(); });
        // Counted before the event, so a listener that reads SettledRestorations sees this
        // restoration included.
        ++settledRestorations_;
        events.BrokerLinkRestored(dataLost);
    }

    void CancelRestoration() {
        std::lock_guard lock(restoreMutex_);
        // Cancelling the timer cannot recall a handler that is already queued with success. The
        // raised counter covers that case, since the queued number no longer matches.
        ++restorations_;
        if (restoreTimer_) restoreTimer_->cancel();
    }

    void ConnectionClosed() override {
        AppLog::Info("Gateway: conexion cerrada");
        SetState(TwsConnectionState::Disconnected);
    }

    void NextValidId(std::int32_t orderId) override {
        // Stored before the state becomes Connected: NextOrderId takes its id as soon as Client()
        // lets it through, and must not find the zero of a link not yet announced.
        nextOrderId_ = orderId;
        SetState(TwsConnectionState::Connected);
        // A read-only link stops here: it becomes Connected but does not ask for positions,
        // account figures or PnL by itself.
        if (readOnly_) return;
        TrySend("posiciones", [](TwsClient& c) { c.ReqPositions(); });
        RequestAccountFigures();
    }

    // Settles which account the link uses. The saved one stays if the gateway lists it, whatever
    // its letter case; otherwise the first listed is taken. With DU9 saved and "DU1,DU2" received,
    // a warning is logged and DU1 is used. An empty list leaves the account empty.
    void ManagedAccounts(std::string_view text) override {
        std::vector<std::string> accounts = SplitAccounts(text);
        std::string chosen;
        {
            std::lock_guard lock(accountMutex_);
            accounts_ = accounts;
            if (!account_.empty() && std::any_of(accounts.begin(), accounts.end(), [&](const std::string& a) {
                    return core::common::Text::EqualsIgnoreCase(a, account_);
                }))
                return;
            if (!account_.empty())
                AppLog::Warning(fmt::format("La cuenta guardada {} no pertenece a este Gateway ({}): se usa {}. Con "
                                            "una cuenta ajena la app no veia las posiciones ni el PnL",
                                            account_, Joined(accounts, ", "), accounts.empty() ? "" : accounts.front()));
            account_ = accounts.empty() ? std::string() : accounts.front();
            chosen = account_;
        }
        // With nextOrderId_ still 0, NextValidId has not come yet and will request the figures
        // itself with the account chosen here, so asking now would ask twice.
        if (readOnly_ || chosen.empty() || nextOrderId_ == 0) return;
        // The PnL subscription uses one fixed request id, so the one for the previous account is
        // cancelled before the id is used again for the new account.
        TrySend("el PnL", [](TwsClient& c) { c.CancelPnl(PnlRequestId); });
        RequestAccountFigures();
    }

    // Sends three independent requests. Each goes through TrySend, so one that fails is logged and
    // the others are still tried. PnL needs a named account and is skipped when there is none.
    void RequestAccountFigures() {
        const std::string account = Account();
        TrySend("el resumen de la cuenta",
                [](TwsClient& c) { c.ReqAccountSummary(AccountSummaryRequestId, "All", AccountSummaryTags); });
        if (!account.empty()) TrySend("el PnL", [&](TwsClient& c) { c.ReqPnl(PnlRequestId, account, ""); });
        TrySend("los valores de la cuenta", [&](TwsClient& c) { c.ReqAccountUpdates(true, account); });
    }

    std::string Account() const {
        std::lock_guard lock(accountMutex_);
        return account_;
    }

    std::vector<std::string> Accounts() const {
        std::lock_guard lock(accountMutex_);
        return accounts_;
    }

    bool LinkToBrokerUp() const noexcept { return linkToBrokerUp_; }
    std::uint64_t SettledRestorations() const noexcept { return settledRestorations_; }

    // Values that do not parse as a number are dropped without notice, so listeners receive
    // numeric figures only.
    void AccountSummary(std::int32_t reqId, std::string_view account, std::string_view tag, std::string_view value,
                        std::string_view currency) override {
        if (reqId != AccountSummaryRequestId || silenced_) return;
        const auto number = core::common::NumberParse::Float(value);
        if (!number) return;
        events.AccountValueReceived(std::string(account), std::string(tag), *number, std::string(currency));
    }

    void UpdateAccountValue(std::string_view key, std::string_view value, std::string_view currency,
                            std::string_view account) override {
        // Other keys of the account updates are ignored. Exchange rates go out through the same
        // event as the summary values, with the key in the place of the tag.
        if (key != "ExchangeRate" || silenced_) return;
        const auto number = core::common::NumberParse::Float(value);
        if (!number) return;
        events.AccountValueReceived(std::string(account), std::string(key), *number, std::string(currency));
    }

    void Pnl(std::int32_t reqId, double daily, double unrealized, double realized) override {
        if (reqId == PnlRequestId && !silenced_) events.PnlReceived(reqId, daily, unrealized, realized);
    }

    void Position(std::string_view account, const TwsContract& contract, double quantity, double averageCost) override {
        if (silenced_) return;
        // An unset quantity is a marker and not an amount. Passing it on would show an enormous
        // position to listeners and routers, so the whole message is dropped.
        if (TwsProtocol::IsUnset(quantity)) {
            AppLog::Warning(fmt::format("IBKR envió una posición sin cantidad (conId {}): se descarta", contract.ConId));
            return;
        }
        const std::int32_t position = core::common::SaturateToInt32(quantity);
        events.PositionReceived(
            TwsPosition{std::string(account), contract.ConId, contract.Symbol, contract.LocalSymbol, position, averageCost});
        // The account text is copied into the work, because the view is valid only during this
        // callback and the sink may run the work later.
        ToRouters([a = std::string(account), conId = contract.ConId, position,
                   averageCost](core::brokers::IbOrderRouter& r) { r.OnPosition(a, conId, position, averageCost); });
    }

    // Marks the end of a position list. Listeners hear it first and the routers after, the same
    // order Position uses for each entry.
    void PositionEnd() override {
        if (silenced_) return;
        events.PositionsLoaded();
        ToRouters([](core::brokers::IbOrderRouter& r) { r.OnPositionEnd(); });
    }

    // Executions of the resync request are gathered until its end; live fills (id -1) and the
    // gathered list are the routers' to hear.
    void ExecDetails(std::int32_t reqId, const TwsContract& contract, const TwsExecution& execution) override {
        if (reqId != ExecutionsRequestId && reqId != -1) return;
        if (TwsProtocol::IsUnset(execution.Shares)) {
            AppLog::Warning(fmt::format("IBKR envió la ejecución {} sin cantidad: se descarta", execution.ExecId));
            return;
        }
        // The link's time zone goes into the conversion, done here on the reader thread while the
        // contract and execution references are still valid.
        core::brokers::IbExecution e = TwsOrders::ToExecution(contract, execution, zone_);
        if (reqId == -1) {
            ToRouters([e = std::move(e)](core::brokers::IbOrderRouter& r) { r.OnExecution(e); });
            return;
        }
        std::lock_guard lock(executionsMutex_);
        executions_.push_back(std::move(e));
    }

    void OpenOrder(std::int32_t orderId, const TwsContract& contract, const TwsOrder& order,
                   const TwsOrderState& state) override {
        // The order is converted before the work is handed over, so the lambda owns its data and
        // keeps no reference to the callback's arguments.
        ToRouters([o = TwsOrders::ToOpenOrder(orderId, contract, order, state)](core::brokers::IbOrderRouter& r) {
            r.OnOpenOrder(o);
        });
    }

    void OpenOrderEnd() override {
        ToRouters([](core::brokers::IbOrderRouter& r) { r.OnOpenOrderEnd(); });
    }

    void OrderStatus(std::int32_t orderId, std::string_view status, double filled, double, double, std::int64_t,
                     std::int32_t, double, std::int32_t, std::string_view, double) override {
        // An unset filled amount becomes nullopt, so a router can tell "not reported" from a real
        // zero.
        const std::optional<double> known = TwsProtocol::IsUnset(filled) ? std::nullopt : std::optional<double>(filled);
        ToRouters([orderId, s = std::string(status), known](core::brokers::IbOrderRouter& r) {
            r.OnOrderStatus(orderId, s, known);
        });
    }

    void SetRouterSink(std::function<void(const RouterWork&)> sink) {
        std::lock_guard lock(sinkMutex_);
        routerSink_ = std::move(sink);
    }

    void ExecDetailsEnd(std::int32_t reqId) override {
        if (reqId != ExecutionsRequestId) return;
        std::vector<core::brokers::IbExecution> gathered;
        {
            std::lock_guard lock(executionsMutex_);
            // The swap leaves the list empty for the next resync, and the replay below runs
            // without the lock. An empty answer is replayed too, which tells the routers that the
            // sync has ended.
            gathered.swap(executions_);
        }
        ToRouters([g = std::move(gathered)](core::brokers::IbOrderRouter& r) { r.ReplayExecutions(g); });
    }

    // ---- order routing (any thread) ----

    std::int32_t NextOrderId() {
        (void)Client();
        // Client() above is called just for its exception, so no id is handed out on a dead link.
        // fetch_add returns the old value: with 57 announced, the first caller gets 57 and the
        // next 58, even from different threads.
        return nextOrderId_.fetch_add(1);
    }

    // Logs the order and then sends it. SendOrder does the same without the log line, so callers
    // choose between them by whether the order should be recorded here.
    void PlaceOrder(const core::brokers::IbOrderTicket& t) {
        using core::common::FormatNumber;
        AppLog::Info(fmt::format("ORDEN enviada al Gateway: id {} conId {} {} {} {} lmt {} aux {} oca {} ref {}",
                                 t.OrderId, t.ConId, t.Action, t.TotalQuantity, t.OrderType,
                                 FormatNumber(t.LmtPrice, "R"), FormatNumber(t.AuxPrice, "R"), t.OcaGroup, t.OrderRef));
        SendOrder(t);
    }

    void SendOrder(const core::brokers::IbOrderTicket& t) {
        const auto client = Client();
        // A ticket without an exchange of its own uses the one in the settings. The client was
        // fetched first, so a link that is down throws before the order is built.
        const TwsContract contract =
            TwsOrders::ContractFor(t.ConId, t.Exchange.empty() ? std::string_view(settings_.Exchange) : t.Exchange);
        client->PlaceOrder(t.OrderId, contract, TwsOrders::ToTwsOrder(t, Account()));
    }

    void CancelOrder(std::int32_t orderId) {
        AppLog::Info(fmt::format("ORDEN cancelada en el Gateway: id {}", orderId));
        Client()->CancelOrder(orderId, TwsOrderCancel{});
    }

    // The gateway answers the requests of this id one after the other, each whole before its end:
    // an answer being read when another request goes out is kept whole.
    void RequestExecutions() { Client()->ReqExecutions(ExecutionsRequestId, TwsExecutionFilter{}); }

    // Cancelling first ends the running subscription, so the new request brings the whole list
    // again, closed by PositionEnd, and not just later changes.
    void RefreshPositions() {
        const auto client = Client();
        client->CancelPositions();
        client->ReqPositions();
    }

    void CurrentTimeInMillis(std::int64_t timeInMillis) override {
        const std::int64_t stamp = latencyStamp_;
        // A stamp of 0 means no measurement was started, and the answer is ignored, since a trip
        // counted from zero would be meaningless.
        if (stamp == 0 || silenced_) return;
        const auto roundTrip =
            std::chrono::steady_clock::now().time_since_epoch() - std::chrono::steady_clock::duration(stamp);
        const auto trip = std::chrono::duration_cast<std::chrono::nanoseconds>(roundTrip);
        events.LatencyMeasured(trip);
        // The round trip goes along with the gateway's clock so a listener can allow for the
        // delay. A request stamped at 100 ms and answered at 140 ms gives a trip of 40 ms.
        events.GatewayClockMeasured(trip, GatewayTime(std::chrono::milliseconds(timeInMillis)));
    }

    void TickPrice(std::int32_t tickerId, std::int32_t field, double price, const TwsTickAttrib&) override {
        if (!silenced_) events.PriceReceived(tickerId, field, price);
    }

    void TickSize(std::int32_t tickerId, std::int32_t field, double size) override {
        // Sizes can arrive as the unset marker and are then skipped, while a real zero is passed
        // on.
        if (!silenced_ && !TwsProtocol::IsUnset(size)) events.SizeReceived(tickerId, field, size);
    }

    void TickOptionComputation(const TwsOptionComputation& computation) override {
        if (!silenced_) events.OptionComputationReceived(computation);
    }

    void TickByTickAllLast(std::int32_t reqId, std::int32_t, std::int64_t time, double price, double size,
                           const TwsTickAttribLast&, std::string_view, std::string_view) override {
        if (!silenced_) events.TradeReceived(reqId, TwsTrade{time, price, size});
    }

    void TickByTickBidAsk(std::int32_t reqId, std::int64_t time, double bidPrice, double askPrice, double, double,
                          const TwsTickAttribBidAsk&) override {
        if (!silenced_) events.QuoteReceived(reqId, TwsQuote{time, bidPrice, askPrice});
    }

    // A bar without a volume is kept for its prices and its volume becomes 0, unlike an unset size
    // tick, which is dropped whole.
    void HistoricalData(std::int32_t reqId, const TwsBarData& bar) override {
        if (!silenced_)
            events.HistoricalBarReceived(
                reqId, TwsBar{bar.Time, bar.Open, bar.High, bar.Low, bar.Close, TwsProtocol::IsUnset(bar.Volume) ? 0 : bar.Volume});
    }

    void HistoricalDataEnd(std::int32_t reqId, std::string_view, std::string_view) override {
        if (!silenced_) events.HistoricalBarsEnded(reqId);
    }

    // Parts are gathered until the last; the page ends with all of them.
    void HistoricalTicksLast(std::int32_t reqId, const std::vector<TwsHistoricalTickLast>& ticks, bool done) override {
        std::shared_ptr<PendingPage> page;
        {
            std::lock_guard lock(pagesMutex_);
            const auto it = pages_.find(reqId);
            // Ticks whose id has no page are dropped: the page was cancelled, failed or asked
            // again under another id.
            if (it == pages_.end()) return;
            page = it->second;
            page->answered = true;
            if (done) pages_.erase(it);
        }
        std::vector<TwsTrade> trades;
        {
            std::lock_guard lock(page->mutex);
            // Appended in arrival order under the page's lock. A first part of 600 ticks and a
            // last one of 400 end as one list of 1000.
            for (const TwsHistoricalTickLast& t : ticks) page->trades.push_back({t.Time, t.Price, t.Size});
            if (!done) return;
            // A copy is needed because Finish assigns its argument back into page->trades. If a
            // cancellation has ended the page meanwhile, Finish returns and the copy is discarded.
            trades = page->trades;
        }
        Finish(page, nullptr, std::move(trades));
    }

    void ContractDetails(std::int32_t reqId, const TwsContractDetails& details) override {
        if (!silenced_) events.ContractDetailsReceived(reqId, details);
    }

    void ContractDetailsEnd(std::int32_t reqId) override {
        if (!silenced_) events.ContractDetailsEnded(reqId);
    }

    void SymbolSamples(std::int32_t reqId, const std::vector<TwsContractDescription>& descriptions) override {
        if (!silenced_) events.SymbolSamplesReceived(reqId, descriptions);
    }

    void SecurityDefinitionOptionParameter(std::int32_t reqId, std::string_view exchange, std::int32_t underlyingConId,
                                           std::string_view tradingClass, std::string_view multiplier,
                                           const std::vector<std::string>& expirations,
                                           const std::vector<double>& strikes) override {
        if (silenced_) return;
        events.OptionParametersReceived(
            reqId, TwsOptionParameters{std::string(exchange), underlyingConId, std::string(tradingClass),
                                       std::string(multiplier), expirations, strikes});
    }

    void SecurityDefinitionOptionParameterEnd(std::int32_t reqId) override {
        if (!silenced_) events.OptionParametersEnded(reqId);
    }

private:
    // Router work goes to the sink (outside the sink's lock); none while silenced or unset.
    void ToRouters(RouterWork work) {
        if (silenced_) return;
        std::function<void(const RouterWork&)> sink;
        {
            std::lock_guard lock(sinkMutex_);
            sink = routerSink_;
        }
        if (sink) sink(work);
    }

    // A request the link makes by itself: skipped while no client exists; a failure to send is
    // logged (the link going down reports itself).
    template <class Send>
    void TrySend(std::string_view what, Send&& send) {
        // Uses client_ directly and not Client(), which throws when the link is down. These
        // requests come from callbacks and timers, where a failed send should end in a log line
        // and not in an exception.
        std::shared_ptr<TwsClient> client;
        {
            std::lock_guard lock(clientMutex_);
            client = client_;
        }
        if (!client) return;
        try {
            send(*client);
        } catch (const std::exception& e) {
            AppLog::Warning(fmt::format("Gateway: no se pudo pedir {}: {}", what, e.what()));
        }
    }

    // Removes the page and returns it, or null when the id belongs to something else, such as an
    // order. Error calls it for each message, so null is a normal result.
    std::shared_ptr<PendingPage> TakePage(std::int32_t id) {
        std::lock_guard lock(pagesMutex_);
        const auto it = pages_.find(id);
        if (it == pages_.end()) return nullptr;
        auto page = std::move(it->second);
        pages_.erase(it);
        return page;
    }

    // The page's entry, under whatever id it has now.
    void RemovePage(const std::shared_ptr<PendingPage>& page) {
        std::lock_guard lock(pagesMutex_);
        const auto it = pages_.find(page->id);
        // The entry is erased only if it is this very page. Finding nothing is fine: TakePage,
        // FailPendingPages or the last part may have removed it already.
        if (it != pages_.end() && it->second == page) pages_.erase(it);
    }

    // The link went down: every open page fails with the not-connected error.
    void FailPendingPages() {
        std::map<std::int32_t, std::shared_ptr<PendingPage>> pages;
        {
            std::lock_guard lock(pagesMutex_);
            // The map is emptied under the lock and the pages are finished outside it, so
            // pagesMutex_ is not held while Finish locks each page.
            pages.swap(pages_);
        }
        for (const auto& [id, page] : pages)
            Finish(page, std::make_exception_ptr(InvalidOperationError(std::string(TwsClient::NotConnectedText))), {});
    }

    void JoinFinishedReaders() {
        std::vector<Reader> finished;
        {
            std::lock_guard lock(readersMutex_);
            for (auto it = readers_.begin(); it != readers_.end();) {
                // A thread still reading, or the calling thread itself, stays in the list; joining
                // oneself would fail. This matters when a listener calls Connect from the reader
                // thread. What stays is left for a later Connect or for Shutdown.
                if (*it->done && it->thread.get_id() != std::this_thread::get_id()) {
                    finished.push_back(std::move(*it));
                    it = readers_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (Reader& r : finished) r.thread.join();
    }

    mutable std::mutex stateMutex_;
    TwsConnectionState state_ = TwsConnectionState::Disconnected;
    // Guards the pointer and not the client's own work; requests are sent on a copy of the pointer
    // after the lock is released.
    mutable std::mutex clientMutex_;
    std::shared_ptr<TwsClient> client_;
    std::atomic<std::int32_t> requestIds_{FirstRequestIdBase};
    std::atomic<std::int32_t> nextOrderId_{0};
    std::atomic<std::int64_t> latencyStamp_{0};
    // Set once by Shutdown and not cleared again: a link whose owner has gone cannot be brought
    // back into use.
    std::atomic<bool> silenced_{false};
    // A told silence: since when requests may have been lost, and the bytes received when it was
    // told (the next ones end it).
    struct Silence {
        Clock::time_point LostSince;
        Clock::time_point Mark;
    };
    std::mutex silenceMutex_;
    std::optional<Silence> silence_;
    std::atomic<bool> silenceNoted_{false};
    std::mutex pagesMutex_;
    std::map<std::int32_t, std::shared_ptr<PendingPage>> pages_;
    std::mutex readersMutex_;
    std::vector<Reader> readers_;
    mutable std::mutex accountMutex_;
    // Reads settings_, which must stay declared above it, as members are initialised in order of
    // declaration.
    std::string account_ = settings_.Account;
    std::vector<std::string> accounts_;
    // Starts as true: the link counts as up until the gateway reports a loss, and a later notice
    // of restoration sets it again.
    std::atomic<bool> linkToBrokerUp_{true};
    std::atomic<std::uint64_t> settledRestorations_{0};
    // Restorations of the broker link, counted so that a timer knows whether its own still holds.
    std::mutex restoreMutex_;
    std::uint64_t restorations_ = 0;
    bool restoreDataLost_ = false;
    std::unique_ptr<asio::steady_timer> restoreTimer_;
    std::mutex executionsMutex_;
    std::vector<core::brokers::IbExecution> executions_;
    std::mutex sinkMutex_;
    std::function<void(const RouterWork&)> routerSink_;
};

// Without a zone the local one is used. The events are set from those of the link, so link_ has to
// be initialised before them.
TwsGateway::TwsGateway(TwsConnectionSettings settings, std::optional<core::common::TimeZone> zone, bool readOnly)
    : link_(std::make_shared<Link>(std::move(settings), zone ? std::move(*zone) : TwsTime::LocalZone(), readOnly)),
      StateChanged(link_->events.StateChanged),
      MessageReceived(link_->events.MessageReceived),
      ContractDetailsReceived(link_->events.ContractDetailsReceived),
      ContractDetailsEnded(link_->events.ContractDetailsEnded),
      SymbolSamplesReceived(link_->events.SymbolSamplesReceived),
      TradeReceived(link_->events.TradeReceived),
      QuoteReceived(link_->events.QuoteReceived),
      HistoricalBarReceived(link_->events.HistoricalBarReceived),
      HistoricalBarsEnded(link_->events.HistoricalBarsEnded),
      LatencyMeasured(link_->events.LatencyMeasured),
      GatewayClockMeasured(link_->events.GatewayClockMeasured),
      PriceReceived(link_->events.PriceReceived),
      SizeReceived(link_->events.SizeReceived),
      OptionComputationReceived(link_->events.OptionComputationReceived),
      OptionParametersReceived(link_->events.OptionParametersReceived),
      OptionParametersEnded(link_->events.OptionParametersEnded),
      PositionReceived(link_->events.PositionReceived),
      PositionsLoaded(link_->events.PositionsLoaded),
      AccountValueReceived(link_->events.AccountValueReceived),
      PnlReceived(link_->events.PnlReceived),
      AnsweringAgain(link_->events.AnsweringAgain),
      BrokerLinkRestored(link_->events.BrokerLinkRestored) {}

// May wait for the reader threads to end. Called from a reader's own listener it does not wait for
// that thread, which goes on holding the link until its loop ends.
TwsGateway::~TwsGateway() { link_->Shutdown(); }

const TwsConnectionSettings& TwsGateway::Settings() const noexcept { return link_->settings_; }
const core::common::TimeZone& TwsGateway::Zone() const noexcept { return link_->zone_; }
bool TwsGateway::ReadOnly() const noexcept { return link_->readOnly_; }
TwsConnectionState TwsGateway::State() const { return link_->State(); }
void TwsGateway::Connect() { link_->Connect(); }
void TwsGateway::Disconnect() { link_->Disconnect(); }
std::shared_ptr<TwsClient> TwsGateway::Client() const { return link_->Client(); }
std::int32_t TwsGateway::NextRequestId() noexcept { return link_->NextRequestId(); }
std::int32_t TwsGateway::AnnouncedNextOrderId() const noexcept { return link_->AnnouncedNextOrderId(); }
std::optional<int> TwsGateway::IncompatibleServerVersion() const { return link_->IncompatibleServerVersion(); }
std::chrono::steady_clock::time_point TwsGateway::LastReceived() const { return link_->LastReceived(); }
void TwsGateway::NoteSilence(std::chrono::steady_clock::time_point lostSince) { link_->NoteSilence(lostSince); }
std::string TwsGateway::Account() const { return link_->Account(); }
std::vector<std::string> TwsGateway::Accounts() const { return link_->Accounts(); }
bool TwsGateway::LinkToBrokerUp() const noexcept { return link_->LinkToBrokerUp(); }
std::uint64_t TwsGateway::SettledRestorations() const noexcept { return link_->SettledRestorations(); }
std::int32_t TwsGateway::NextOrderId() { return link_->NextOrderId(); }
void TwsGateway::PlaceOrder(const core::brokers::IbOrderTicket& ticket) { link_->PlaceOrder(ticket); }
void TwsGateway::SendOrder(const core::brokers::IbOrderTicket& ticket) { link_->SendOrder(ticket); }
void TwsGateway::CancelOrder(std::int32_t orderId) { link_->CancelOrder(orderId); }
void TwsGateway::RequestAllOpenOrders() { Client()->ReqAllOpenOrders(); }
void TwsGateway::RequestExecutions() { link_->RequestExecutions(); }
void TwsGateway::RefreshPositions() { link_->RefreshPositions(); }
void TwsGateway::RequestAccountFigures() { link_->RequestAccountFigures(); }
void TwsGateway::SetRouterSink(std::function<void(const RouterWork&)> sink) { link_->SetRouterSink(std::move(sink)); }

// The caller supplies the id, usually from NextRequestId. The answers carry the same id through
// ContractDetailsReceived, with ContractDetailsEnded as the last one.
void TwsGateway::RequestContractDetails(std::int32_t requestId, const TwsContract& contract) {
    Client()->ReqContractDetails(requestId, contract);
}

void TwsGateway::RequestHistoricalBars(std::int32_t requestId, const TwsContract& contract, std::string_view duration,
                                       std::string_view barSize) {
    // The bars come back one by one through HistoricalBarReceived and close with
    // HistoricalBarsEnded under this id. Throws if the link is not connected.
    Client()->ReqHistoricalData(requestId, contract, "", duration, barSize, "TRADES", 0, 2, false);
}

asio::awaitable<std::vector<TwsTrade>> TwsGateway::RequestHistoricalTradesAsync(TwsContract contract,
                                                                                double startEpochSeconds,
                                                                                std::stop_token cancellation) {
    // The copy lives in the coroutine's frame, so the link survives while this is suspended even
    // if the gateway is destroyed. Shutdown then fails the page and the caller gets the
    // not-connected error.
    const std::shared_ptr<Link> link = link_;
    co_return co_await link->HistoricalTrades(std::move(contract), startEpochSeconds, std::move(cancellation));
}

void TwsGateway::RequestMarketData(std::int32_t requestId, const TwsContract& contract) {
    Client()->ReqMktData(requestId, contract, "", false, false);
}

void TwsGateway::MeasureLatency() { link_->MeasureLatency(); }

bool TwsGateway::IsLoopbackHost(std::string_view host) {
    std::string name = core::common::Text::ToLowerAscii(core::common::Text::Trim(host));
    // Removes the brackets used around IPv6 addresses, which make_address does not accept: "[::1]"
    // becomes "::1".
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    // ".localhost" has 10 characters, so the size check demands at least one more before the dot:
    // "a.localhost" passes and ".localhost" alone does not.
    if (name == "localhost" || (name.size() > 10 && name.ends_with(".localhost"))) return true;
    boost::system::error_code ec;
    // The overload with an error code is used because ordinary host names fail to parse here; they
    // should give false and not an exception.
    const asio::ip::address address = asio::ip::make_address(name, ec);
    return !ec && address.is_loopback();
}

}  // namespace vc::ibkr
