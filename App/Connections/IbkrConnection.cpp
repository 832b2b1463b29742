/*
 * Keeps one link to the IBKR gateway and publishes its state, account figures and messages as
 * copies taken under one mutex. A connect drops the old link, stores the settings, then subscribes
 * to a new link before starting it and waits for its first outcome. Two timers work beside that:
 * one reopens a link that dropped after a successful connect, the other measures latency and gives
 * up a link gone silent. The working object is held by shared_ptr, and link callbacks hold it
 * weakly. Changed is raised with the mutex free, because listeners read the service back.
 */
#include "App/Connections/IbkrConnection.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "App/Feeds/TimerThread.h"
#include "Core/Brokers/Ib/IbOrderFanOut.h"
#include "Core/Brokers/PanelRows.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/AsyncResult.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/Text.h"
#include "Core/Common/WorkerPool.h"
#include "Core/Market/FeedClock.h"
#include "Ibkr/TwsClient.h"

namespace vc::app::connections {

using core::common::AppLog;
using core::common::Text;
using ibkr::TwsConnectionSettings;
using ibkr::TwsConnectionState;
using ibkr::TwsGateway;

namespace {

// Figures the gateway sends as the largest double when it has none.
constexpr double UnsetFigure = 1e300;

// Written as "not below" so that NaN gives none as well. The largest double, about 1.8e308, is not
// below 1e300 and gives none; -250.5 comes back as it is.
std::optional<double> Figure(double value) {
    if (!(value < UnsetFigure)) return std::nullopt;
    return value;
}

// A settings member: absent gives the fallback; a value of another JSON type is an error.
std::string TextMember(const core::common::JsonValue& root, const char* key, const std::string& fallback) {
    const auto it = root.find(key);
    if (it == root.end()) return fallback;
    // An explicit null counts as absent and gives the fallback, not the type error below.
    if (it->is_null()) return fallback;
    if (!it->is_string()) throw core::common::JsonError(fmt::format("\"{}\" no es un texto", key));
    return it->get<std::string>();
}

// An absent member gives 0, but unlike in TextMember a null is an error, and so is 4001.0, which
// JSON holds as a floating-point number.
std::int32_t IntegerMember(const core::common::JsonValue& root, const char* key) {
    const auto it = root.find(key);
    if (it == root.end()) return 0;
    if (!it->is_number_integer()) throw core::common::JsonError(fmt::format("\"{}\" no es un número entero", key));
    // Read in 64 bits first, so that 3000000000 is refused with a message and not wrapped into a
    // negative 32-bit number.
    const auto value = it->get<std::int64_t>();
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw core::common::JsonError(fmt::format("\"{}\" no cabe", key));
    return static_cast<std::int32_t>(value);
}

}  // namespace

// Given at both points where a closing service refuses a connect: before it begins, and just
// before its link would be stored.
constexpr std::string_view ClosingText = "La conexión con IBKR se está cerrando";

namespace {

// Shared by SaveSettings and the client id change in LoadSettings, so both write the file in the
// same form.
void Save(const std::filesystem::path& path, const TwsConnectionSettings& settings) {
    core::common::BackgroundSaves::Save(path, {}, "la conexión con IBKR", IbkrConnection::SettingsText(settings));
}

}  // namespace

// Holds the state and does the work. mutex_ guards the fields that change, and it is not
// recursive: a method ending in Locked expects it held, while the public getters take it
// themselves and must not be called under it. Coroutines and running timer ticks hold a
// shared_ptr, so the object lives until they finish.
class IbkrConnection::Impl final : public std::enable_shared_from_this<Impl> {
public:
    // The settings file is read right here, on the constructing thread, and LoadSettings may also
    // queue a save of a replaced client id.
    Impl(std::optional<std::filesystem::path> path, Options options)
        : path_(std::move(path)), options_(options), settings_(LoadSettings(path_)) {}

    Event changed{core::common::CatchingCombiner("IbkrConnection.Changed")};

    const std::optional<std::filesystem::path>& Path() const noexcept { return path_; }

    // Apart from the constructor because weak_from_this is empty until a shared_ptr owns the
    // object; timers started there would lock nothing on every tick. The weak capture lets a tick
    // that comes too late do nothing.
    void StartTimers() {
        reconnectTimer_.Start(
            options_.ReconnectPeriod, [weak = weak_from_this()] {
                if (const auto self = weak.lock()) self->ReconnectIfDropped();
            },
            "IBKR reconexion");
        latencyTimer_.Start(
            options_.LatencyPeriod, [weak = weak_from_this()] {
                if (const auto self = weak.lock()) self->MeasureLatency();
            },
            "IBKR latencia");
    }

    // ---- reading ----

    TwsConnectionSettings Settings() const {
        std::lock_guard lock(mutex_);
        return settings_;
    }

    TwsConnectionState State() const {
        std::lock_guard lock(mutex_);
        return StateLocked();
    }

    // Null when there is no link. The caller shares ownership, so the gateway object stays valid
    // in its hands after being replaced, though it is disconnected by then.
    std::shared_ptr<TwsGateway> Gateway() const {
        std::lock_guard lock(mutex_);
        return link_;
    }

