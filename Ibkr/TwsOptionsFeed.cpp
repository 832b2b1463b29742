/*
 * Keeps a live picture of option holdings by turning gateway callbacks into guarded maps that
 * callers read as a sorted copy. The public class only forwards to a shared link object, which the
 * reader thread also holds. After connecting, data moves in a chain: each position of a new
 * contract triggers a details request, its answer triggers a market data subscription, and the
 * computations that arrive on it fill the greeks. One mutex guards the maps and the state, and
 * events are raised after it is released.
 */
#include "Ibkr/TwsOptionsFeed.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "Core/Common/Numeric.h"
#include "Core/Common/Text.h"
#include "Core/Common/ThreadName.h"
#include "Core/Options/OptionContractText.h"
#include "Ibkr/DefaultTwsHandler.h"
#include "Ibkr/TwsClient.h"
#include "Ibkr/TwsProtocol.h"

namespace vc::ibkr {

namespace {

using core::options::OptionContractText;
using core::options::OptionGreeks;
using core::options::OptionPosition;

// Code given to the message raised when connecting throws; a connect that merely returns false
// changes the state back without this message.
constexpr std::int32_t FeedConnectFailCode = 502;

// A number the broker sent, when it is one: not NaN, not infinite, of magnitude below 1e300
// (the API's "unset" is the largest double).
bool IsBrokerNumber(double value) noexcept { return !std::isnan(value) && std::fabs(value) < 1e300; }

// Compares whole comma-separated entries, so "SMARTX" does not match. For "CBOE,SMART" the comma
// is at 4, "CBOE" fails, five characters are dropped and the remaining "SMART" matches. With no
// comma left, substr takes the rest of the text, so the last entry is tested before giving up; an
// empty list gives false.
bool ListsSmart(std::string_view validExchanges) {
    while (true) {
        const std::size_t comma = validExchanges.find(',');
        if (validExchanges.substr(0, comma) == "SMART") return true;
        if (comma == std::string_view::npos) return false;
        validExchanges.remove_prefix(comma + 1);
    }
}

}  // namespace

// Shared ownership lets the reader thread keep the link alive after its owner is gone, which is
// why it must be created through make_shared: Connect calls shared_from_this.
class TwsOptionsFeed::Link final : public DefaultTwsHandler, public std::enable_shared_from_this<Link> {
public:
    explicit Link(TwsConnectionSettings settings) : settings_(std::move(settings)) {}

    Events events;
    // Const for the link's life, so it is read without the mutex.
    const TwsConnectionSettings settings_;

    TwsConnectionState State() const {
        std::lock_guard lock(mutex_);
        return state_;
    }

    // Raises the event only on a real change, so a Disconnect followed by ConnectionClosed
    // announces the drop once. The lock is released first because a handler may call State or
    // Snapshot, which take the same non-recursive mutex.
    void SetState(TwsConnectionState state) {
        {
            std::lock_guard lock(mutex_);
            if (state_ == state) return;
            state_ = state;
        }
        if (!silenced_) events.StateChanged(state);
    }

    void Connect() {
        {
            // Test and change happen under one lock, so of two simultaneous callers only one goes
            // on; the other sees Connecting and returns.
            std::lock_guard lock(mutex_);
            if (state_ != TwsConnectionState::Disconnected || silenced_) return;
            state_ = TwsConnectionState::Connecting;
        }
        if (!silenced_) events.StateChanged(TwsConnectionState::Connecting);
        try {
            auto client = std::make_shared<TwsClient>(*this);
            {
                // Stored before the socket opens, so that Disconnect on another thread can already
                // reach this client.
                std::lock_guard lock(mutex_);
                client_ = client;
            }
            if (!client->Connect(settings_.Host, settings_.Port, settings_.ClientId)) {
                SetState(TwsConnectionState::Disconnected);
                return;
            }
            std::lock_guard lock(readerMutex_);
            // The thread captures both the link and the client by shared pointer, so neither can
            // be destroyed while ReadLoop uses them.
            reader_ = std::thread([self = shared_from_this(), client] { self->ReadLoop(*client); });
        } catch (const std::exception& e) {
            Raise({-1, FeedConnectFailCode, e.what()});
            SetState(TwsConnectionState::Disconnected);
        }
    }

    void Disconnect() {
        if (const auto client = CurrentClient()) client->Disconnect();
        SetState(TwsConnectionState::Disconnected);
    }

    // The owner goes: the socket closed (its last StateChanged raised), then no more events, the
    // reader waited for (a reader that is itself destroying the owner is left to end on its own; it
    // holds this link).
    void Shutdown() {
        Disconnect();
        silenced_ = true;
        std::thread reader;
        {
            std::lock_guard lock(readerMutex_);
            // Taking the thread out of the member means the wait below happens without holding
            // readerMutex_.
            reader.swap(reader_);
        }
        if (!reader.joinable()) return;
        if (reader.get_id() == std::this_thread::get_id())
            reader.detach();
        else
            reader.join();
    }