    // One for the connection: every link it opens hands its order callbacks to it.
    const std::shared_ptr<core::brokers::IbOrderFanOut> fanOut = std::make_shared<core::brokers::IbOrderFanOut>();
    // Lives as long as the service too: the clock answers of successive links all feed this one
    // object.
    const std::shared_ptr<core::market::FeedClock> feedTime = std::make_shared<core::market::FeedClock>("IBKR");

    std::string Account() const {
        std::lock_guard lock(mutex_);
        return link_ ? link_->Account() : std::string();
    }

    std::vector<std::string> Accounts() const {
        std::lock_guard lock(mutex_);
        return link_ ? link_->Accounts() : std::vector<std::string>{};
    }

    bool LinkToBrokerUp() const {
        std::lock_guard lock(mutex_);
        return link_ && link_->LinkToBrokerUp();
    }

    std::optional<double> LatencyMs() const {
        std::lock_guard lock(mutex_);
        // The last measurement stays stored after a drop, so the state decides whether it is
        // shown.
        return StateLocked() == TwsConnectionState::Connected ? latencyMs_ : std::nullopt;
    }

    double GatewayArrivalShiftSeconds() const {
        std::lock_guard lock(mutex_);
        return shiftSeconds_;
    }

    std::string LastError() const {
        std::lock_guard lock(mutex_);
        return lastError_;
    }

    std::optional<int> IncompatibleVersion() const {
        std::lock_guard lock(mutex_);
        return incompatibleVersion_;
    }

    bool Stalled() const {
        std::lock_guard lock(mutex_);
        // The state test covers the short time between a new link being connected and its
        // StateChanged handler clearing stalled_.
        return stalled_ && StateLocked() != TwsConnectionState::Connected;
    }

    bool Silent() const {
        std::lock_guard lock(mutex_);
        return silentTold_ && StateLocked() == TwsConnectionState::Connected;
    }

    std::pair<std::string, std::optional<double>> Balance() const {
        std::lock_guard lock(mutex_);
        // After a drop the amount is none, while the currency keeps its last value.
        return {balanceCurrency_, netLiquidation_};
    }

    std::optional<double> AvailableFundsDollars() const {
        std::lock_guard lock(mutex_);
        if (!availableFunds_) return std::nullopt;
        // The rate is account currency per dollar, hence the division: 920 EUR at 0.92 gives 1000
        // dollars. Without a rate the figure is returned as it came.
        return *availableFunds_ / (usdRate_ ? *usdRate_ : 1.0);
    }

    std::optional<double> ClosedPnl() const {
        std::lock_guard lock(mutex_);
        // PnlForDisplay gives amount and currency together; PnlCurrency takes the other half, so
        // the figure and its label follow the same rule.
        return core::brokers::PanelRows::PnlForDisplay(closedPnl_, balanceCurrency_, usdRate_).first;
    }

    std::optional<double> OpenPnl() const {
        std::lock_guard lock(mutex_);
        return core::brokers::PanelRows::PnlForDisplay(openPnl_, balanceCurrency_, usdRate_).first;
    }

    std::string PnlCurrency() const {
        std::lock_guard lock(mutex_);
        // The 0.0 is a filler amount: just the currency of the pair is used.
        return core::brokers::PanelRows::PnlForDisplay(0.0, balanceCurrency_, usdRate_).second;
    }

    std::vector<std::string> RecentMessages() const {
        std::lock_guard lock(mutex_);
        return {messages_.begin(), messages_.end()};
    }

    std::vector<ibkr::TwsPosition> Positions() const {
        std::lock_guard lock(mutex_);
        std::vector<ibkr::TwsPosition> all;
        // Comes out in key order, by account and then by ConId.
        for (const auto& [key, position] : positions_) all.push_back(position);
        return all;
    }

    // True when the link offers several accounts and the saved one does not settle which to use.
    // With DU1 and DU2 on offer, a saved "du2" gives false, while an empty account or "DU9" gives
    // true. A single account never needs a choice.
    bool NeedsAccountChoice() const {
        std::lock_guard lock(mutex_);
        if (StateLocked() != TwsConnectionState::Connected || !link_) return false;
        const std::vector<std::string> accounts = link_->Accounts();
        if (accounts.size() <= 1) return false;
        const std::string& saved = settings_.Account;
        return saved.empty() || std::none_of(accounts.begin(), accounts.end(), [&](const std::string& a) {
                   return Text::EqualsIgnoreCase(a, saved);
               });
    }

    // Kept for the callers: nothing in this class sets or clears the flag by itself, so it
    // survives disconnects and reconnections.
    bool AccountAsked() const {
        std::lock_guard lock(mutex_);
        return accountAsked_;
    }

    void SetAccountAsked(bool asked) {
        std::lock_guard lock(mutex_);
        accountAsked_ = asked;
    }

    // ---- connecting ----

    static boost::asio::awaitable<std::optional<std::string>> ConnectAsync(std::shared_ptr<Impl> self,
                                                                           TwsConnectionSettings settings) {
        {
            // Test and mark under one lock, so of two simultaneous callers one gets the busy
            // answer, as does a connect that meets a reconnection. The lock is released before the
            // first co_await, since a coroutine may resume on another thread. attempts_ is counted
            // apart from busy_ because it falls later, after the last Changed.
            std::lock_guard lock(self->mutex_);
            if (self->disposed_) co_return std::string(ClosingText);
            if (self->busy_) co_return std::string("Ya hay una conexión en curso");
            self->busy_ = true;
            ++self->attempts_;
            self->lastError_.clear();
        }
        self->RaiseChanged();
        std::optional<std::string> result;
        std::exception_ptr failure;
        try {
            // The old link goes first: the gateway refuses a second connection with a client id
            // still in use, and both links may carry the same one.
            self->DropLink();
            {
                std::lock_guard lock(self->mutex_);
                // Stored and saved before the attempt, so settings that fail to connect are still
                // the ones kept for the next time.
                self->settings_ = settings;
            }
            self->SaveSettings();
            result = co_await Attempt(self, settings);
            std::lock_guard lock(self->mutex_);
            // A success turns automatic reconnection on and a failed connect turns it off. An
            // exception skips this line and leaves it as it was.
            self->keepConnected_ = !result;
        } catch (...) {
            // Held back until busy_ and attempts_ have been put right below; let out here, it
            // would leave every later connect answered as busy.
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(self->mutex_);
            // Cleared before Changed, or listeners would still read Connecting after a failed
            // attempt.
            self->busy_ = false;
        }
        self->RaiseChanged();
        self->EndAttempt();
        if (failure) std::rethrow_exception(failure);
        co_return result;
    }

    static boost::asio::awaitable<std::optional<std::string>> SelectAccountAsync(std::shared_ptr<Impl> self,
                                                                                 std::string account) {
        // The account already in use needs no new link. It is saved just when the settings name
        // none, so that the next connect asks for it by name. Choosing "du2" on a link using DU2
        // with nothing saved stores "du2" and returns at once.
        if (Text::EqualsIgnoreCase(account, self->Account())) {
            bool save = false;
            {
                std::lock_guard lock(self->mutex_);
                if (self->settings_.Account.empty()) {
                    self->settings_.Account = account;
                    save = true;
                }
            }
            if (save) self->SaveSettings();
            co_return std::nullopt;
        }
        // Another account means a full reconnection, because a link gets its account from the
        // settings it is built with.
        TwsConnectionSettings settings = self->Settings();
        settings.Account = std::move(account);
        co_return co_await ConnectAsync(self, std::move(settings));
    }

    void Disconnect() {
        {
            std::lock_guard lock(mutex_);
            // Cleared before the link is dropped; otherwise a reconnection tick in between could
            // find no link and open a new one against the user's wish.
            keepConnected_ = false;
            stalled_ = false;
        }
        DropLink();
        RaiseChanged();
    }

    // An attempt under way ends soon once its link is gone: it is waited for (at most the attempt's
    // own bound), since it raises Changed into its listeners until it ends.
    void Dispose() {
        {
            std::lock_guard lock(mutex_);
            // Set first, so that neither a connect nor a timer tick can begin an attempt from here
            // on.
            disposed_ = true;
        }
        // Stopped without holding mutex_, which a tick under way needs in order to finish.
        reconnectTimer_.Stop();
        latencyTimer_.Stop();
        DropLink();
        std::unique_lock lock(mutex_);
        // The wait gives up mutex_ while it sleeps, so EndAttempt can count down. When time runs
        // out the attempt still owns a shared_ptr to this object, so going on here does not pull
        // it from under the attempt.
        if (!attemptEnded_.wait_for(lock, options_.AttemptTimeout, [this] { return attempts_ == 0; }))
            AppLog::Warning("IBKR: el intento de conexión en curso no terminó a tiempo al cerrar");
    }

    // Handed to the file's writer thread: a folder that does not answer never holds a connect.
    void SaveSettings() {
        // Settings() copies under the lock and the save is queued after it. A service without a
        // path saves nothing.
        if (path_) Save(*path_, Settings());
    }

private:
    // Needs mutex_ held. During an attempt a link that is missing, new or just failed reads as
    // Connecting, so the user sees one steady state until busy_ falls. Since the link is asked
    // under mutex_, the link must not hold a lock that its State needs while it raises events into
    // this class.
    TwsConnectionState StateLocked() const {
        if (busy_ && (!link_ || link_->State() != TwsConnectionState::Connected)) return TwsConnectionState::Connecting;
        return link_ ? link_->State() : TwsConnectionState::Disconnected;
    }

    // Call it without mutex_. Listeners run on the calling thread, which may be a timer, a pool or
    // a gateway thread, and they may use the getters, which lock.
    void RaiseChanged() { changed(); }

    // The last step of an attempt (a connect or a reconnection): nothing of it reaches a listener after.
    void EndAttempt() {
        {
            std::lock_guard lock(mutex_);
            --attempts_;
        }
        attemptEnded_.notify_all();
    }

    // The link leaves the service with the positions and account figures; then it is closed.
    void DropLink() {
        std::shared_ptr<TwsGateway> old;
        {
            std::lock_guard lock(mutex_);
            old.swap(link_);
            // These belong to the account of the departing link. Cleared under the same lock that
            // removes it, they are never read together with a newer link.
            positions_.clear();
            netLiquidation_.reset();
            availableFunds_.reset();
            usdRate_.reset();
            closedPnl_.reset();
            openPnl_.reset();
        }
        // Outside the lock, since closing can raise StateChanged, whose handler takes mutex_. The
        // link has already left link_ by now, so messages it still sends fail the source test in
        // OnMessage.
        if (old) old->Disconnect();
    }