    bool PositionsLoaded() const {
        std::lock_guard lock(mutex_);
        return positionsLoaded_;
    }

    std::vector<OptionPosition> Snapshot() const {
        std::lock_guard lock(mutex_);
        std::vector<OptionPosition> list;
        // The map runs by account and then contract id, and the stable sort keeps that order among
        // ties, such as a call and a put of equal underlying, expiry and strike.
        for (const auto& [key, held] : held_) {
            if (!settings_.Account.empty() && key.first != settings_.Account) continue;
            const TwsContract& c = held.Contract;
            OptionPosition p;
            p.Account = key.first;
            p.ConId = key.second;
            p.Underlying = c.Symbol;
            p.Description = std::string(core::common::Text::Trim(c.LocalSymbol));
            OptionContractText::TryParseRight(c.Right, p.Right);
            p.Strike = c.Strike;
            OptionContractText::TryParseExpiry(c.LastTradeDateOrContractMonth, p.Expiry);
            p.Quantity = held.Quantity;
            p.Multiplier = OptionContractText::ParseMultiplier(c.Multiplier);
            // Greeks are kept per contract, not per account, so two accounts holding the same
            // contract show the same values.
            if (const auto g = greeks_.find(key.second); g != greeks_.end()) p.Greeks = g->second;
            list.push_back(std::move(p));
        }
        std::stable_sort(list.begin(), list.end(), [](const OptionPosition& a, const OptionPosition& b) {
            if (a.Underlying != b.Underlying) return a.Underlying < b.Underlying;
            if (a.Expiry != b.Expiry) return a.Expiry < b.Expiry;
            return a.Strike < b.Strike;
        });
        return list;
    }

private:
    struct Held {
        TwsContract Contract;
        std::int32_t Quantity = 0;
    };

    std::shared_ptr<TwsClient> CurrentClient() const {
        std::lock_guard lock(mutex_);
        return client_;
    }

    void Raise(const TwsMessage& message) {
        if (!silenced_) events.MessageReceived(message);
    }

    void RaiseChanged() {
        if (!silenced_) events.Changed();
    }

    void ReadLoop(TwsClient& client) {
        core::common::SetCurrentThreadName(ReaderThreadName);
        while (client.IsConnected()) {
            // Caught inside the loop, so a failed read is reported and reading goes on while the
            // client is connected; an exception leaving the thread function would end the process.
            try {
                client.ProcessMessages();
            } catch (const std::exception& e) {
                Raise({-1, 0, fmt::format("Error leyendo del Gateway: {}", e.what())});
            }
        }
    }

    // A request that finds the link gone is dropped: the state already says so.
    template <class Request>
    void SendQuietly(Request&& request) {
        // The shared pointer copy keeps the client alive during the request, which runs without
        // mutex_ held.
        const auto client = CurrentClient();
        if (!client || silenced_) return;
        try {
            request(*client);
        } catch (const std::exception&) {
        }
    }

    // The id is recorded before the request is sent, so the answer finds its contract. Details and
    // market data draw from one counter, so their ids never collide: with nothing in between,
    // details sent as 710000001 lead to a subscription as 710000002.
    void RequestDetails(std::int32_t conId) {
        std::int32_t id = 0;
        {
            std::lock_guard lock(mutex_);
            id = ++nextRequestId_;
            pendingDetails_[id] = conId;
        }
        TwsContract contract;
        contract.ConId = conId;
        SendQuietly([&](TwsClient& c) { c.ReqContractDetails(id, contract); });
    }

    // ---- callbacks (reader thread) ----

    void NextValidId(std::int32_t) override {
        SetState(TwsConnectionState::Connected);
        // The data type is set before positions are asked for, since the positions lead to the
        // subscriptions it must apply to.
        SendQuietly([](TwsClient& c) {
            c.ReqMarketDataType(MarketDataType);
            c.ReqPositions();
        });
    }

    void ConnectionClosed() override { SetState(TwsConnectionState::Disconnected); }

    void Position(std::string_view account, const TwsContract& contract, double position, double) override {
        if (contract.SecType != "OPT" && contract.SecType != "FOP") return;
        if (TwsProtocol::IsUnset(position)) return;  // no quantity: nothing known of the holding
        bool isNew = false;
        {
            std::lock_guard lock(mutex_);
            const std::int32_t quantity = core::common::SaturateToInt32(position);
            const std::pair<std::string, std::int32_t> key{std::string(account), contract.ConId};
            if (quantity != 0) {
                held_[key] = Held{contract, quantity};
                // True only the first time this link sees the contract. The id stays in the set
                // after a position closes, so reopening it, or holding it in a second account,
                // sends no second request.
                isNew = requested_.insert(contract.ConId).second;
            } else {
                // A quantity of zero means the position is closed.
                held_.erase(key);
            }
        }
        if (isNew) RequestDetails(contract.ConId);
        RaiseChanged();
    }