    // One connection attempt over a new main link; the Spanish reason of a failure, none on success.
    static boost::asio::awaitable<std::optional<std::string>> Attempt(std::shared_ptr<Impl> self,
                                                                      TwsConnectionSettings settings) {
        auto link = std::make_shared<TwsGateway>(settings, std::nullopt, false);
        // Captures the fan-out and not the object: the link then holds no strong reference to its
        // owner, which would keep both alive in a circle.
        link->SetRouterSink([fanOut = self->fanOut](const TwsGateway::RouterWork& work) { fanOut->Post(work); });
        const core::common::AsyncResult<bool> outcome;
        // Subscribed before Connect, or a quick answer could pass before anyone listens and the
        // attempt would wait until its timeout.
        self->Subscribe(*link, outcome);
        {
            std::lock_guard lock(self->mutex_);
            // Tested under the same lock that stores the link: either the attempt stops here, or
            // the DropLink in Dispose finds the link and closes it.
            if (self->disposed_) co_return std::string(ClosingText);
            self->link_ = link;
        }
        link->Connect();
        // Three results: true when connected, false when the link went down, none when nothing
        // came within AttemptTimeout. The messages below tell the last two apart.
        const std::optional<bool> connected = co_await outcome.WaitFor(self->options_.AttemptTimeout);
        const std::optional<int> incompatible = link->IncompatibleServerVersion();
        {
            std::lock_guard lock(self->mutex_);
            // Written on success as well, which clears the version left by an earlier attempt.
            self->incompatibleVersion_ = incompatible;
        }
        if (connected && *connected) co_return std::nullopt;
        // A gateway of another version of the API is on: it is to be updated, not switched on.
        const std::string message =
            incompatible ? ibkr::TwsClient::IncompatibleVersionText(*incompatible)
            : connected  ? fmt::format("No se pudo conectar con {}:{}. ¿Está el Gateway encendido y con la sesión iniciada?",
                                    settings.Host, settings.Port)
                      : fmt::format("El Gateway de {}:{} no respondió en {} s. Revisa que no tenga activado «solo "
                                    "localhost» y que el clientId {} no esté en uso.",
                                    settings.Host, settings.Port,
                                    core::common::FormatNumber(
                                        std::chrono::duration<double>(self->options_.AttemptTimeout).count(), "0"),
                                    settings.ClientId);
        {
            std::lock_guard lock(self->mutex_);
            // Stored besides being returned, because Reconnect ignores the returned reason and
            // this is where its listeners find it.
            self->lastError_ = message;
        }
        // After a timeout the link may still be trying; closed here, it cannot come up once the
        // failure has been reported. It stays in link_ as a disconnected link, which the next
        // DropLink removes.
        link->Disconnect();
        co_return message;
    }

    // The link's events, for as long as the link lives (also after it stopped being current).
    void Subscribe(TwsGateway& link, const core::common::AsyncResult<bool>& outcome) {
        // The link's handlers hold the object weakly, because the object owns the link. source is
        // a bare address used for comparison and never dereferenced, so it may outlast its link.
        const std::weak_ptr<Impl> weak = weak_from_this();
        const TwsGateway* const source = &link;
        link.StateChanged.connect([weak, outcome, source](TwsConnectionState state) {
            // Set before the object is looked up, so the waiting attempt is released whatever
            // follows. States in between leave the result open, and later changes of the same link
            // set it again when nobody waits any more.
            if (state == TwsConnectionState::Connected) outcome.SetValue(true);
            if (state == TwsConnectionState::Disconnected) outcome.SetValue(false);
            const auto self = weak.lock();
            if (!self) return;
            if (state == TwsConnectionState::Connected) {
                {
                    // The block ends before Gateway() is called below, since that takes the same
                    // mutex.
                    std::lock_guard lock(self->mutex_);
                    self->stalled_ = false;
                }
                // The gateway's clock at once: its answer comes before any trade a chart asks for then.
                if (const std::shared_ptr<TwsGateway> link = self->Gateway(); link && link.get() == source) {
                    try {
                        link->MeasureLatency();
                    } catch (const std::exception&) {
                        // The link went down meanwhile.
                    }
                }
            }
            self->RaiseChanged();
        });
        link.MessageReceived.connect([weak, source](const ibkr::TwsMessage& m) {
            if (const auto self = weak.lock()) self->OnMessage(source, m);
        });
        // A restoration of the broker link that held: what waited for it may go again.
        link.BrokerLinkRestored.connect([weak](bool) {
            if (const auto self = weak.lock()) self->RaiseChanged();
        });
        link.AnsweringAgain.connect([weak, source](std::chrono::steady_clock::time_point since,
                                                   std::chrono::steady_clock::time_point answered) {
            // The handler receives the length of the silence: last bytes at second 5 and an answer
            // at second 17 make 12 s.
            if (const auto self = weak.lock()) self->OnAnsweringAgain(source, answered - since);
        });
        link.LatencyMeasured.connect([weak](std::chrono::nanoseconds roundTrip) {
            const auto self = weak.lock();
            if (!self) return;
            {
                std::lock_guard lock(self->mutex_);
                // Kept in milliseconds with fraction: a round trip of 1,500,000 ns is stored as
                // 1.5.
                self->latencyMs_ = std::chrono::duration<double, std::milli>(roundTrip).count();
            }
            self->RaiseChanged();
        });
        link.GatewayClockMeasured.connect([weak](std::chrono::nanoseconds roundTrip, TwsGateway::GatewayTime time) {
            const auto self = weak.lock();
            if (!self) return;
            // Taking both directions as equally slow, half the round trip is the time an answer
            // travels from the gateway to here.
            const double half = std::chrono::duration<double>(roundTrip).count() * 0.5;
            const auto nowMs = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
            const double now = static_cast<double>(nowMs.time_since_epoch().count()) / 1000.0;
            const double gateway = static_cast<double>(time.time_since_epoch().count()) / 1000.0;
            // The gateway's clock, half a round trip after it answered, is the market's time now.
            self->feedTime->NoteGateway(gateway + half);
            // Locked after the clock has been fed, so NoteGateway runs without mutex_. No Changed
            // is raised for the shift; readers get it when they ask.
            std::lock_guard lock(self->mutex_);
            // The bracket compares the gateway's clock with the local clock at the moment it
            // answered; the last half takes off the answer's trip. Gateway 100.0, local 100.3 and
            // a round trip of 0.2 s give 100.0 - 100.2 - 0.1 = -0.3 s.
            self->shiftSeconds_ = (gateway - (now - half)) - half;
        });
        link.PositionReceived.connect([weak](const ibkr::TwsPosition& p) {
            const auto self = weak.lock();
            if (!self) return;
            {
                std::lock_guard lock(self->mutex_);
                // Keyed by account and contract, so an update replaces the earlier entry and is
                // not added beside it. Entries leave when DropLink clears the map.
                self->positions_.insert_or_assign({p.Account, p.ConId}, p);
            }
            self->RaiseChanged();
        });
        link.AccountValueReceived.connect(
            [weak](const std::string& account, const std::string& key, double value, const std::string& currency) {
                if (const auto self = weak.lock()) self->OnAccountValue(account, key, value, currency);
            });
        link.PnlReceived.connect([weak](std::int32_t, double, double unrealized, double realized) {
            const auto self = weak.lock();
            if (!self) return;
            {
                std::lock_guard lock(self->mutex_);
                self->openPnl_ = Figure(unrealized);
                self->closedPnl_ = Figure(realized);
            }
            self->RaiseChanged();
        });
    }

    void OnAnsweringAgain(const TwsGateway* source, std::chrono::steady_clock::duration silence) {
        {
            std::lock_guard lock(mutex_);
            // An answer from a replaced link must not end the silence noted for the current one.
            if (link_.get() != source) return;
            silentProbes_ = 0;
            silentTold_ = false;
        }
        AppLog::Info(fmt::format("IBKR: el Gateway vuelve a responder tras {} s sin enviar nada",
                                 core::common::FormatNumber(std::chrono::duration<double>(silence).count(), "0.#")));
        RaiseChanged();
    }

    void OnMessage(const TwsGateway* source, const ibkr::TwsMessage& m) {
        {
            std::lock_guard lock(mutex_);
            // Late messages of a replaced link are dropped. Those of an attempt do pass, because
            // Attempt stores its link before connecting it.
            if (link_.get() != source) return;
            AddMessageLocked(m.Code, m.Text);
        }
        RaiseChanged();
    }

    // Needs mutex_ held. A line reads like "10:15:02  2104  text"; code -1 marks the one this
    // class writes itself in DropSilentLink. Beyond MaxMessages the oldest lines go first.
    void AddMessageLocked(std::int32_t code, std::string_view text) {
        messages_.push_back(fmt::format("{}  {}  {}",
                                        core::common::FormatLocalTime(std::chrono::system_clock::now(),
                                                                      core::common::LocalTimeFormat::HourMinuteSecond),
                                        code, text));
        while (messages_.size() > MaxMessages) messages_.erase(messages_.begin());
    }

    void OnAccountValue(const std::string& account, const std::string& key, double value, const std::string& currency) {
        std::string logLine;
        {
            std::lock_guard lock(mutex_);
            // One login can report several accounts; the figures kept are those of the account the
            // link uses.
            if (!link_ || !Text::EqualsIgnoreCase(account, link_->Account())) return;
            if (key == "ExchangeRate") {
                // Just the dollar rate is wanted, and it must be finite and above zero because
                // AvailableFundsDollars divides by it.
                if (currency != "USD" || !std::isfinite(value) || !(value > 0)) return;
                usdRate_ = value;
                logLine = fmt::format("Cambio de la cuenta: 1 USD = {} {}", core::common::FormatNumber(value, "0.####"),
                                      balanceCurrency_);
            } else if (key == "AvailableFunds") {
                availableFunds_ = value;
            } else if (key == "NetLiquidation") {
                netLiquidation_ = value;
                // The net liquidation's currency is taken as that of the account and labels the
                // other figures. Until the first one arrives it is empty, also in the rate's log
                // line.
                balanceCurrency_ = currency;
            } else {
                // Leaves before RaiseChanged, so the account values not used here cause no refresh
                // of the listeners.
                return;
            }
        }
        if (!logLine.empty()) AppLog::Info(logLine);
        RaiseChanged();
    }