    void PositionEnd() override {
        {
            std::lock_guard lock(mutex_);
            positionsLoaded_ = true;
        }
        RaiseChanged();
    }

    void ContractDetails(std::int32_t reqId, const TwsContractDetails& details) override {
        std::int32_t id = 0;
        TwsContract contract = details.Contract;
        {
            std::lock_guard lock(mutex_);
            const auto pending = pendingDetails_.find(reqId);
            if (pending == pendingDetails_.end()) return;
            const std::int32_t conId = pending->second;
            // Removing the entry makes the first answer the only one that subscribes; further
            // details for the same request find nothing and return.
            pendingDetails_.erase(pending);
            id = ++nextRequestId_;
            marketData_[id] = conId;
        }
        // Only "OPT" contracts are rerouted; an "FOP" keeps the exchange its details gave.
        if (contract.SecType == "OPT" && ListsSmart(details.ValidExchanges)) contract.Exchange = "SMART";
        SendQuietly([&](TwsClient& c) { c.ReqMktData(id, contract, "", false, false); });
    }

    void TickOptionComputation(const TwsOptionComputation& o) override {
        if (o.Field != 13 && o.Field != 83) return;
        // Without a usable delta and a positive underlying price the whole tick is dropped and the
        // previous greeks stay. Other unset values become zero: delta 0.45, underlying 100 and an
        // unset gamma are stored with gamma 0.
        if (!IsBrokerNumber(o.Delta) || !IsBrokerNumber(o.UndPrice) || o.UndPrice <= 0) return;
        const auto orZero = [](double v) { return IsBrokerNumber(v) ? v : 0.0; };
        {
            std::lock_guard lock(mutex_);
            const auto line = marketData_.find(o.TickerId);
            if (line == marketData_.end()) return;
            greeks_[line->second] = OptionGreeks{o.Delta,           orZero(o.Gamma),    orZero(o.Vega),
                                                 orZero(o.Theta),   orZero(o.ImpliedVol), o.UndPrice,
                                                 orZero(o.OptPrice)};
        }
        RaiseChanged();
    }

    void Error(std::int32_t id, std::int64_t, std::int32_t code, std::string_view message,
               std::string_view) override {
        // Every broker message is passed on with its id and code, and changes no state here.
        Raise({id, code, std::string(message)});
    }

    mutable std::mutex mutex_;
    TwsConnectionState state_ = TwsConnectionState::Disconnected;
    std::shared_ptr<TwsClient> client_;
    std::map<std::pair<std::string, std::int32_t>, Held> held_;
    std::map<std::int32_t, OptionGreeks> greeks_;
    // Details request id to contract id, until answered.
    std::map<std::int32_t, std::int32_t> pendingDetails_;
    // Market data request id to contract id; computations are matched through it.
    std::map<std::int32_t, std::int32_t> marketData_;
    std::set<std::int32_t> requested_;
    std::int32_t nextRequestId_ = FirstRequestIdBase;
    bool positionsLoaded_ = false;
    // Atomic because it is read outside mutex_, just before events are raised and requests sent.
    std::atomic<bool> silenced_{false};
    std::mutex readerMutex_;
    std::thread reader_;
};

// The public events are references into the link, so link_ has to be initialised before them.
TwsOptionsFeed::TwsOptionsFeed(TwsConnectionSettings settings)
    : link_(std::make_shared<Link>(std::move(settings))),
      StateChanged(link_->events.StateChanged),
      MessageReceived(link_->events.MessageReceived),
      Changed(link_->events.Changed) {}

// The link itself may outlive this call when the reader thread still holds it.
TwsOptionsFeed::~TwsOptionsFeed() { link_->Shutdown(); }

const TwsConnectionSettings& TwsOptionsFeed::Settings() const noexcept { return link_->settings_; }
TwsConnectionState TwsOptionsFeed::State() const { return link_->State(); }
void TwsOptionsFeed::Connect() { link_->Connect(); }
void TwsOptionsFeed::Disconnect() { link_->Disconnect(); }
std::vector<core::options::OptionPosition> TwsOptionsFeed::Snapshot() const { return link_->Snapshot(); }
bool TwsOptionsFeed::PositionsLoaded() const { return link_->PositionsLoaded(); }

}  // namespace vc::ibkr