    void ReconnectIfDropped() {
        {
            std::lock_guard lock(mutex_);
            // Goes on when the last connect succeeded, nobody disconnected since, no attempt is
            // running, and the link is missing or down. A link still connecting is left alone.
            if (disposed_ || !keepConnected_ || busy_ || (link_ && link_->State() != TwsConnectionState::Disconnected))
                return;
            // Marked here and not in the coroutine, which may start later: until then another tick
            // or a connect would see the way free.
            busy_ = true;
            ++attempts_;
        }
        RaiseChanged();
        boost::asio::co_spawn(core::common::WorkerPool::Shared(), Reconnect(shared_from_this()),
                              boost::asio::detached);
    }

    // Unlike ConnectAsync it leaves keepConnected_ alone, so after a failure the next timer tick
    // tries again, and so on until a link holds or the user disconnects. The settings are reread
    // on each try and not saved.
    static boost::asio::awaitable<void> Reconnect(std::shared_ptr<Impl> self) {
        try {
            self->DropLink();
            co_await Attempt(self, self->Settings());
        } catch (...) {
            // The coroutine is detached and nobody awaits it, so an exception has to end here for
            // busy_ and attempts_ to be put right below.
            AppLog::Warning("IBKR: fallo el intento de reconexion", std::current_exception());
        }
        {
            std::lock_guard lock(self->mutex_);
            self->busy_ = false;
        }
        self->RaiseChanged();
        self->EndAttempt();
    }

    // Every LatencyPeriod: a probe of the round trip, and the watch for a silent gateway. A tick
    // that finds the last probe unanswered with nothing received since it went counts as silent;
    // SilentProbesForStall of them in a row and the link is dropped (the reconnection check then
    // builds a new one, and the feeds and sessions follow the new link as after any drop).
    void MeasureLatency() {
        // The link is read before mutex_ is taken and may be replaced meanwhile; DropSilentLink
        // therefore checks again that it is the current one.
        const std::shared_ptr<TwsGateway> link = Gateway();
        const bool connected = link && link->State() == TwsConnectionState::Connected;
        const auto received = connected ? link->LastReceived() : std::chrono::steady_clock::time_point{};
        const auto now = std::chrono::steady_clock::now();
        int silent = 0;
        bool tell = false;
        bool told = false;
        {
            std::lock_guard lock(mutex_);
            // Without a connected link the count starts over, so time spent disconnected is never
            // taken for silence.
            if (!connected) {
                probedLink_.reset();
                probeSentAt_.reset();
                silentProbes_ = 0;
                silentTold_ = false;
                return;
            }
            // A link seen for the first time has no probe yet, so its first tick cannot count as
            // silent. The weak pointer keeps the watch from holding an old link alive.
            if (probedLink_.lock() != link) {
                probedLink_ = link;
                probeSentAt_.reset();
                silentProbes_ = 0;
                silentTold_ = false;
            }
            // With the last bytes at 9.8 s and probes at 10 and 15 s, the ticks at 15 and 20 s
            // count 1 and 2. Bytes of any kind at 16 s bring the tick at 20 s back to 0: a busy
            // link is not silent merely because its probe answer is late.
            silentProbes_ = probeSentAt_ && received < *probeSentAt_ ? silentProbes_ + 1 : 0;
            silent = silentProbes_;
            // Stamped before the probe goes out, so its answer cannot carry an earlier time than
            // the stamp.
            probeSentAt_ = now;
            told = silentTold_;
            // Told once per silence. With thresholds of 2 to tell and 4 to stall, the first tick
            // does nothing, the second tells, the third is quiet and the fourth drops the link.
            tell = silent >= options_.SilentProbesToTell && !silentTold_;
            if (tell) silentTold_ = true;
            if (silent == 0) silentTold_ = false;
        }
        // Tested before telling: when one tick reaches both thresholds, the link is dropped
        // without a warning first.
        if (silent >= options_.SilentProbesForStall) {
            DropSilentLink(link, silent, now - received);
            return;
        }
        if (tell) {
            // What went out in the last probe period before the last bytes may have been lost too
            // (its answer still on its way then).
            link->NoteSilence(received - options_.LatencyPeriod);
            AppLog::Warning(fmt::format("IBKR: el Gateway no envía nada desde hace {} s ({} sin respuesta)",
                                        core::common::FormatNumber(std::chrono::duration<double>(now - received).count(), "0.#"),
                                        silent == 1 ? std::string("un sondeo") : fmt::format("{} sondeos", silent)));
            RaiseChanged();
        } else if (told && silent == 0) {
            // told is the flag as it was before this tick, so listeners hear once that the silence
            // is over, even if AnsweringAgain has not reported it.
            RaiseChanged();
        }
        // Probes go out during a silence too, so a gateway that recovers has something to answer.
        try {
            link->MeasureLatency();
        } catch (const std::exception&) {
            // The link went down meanwhile; the reconnection check sees to it.
        }
    }

    void DropSilentLink(const std::shared_ptr<TwsGateway>& link, int probes, std::chrono::steady_clock::duration silence) {
        const std::string message = fmt::format(
            "El Gateway no envía nada desde hace {} s ({} sondeos sin respuesta): se da la conexión por perdida y se "
            "reconecta",
            core::common::FormatNumber(std::chrono::duration<double>(silence).count(), "0"), probes);
        {
            std::lock_guard lock(mutex_);
            // The link may have been replaced since the tick read it. Blaming the new one would
            // mark a healthy connection as lost.
            if (link_ != link) return;
            lastError_ = message;
            // Error and flag are in place before Disconnect, so listeners woken by the closing
            // already find the reason. keepConnected_ is left alone, which is what lets the
            // reconnection follow.
            stalled_ = true;
            AddMessageLocked(-1, message);
            probedLink_.reset();
            probeSentAt_.reset();
            silentProbes_ = 0;
            silentTold_ = false;
        }
        AppLog::Warning("IBKR: " + message);
        link->Disconnect();  // Disconnected: the reconnection check builds a new link
        RaiseChanged();
    }

    // path_ and options_ are constant and read without the lock. path_ must stay declared before
    // settings_, which is initialised from it.
    const std::optional<std::filesystem::path> path_;
    const Options options_;

    mutable std::mutex mutex_;
    TwsConnectionSettings settings_;
    std::shared_ptr<TwsGateway> link_;
    bool busy_ = false;
    bool disposed_ = false;
    int attempts_ = 0;  // connects and reconnections under way
    std::condition_variable attemptEnded_;
    // Whether a drop is to be repaired: set by a connect that succeeded, cleared by Disconnect and
    // by a connect that failed.
    bool keepConnected_ = false;
    bool accountAsked_ = false;
    std::string lastError_;
    std::optional<int> incompatibleVersion_;  // of the gateway of the last attempt, when not spoken here
    std::vector<std::string> messages_;
    std::map<std::pair<std::string, std::int32_t>, ibkr::TwsPosition> positions_;
    std::optional<double> latencyMs_;
    bool stalled_ = false;
    // The silence watch: the link probed, when its last probe went, and how many ticks in a row
    // found nothing received since the probe before.
    std::weak_ptr<TwsGateway> probedLink_;
    std::optional<std::chrono::steady_clock::time_point> probeSentAt_;
    int silentProbes_ = 0;
    bool silentTold_ = false;  // the link was told the silence (NoteSilence) and has not answered since
    double shiftSeconds_ = 0;
    std::optional<double> netLiquidation_;
    std::string balanceCurrency_;
    std::optional<double> availableFunds_;
    // Units of the account's currency for one dollar.
    std::optional<double> usdRate_;
    std::optional<double> closedPnl_;
    std::optional<double> openPnl_;

    // Declared last and therefore destroyed first, before the fields their callbacks use.
    feeds::TimerThread reconnectTimer_;
    feeds::TimerThread latencyTimer_;
};

// ---- static helpers ----

std::int32_t IbkrConnection::NewClientId() {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    // Gives ids from 1000 to 1000 + 10 * 98899 = 989990 in steps of 10, so two different ids are
    // at least 10 apart. Draws are random and can repeat.
    std::uniform_int_distribution<std::int32_t> k(0, 98899);
    // The generator is shared by all callers and is not thread-safe by itself.
    std::lock_guard lock(mutex);
    return 1000 + 10 * k(generator);
}

// Draws a new client id on each call, so two defaults usually differ; keep the result if the id
// has to stay the same.
TwsConnectionSettings IbkrConnection::DefaultSettings() {
    return TwsConnectionSettings::Default(NewClientId(), "");
}

TwsConnectionSettings IbkrConnection::LoadSettings(const std::optional<std::filesystem::path>& path) {
    // Drawn once, so every fallback below and the replacement of the legacy id use the same client
    // id.
    const TwsConnectionSettings defaults = DefaultSettings();
    if (!path) return defaults;
    // A file that gives no settings is kept aside, so that the next save does not lose it.
    const auto unusable = [&](std::string_view why) {
        std::string aside;
        // Moving the file aside is a best effort: if it fails, the warning goes out without the
        // new name and the defaults are used all the same.
        try {
            aside = "; se aparta como \"" + core::common::AtomicFile::KeepCorruptAside(*path).filename().string() + "\"";
        } catch (const std::exception&) {
        }
        AppLog::Warning(
            fmt::format("La conexión guardada en \"{}\" no se puede usar ({}){}; se usa la conexión por defecto",
                        path->string(), why, aside));
        return defaults;
    };
    TwsConnectionSettings s;
    try {
        // A save not in the file yet is what the file holds.
        const std::optional<std::string> text = core::common::JsonFile::SavedText(*path);
        // No saved text is the normal first start, so it gives the defaults without a warning and
        // without setting anything aside.
        if (!text) return defaults;
        const core::common::JsonValue root = core::common::JsonFile::Parse(*path, *text);
        if (!root.is_object()) return unusable("no es un objeto JSON");
        s.Host = TextMember(root, "Host", "");
        s.Port = IntegerMember(root, "Port");
        // A missing, null or empty host all end here. A missing port reads as 0 and is refused by
        // the range test that follows.
        if (s.Host.empty()) return unusable("falta \"Host\"");
        if (s.Port < 1 || s.Port > 65535) return unusable("\"Port\" no está entre 1 y 65535");
        s.ClientId = IntegerMember(root, "ClientId");
        s.Account = TextMember(root, "Account", "");
        s.Exchange = TextMember(root, "Exchange", TwsConnectionSettings::DefaultExchange);
    } catch (const std::exception& e) {
        // Unreadable files, broken JSON and members of the wrong type all arrive here, so a
        // half-read s is never returned.
        return unusable(e.what());
    }
    // The legacy id is swapped for the one drawn above and saved at once, so the next start finds
    // that id and does not draw another. Other ids are returned untouched.
    if (s.ClientId != LegacyClientId) return s;
    s.ClientId = defaults.ClientId;
    Save(*path, s);
    return s;
}

std::string IbkrConnection::SettingsText(const TwsConnectionSettings& s) {
    core::common::JsonWriter w(core::common::JsonLayout::Compact);
    w.BeginObject();
    w.Key("Host");
    w.String(s.Host);
    w.Key("Port");
    w.Integer(s.Port);
    w.Key("ClientId");
    w.Integer(s.ClientId);
    w.Key("Account");
    w.String(s.Account);
    w.Key("Exchange");
    w.String(s.Exchange);
    // Derived from the settings and written for whoever reads the file; LoadSettings does not read
    // it back.
    w.Key("IsLivePort");
    w.Boolean(s.IsLivePort());
    w.EndObject();
    return w.Take();
}

// ---- the service ----

IbkrConnection::IbkrConnection(std::optional<std::filesystem::path> settingsPath, Options options)
    : impl_(std::make_shared<Impl>(std::move(settingsPath), options)), Changed(impl_->changed) {
    impl_->StartTimers();
}

IbkrConnection::~IbkrConnection() {
    impl_->Dispose();
    // Comes after Dispose, so a save queued by an attempt that Dispose waited for is already in
    // when the path is finished.
    if (const std::optional<std::filesystem::path>& path = impl_->Path()) core::common::BackgroundSaves::Finish(*path);
}

// Each getter locks separately inside Impl, so two calls in a row may see the state before and
// after a change.
TwsConnectionSettings IbkrConnection::Settings() const { return impl_->Settings(); }
TwsConnectionState IbkrConnection::State() const { return impl_->State(); }
std::shared_ptr<TwsGateway> IbkrConnection::Gateway() const { return impl_->Gateway(); }
// Returned without a lock: this pointer and the one to the clock are constant for the life of the
// service, so sessions can hold them across reconnections.
std::shared_ptr<core::brokers::IbOrderFanOut> IbkrConnection::OrderFanOut() const { return impl_->fanOut; }
std::shared_ptr<core::market::FeedClock> IbkrConnection::FeedTime() const { return impl_->feedTime; }
std::string IbkrConnection::Account() const { return impl_->Account(); }
std::vector<std::string> IbkrConnection::Accounts() const { return impl_->Accounts(); }
bool IbkrConnection::LinkToBrokerUp() const { return impl_->LinkToBrokerUp(); }
std::optional<double> IbkrConnection::LatencyMs() const { return impl_->LatencyMs(); }
double IbkrConnection::GatewayArrivalShiftSeconds() const { return impl_->GatewayArrivalShiftSeconds(); }
std::string IbkrConnection::LastError() const { return impl_->LastError(); }
std::optional<int> IbkrConnection::IncompatibleVersion() const { return impl_->IncompatibleVersion(); }
bool IbkrConnection::Stalled() const { return impl_->Stalled(); }
bool IbkrConnection::Silent() const { return impl_->Silent(); }
std::pair<std::string, std::optional<double>> IbkrConnection::Balance() const { return impl_->Balance(); }
std::optional<double> IbkrConnection::AvailableFundsDollars() const { return impl_->AvailableFundsDollars(); }
std::optional<double> IbkrConnection::ClosedPnl() const { return impl_->ClosedPnl(); }
std::optional<double> IbkrConnection::OpenPnl() const { return impl_->OpenPnl(); }
std::string IbkrConnection::PnlCurrency() const { return impl_->PnlCurrency(); }
std::vector<std::string> IbkrConnection::RecentMessages() const { return impl_->RecentMessages(); }
std::vector<ibkr::TwsPosition> IbkrConnection::Positions() const { return impl_->Positions(); }
bool IbkrConnection::NeedsAccountChoice() const { return impl_->NeedsAccountChoice(); }
bool IbkrConnection::AccountAsked() const { return impl_->AccountAsked(); }
void IbkrConnection::SetAccountAsked(bool asked) { impl_->SetAccountAsked(asked); }

boost::asio::awaitable<std::optional<std::string>> IbkrConnection::ConnectAsync(TwsConnectionSettings settings) {
    // Passes a shared_ptr, so a running attempt keeps Impl alive even if this object goes first.
    // Nothing starts until the returned awaitable is awaited.
    return Impl::ConnectAsync(impl_, std::move(settings));
}

boost::asio::awaitable<std::optional<std::string>> IbkrConnection::SelectAccountAsync(std::string account) {
    return Impl::SelectAccountAsync(impl_, std::move(account));
}

void IbkrConnection::Disconnect() { impl_->Disconnect(); }
// The destructor calls it again, so everything Dispose does has to bear a second call.
void IbkrConnection::Dispose() { impl_->Dispose(); }

}  // namespace vc::app::connections
