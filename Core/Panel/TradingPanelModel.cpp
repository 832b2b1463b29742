/*
 * Decides where a trading panel's orders go (simulated, IBKR, Rithmic or a copy group) and opens,
 * replaces and closes the session for it. Changes of links, groups, instrument mode or destination
 * lead to Rebind, which compares the wanted session with the one open or opening. An open takes a
 * new number from openGeneration_, detaches the old session at once through CloseSessionAsync and
 * goes on in a coroutine, which checks that the panel lives and the number is current before
 * Install adopts the new session. Signal handlers pass through eventGate_ and mostly post to the
 * UI executor, where the panel's state is changed.
 */
#include "Core/Panel/TradingPanelModel.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>

#include "Core/Brokers/Ib/IIbGateway.h"
#include "Core/Brokers/Sim/SimulatedTradingSession.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/MonotonicClock.h"
#include "Core/Common/Text.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Copy/CopyGroupStore.h"
#include "Core/Copy/GroupTradingSession.h"
#include "Core/Market/Tick.h"
#include "Core/Panel/TradingDestinations.h"
#include "Core/Settings/Preferences.h"

namespace vc::core::panel {

namespace asio = boost::asio;
using brokers::SimulatedTradingSession;
using common::InvalidOperationError;

namespace {

constexpr std::string_view RithmicDataMissing =
    "Sin los datos de Rithmic no se puede averiguar el contrato (mira los mensajes en Conexiones)";
constexpr std::string_view NoIbAccount = "El Gateway no ha indicado la cuenta: indícala en Conexiones";

// The failures an open reports on the message line: a time-out or an invalid operation, and for
// Rithmic and group opens also a cancellation or an input/output error.
bool IsReportedOpenFailure(const std::exception_ptr& error, bool broad) {
    try {
        // The type behind an exception_ptr shows itself only when it is thrown again, so the catch
        // clauses do the sorting.
        std::rethrow_exception(error);
    } catch (const common::TimeoutError&) {
        return true;
    } catch (const InvalidOperationError&) {
        return true;
    } catch (const common::OperationCanceledError&) {
        return broad;
    } catch (const std::system_error&) {
        return broad;
    } catch (...) {
        return false;
    }
}

}  // namespace

TradingPanelModel::TradingPanelModel(Services services)
    : services_(std::move(services)),
      alive_(std::make_shared<bool>(true)),
      ownLookups_(std::make_shared<IbContractLookups>()) {
    // IbLookupWaits and OpenIbRest read the clock without a null check, so one is always put in
    // place here.
    if (!services_.Clock) services_.Clock = common::MonotonicClock::Steady();
    if (services_.Destinations)
        groupsChanged_ = services_.Destinations->GroupsChanged.connect(
            eventGate_.Wrap([this] { PostToUi([this] { ReloadGroups(); }); }));
    RebuildDestinationChoices();
    // Any thread: one rebind waiting at most, however many changes the links raise.
    if (services_.Links)
        linksChanged_ = services_.Links->Changed(eventGate_.Wrap([this] {
            if (rebindPosted_.exchange(true)) return;
            PostToUi([this] {
                // Cleared before the rebind, not after it: a change raised while Rebind runs then
                // posts another turn instead of being lost.
                rebindPosted_ = false;
                Rebind();
            });
        }));
    Refresh();
}

TradingPanelModel::~TradingPanelModel() {
    // The gate closes before the signals are disconnected, so that a handler already on its way is
    // stopped as well. The session's closing has to be awaited and is therefore not started here;
    // ShutDownAsync does that.
    eventGate_.Close();
    linksChanged_.disconnect();
    groupsChanged_.disconnect();
    sessionConnections_.clear();
}

asio::awaitable<void> TradingPanelModel::WhileAlive(std::weak_ptr<bool> alive, asio::awaitable<void> work) {
    // The work starts on a later turn of the executor: a panel gone by then is never touched.
    if (alive.expired()) co_return;
    co_await std::move(work);
}

// Exceptions a coroutine lets out, such as the failures the opens rethrow because they do not
// report them, end in the log here. The completion handler captures nothing of the panel, which
// may be gone by then.
void TradingPanelModel::Spawn(asio::awaitable<void> work) {
    asio::co_spawn(services_.Ui, WhileAlive(alive_, std::move(work)), [](const std::exception_ptr& error) {
        if (error) common::AppLog::Uncaught("TradingPanel", error);
    });
}

void TradingPanelModel::PostToUi(std::function<void()> work) {
    // The posted handler can run after the panel is destroyed, so it carries a weak reference to
    // alive_ and tests it before it touches anything reached through the captured this.
    asio::post(services_.Ui, [alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
        if (!alive.expired()) work();
    });
}

std::optional<market::Instrument> TradingPanelModel::TradingInstrument() const {
    if (!instrument_) return std::nullopt;
    // Both the preference and the instrument must ask for cross trading; otherwise the orders go
    // to the instrument of the chart itself.
    if (crossTrading_ && instrument_->IsCrossTrading()) return instrument_->TradeInstrument();
    return instrument_;
}

// Destinations ------------------------------------------------------------------------------------

void TradingPanelModel::RebuildDestinationChoices() {
    // The selection is remembered by its label because positions shift: the first group is at
    // index 2 without Rithmic and at index 3 with it. When the label has gone, as after a group is
    // deleted, the selection falls back to index 0, "Simulado".
    std::optional<std::string> remembered;
    if (selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(choices_.size()))
        remembered = choices_[static_cast<std::size_t>(selectedIndex_)].Label;
    choices_.clear();
    choices_.push_back({DestinationKind::Simulated, std::nullopt, "Simulado"});
    choices_.push_back({DestinationKind::Ibkr, std::nullopt, "IBKR"});
    if (services_.Links && services_.Links->Rithmic().Present)
        choices_.push_back({DestinationKind::Rithmic, std::nullopt, "Rithmic"});
    if (services_.Destinations && services_.Destinations->Groups)
        for (copy::CopyGroup& group : services_.Destinations->Groups->Load()) {
            std::string label = "Grupo: " + group.Name;
            // A group's entry also carries the Ibkr kind. It does not route the session, since
            // Rebind looks at selectedGroup_ before destination_.
            choices_.push_back({DestinationKind::Ibkr, std::move(group), std::move(label)});
        }
    selectedIndex_ = 0;
    if (remembered)
        for (std::size_t i = 0; i < choices_.size(); ++i)
            if (choices_[i].Label == *remembered) {
                selectedIndex_ = static_cast<int>(i);
                break;
            }
    destination_ = choices_[static_cast<std::size_t>(selectedIndex_)].Kind;
    selectedGroup_ = choices_[static_cast<std::size_t>(selectedIndex_)].Group;
    ChoicesChanged();
}

void TradingPanelModel::ChooseDestination(int index) {
    if (index < 0 || index >= static_cast<int>(choices_.size())) return;
    // The user's own choice of the broker tries its contract again at once.
    if (choices_[static_cast<std::size_t>(index)].Kind == DestinationKind::Ibkr && services_.Links) {
        const IbLinkState ib = services_.Links->Ib();
        const std::optional<market::Instrument> trading = TradingInstrument();
        const std::shared_ptr<IbContractLookups> lookups = LookupsOf(ib);
        // Dropping a failed look-up also drops its wait, so the Rebind below can ask at once. One
        // still under way is left alone, because forgetting it would let a second look-up of the
        // same contract start beside it.
        if (ib.Gateway && trading)
            if (const IbContractLookups::Lookup* lookup = lookups->Find(ib.Gateway, trading->Symbol);
                lookup && !lookup->UnderWay())
                lookups->Forget(ib.Gateway, trading->Symbol);
    }
    followsChartSource_ = false;
    selectedIndex_ = index;
    destination_ = choices_[static_cast<std::size_t>(index)].Kind;
    selectedGroup_ = choices_[static_cast<std::size_t>(index)].Group;
    if (instrument_) Rebind();
}

void TradingPanelModel::SelectDestination(DestinationKind kind) {
    destination_ = kind;
    selectedGroup_.reset();
    selectedIndex_ = 0;
    // Group entries are passed over, as they share the Ibkr kind with the plain "IBKR" entry.
    for (std::size_t i = 0; i < choices_.size(); ++i)
        if (!choices_[i].Group && choices_[i].Kind == kind) {
            selectedIndex_ = static_cast<int>(i);
            break;
        }
    ChoicesChanged();
}

void TradingPanelModel::ReloadGroups() {
    if (shutDown_) return;
    const bool hadGroup = selectedGroup_.has_value();
    RebuildDestinationChoices();
    // The key covers the group's name, accounts and multipliers. Clearing it makes RebindGroup
    // open the group again even when these are the same as before, which is needed because the
    // session is closed just below.
    groupKey_.reset();
    if (hadGroup && instrument_) {
        Spawn(CloseSessionAsync());
        Rebind();
    }
}

// Rebinding ---------------------------------------------------------------------------------------

void TradingPanelModel::Rebind() {
    // Safe to call repeatedly: each branch first looks whether the session, or the open under way,
    // already fits and then returns without touching it. Without an instrument no session is
    // opened, and whatever was open is closed.
    if (shutDown_) return;
    const IbLinkState ib = services_.Links ? services_.Links->Ib() : IbLinkState{};
    const std::optional<market::Instrument> trading = TradingInstrument();
    const std::optional<std::string> symbol = trading ? std::optional(trading->Symbol) : std::nullopt;
    // The keys stand only for the destination that is selected.
    if (!selectedGroup_) groupKey_.reset();
    if (selectedGroup_ || destination_ != DestinationKind::Rithmic) rithmicKey_.reset();

    if (selectedGroup_) {
        RebindGroup(symbol);
        return;
    }
    if (instrument_ && destination_ == DestinationKind::Simulated) {
        // A simulated session on the same symbol is kept, so a notice from the broker links does
        // not throw away its position and orders.
        if (session_ && session_->IsSimulated() && sessionSymbol_ == symbol) return;
        OpenSimulatedSession(*trading);
        return;
    }
    if (destination_ == DestinationKind::Rithmic) {
        RebindRithmic(symbol);
        return;
    }
    if (ib.Gateway && ib.State == LinkState::Connected && instrument_) {
        // The gateway is compared by identity: a link that comes back with another gateway object
        // gets a new session even for the same symbol.
        if (session_ && sessionGateway_ == ib.Gateway && sessionSymbol_ == symbol) return;
        // The link's notices come by the hundred while it flaps, to every panel: one look-up of a
        // contract at a time, and one that failed is tried again only when its wait is over or the
        // broker link held again. Meanwhile the panel says what the look-up says.
        if (const IbContractLookups::Lookup* lookup = LookupsOf(ib)->Find(ib.Gateway, *symbol);
            lookup && IbLookupWaits(*lookup, ib)) {
            // A session still here belongs to another symbol or gateway, or to another
            // destination, so it must not stay open under the look-up's message while the wait
            // lasts.
            if (session_) Spawn(CloseSessionAsync());
            const std::string line =
                lookup->Failures > 0 ? lookup->Failure : "Buscando el contrato de " + *symbol + "…";
            // The refresh is skipped when the line already says this, which keeps a flapping link
            // from redrawing the panel at every notice.
            if (view_.Message != line) {
                view_.Message = line;
                Refresh();
            }
            return;
        }
        OpenIbSession(ib.Gateway, *trading);
        return;
    }
    CloseSessionAndRefresh();
}

std::shared_ptr<IbContractLookups> TradingPanelModel::LookupsOf(const IbLinkState& ib) const {
    // Panels given the same table by the link share one look-up and its waits; without such a
    // table the panel falls back to its own.
    return ib.Lookups ? ib.Lookups : ownLookups_;
}

bool TradingPanelModel::IbLookupWaits(const IbContractLookups::Lookup& lookup, const IbLinkState& ib) const {
    // A look-up that was abandoned without failing has no asker and no failures, so it holds
    // nobody back. After a failure both conditions must hold to go on waiting: the retry time is
    // still ahead and the link has not settled again since the question was asked.
    if (lookup.UnderWay()) return true;
    if (lookup.Failures == 0) return false;
    return services_.Clock->Now() < lookup.RetryAt && ib.SettledRestorations == lookup.Restorations;
}

void TradingPanelModel::CloseSessionAndRefresh() {
    Spawn(CloseSessionAsync());
    Refresh();
}

void TradingPanelModel::RebindRithmic(const std::optional<std::string>& symbol) {
    const RithmicLinkState rithmic = services_.Links ? services_.Links->Rithmic() : RithmicLinkState{};
    if (rithmic.Present && rithmic.Account && rithmic.State == LinkState::Connected && instrument_) {
        if (session_ && sessionRithmicAccount_ == rithmic.Account && sessionSymbol_ == symbol) return;
        // The key stays after a failed open too, so the same account and symbol are not tried at
        // every notice. It is cleared when the link stops being connected or another destination
        // is selected, and the next rebind may then try again.
        if (rithmicKey_ && rithmicKey_->Account == rithmic.Account && rithmicKey_->Symbol == *symbol) return;
        OpenRithmicSession(rithmic.Account, *TradingInstrument());
        return;
    }
    rithmicKey_.reset();
    CloseSessionAndRefresh();
}

void TradingPanelModel::RebindGroup(const std::optional<std::string>& symbol) {
    const copy::CopyGroup group = *selectedGroup_;
    std::vector<std::string> missing;
    // The signature joins each member's account and multiplier, so adding a member or changing one
    // multiplier makes a different key and opens the group again, although its name is unchanged.
    std::string signature;
    for (const copy::CopyLink& member : group.Members()) {
        if (!IsMemberConnected(member.Account)) missing.push_back(member.Account);
        if (!signature.empty()) signature += "|";
        signature += member.Account + std::to_string(member.Multiplier);
    }
    const std::optional<market::Instrument> trading = TradingInstrument();
    if (trading && missing.empty()) {
        GroupKey key{group.Name, *symbol, signature};
        // An equal key means this group is already open, is being opened or has failed as it
        // stands; in each case nothing is started. A member that disconnects clears the key below,
        // and its return then opens the group afresh.
        if (groupKey_ == key) return;
        groupKey_ = std::move(key);
        OpenGroupSession(group, *trading);
        return;
    }
    groupKey_.reset();
    Spawn(CloseSessionAsync());
    if (!trading || missing.empty()) {
        view_.Message.clear();
    } else {
        std::string accounts;
        for (const std::string& account : missing) accounts += (accounts.empty() ? "" : ", ") + account;
        view_.Message = "Grupo " + group.Name + ": conecta antes " + accounts;
    }
    Refresh();
}

bool TradingPanelModel::IsMemberConnected(const std::string& name) const {
    if (!services_.Destinations || !services_.Destinations->Connections || !services_.Links) return false;
    // An IBKR profile is matched with the link by host and port, a Rithmic one by its connection
    // name. A link connected through some other profile therefore does not count for this member.
    const std::optional<connections::Connection> profile = services_.Destinations->Connections->Find(name);
    if (!profile) return false;
    if (profile->Kind == connections::ConnectionKind::Ibkr) {
        const IbLinkState ib = services_.Links->Ib();
        return ib.State == LinkState::Connected && ib.Gateway && common::Text::EqualsIgnoreCase(ib.Host, profile->Host) &&
               ib.Port == profile->Port;
    }
    if (profile->Kind == connections::ConnectionKind::Rithmic) {
        const RithmicLinkState rithmic = services_.Links->Rithmic();
        return rithmic.Present && rithmic.State == LinkState::Connected && rithmic.ConnectionName == name;
    }
    return false;
}

// Opening -----------------------------------------------------------------------------------------

void TradingPanelModel::OpenSimulatedSession(market::Instrument instrument) {
    const std::uint32_t generation = ++openGeneration_;
    // CloseSessionAsync runs its detaching part right here, while the argument is evaluated, so
    // session_ is already empty when the spawned coroutine begins. Only the slow closing is left
    // for it to await.
    Spawn(OpenSimulatedRest(std::move(instrument), generation, CloseSessionAsync()));
}

asio::awaitable<void> TradingPanelModel::OpenSimulatedRest(market::Instrument instrument, std::uint32_t generation,
                                                           asio::awaitable<void> closing) {
    const std::weak_ptr<bool> alive = alive_;
    co_await std::move(closing);
    // The order matters: IsCurrent belongs to the panel and may be called only once the local weak
    // pointer has shown that the panel is still there. The same pair follows the awaits of the
    // other opens.
    if (alive.expired() || !IsCurrent(generation)) co_return;
    auto session = std::make_shared<SimulatedTradingSession>(instrument, SimulatedMaxQuantity,
                                                             replayClock_ ? "Replay" : "SIMULADO");
    if (replayClock_) session->SetClock(replayClock_);
    Install(session, instrument.Symbol, instrument.Symbol, false);
}

void TradingPanelModel::OpenIbSession(std::shared_ptr<brokers::IIbGateway> gateway, market::Instrument instrument) {
    const IbLinkState ib = services_.Links ? services_.Links->Ib() : IbLinkState{};
    std::shared_ptr<IbContractLookups> lookups = LookupsOf(ib);
    const std::uint32_t generation = ++openGeneration_;
    IbContractLookups::Lookup& lookup = lookups->Make(gateway, instrument.Symbol);
    // Filled in before the coroutine starts, so that a rebind of any panel sharing the table finds
    // the look-up under way. The asker is held weakly and ends the look-up when its panel goes.
    lookup.Asker = alive_;
    lookup.Generation = generation;
    lookup.Restorations = ib.SettledRestorations;
    Spawn(OpenIbRest(std::move(gateway), std::move(instrument), generation, std::move(lookups), CloseSessionAsync()));
}

asio::awaitable<void> TradingPanelModel::OpenIbRest(std::shared_ptr<brokers::IIbGateway> gateway,
                                                    market::Instrument instrument, std::uint32_t generation,
                                                    std::shared_ptr<IbContractLookups> lookups,
                                                    asio::awaitable<void> closing) {
    const std::weak_ptr<bool> alive = alive_;
    // The look-up of this open while it is under way (a panel gone ends it by itself).
    const auto mine = [&]() -> IbContractLookups::Lookup* {
        IbContractLookups::Lookup* lookup = lookups->Find(gateway, instrument.Symbol);
        // Neither pointer ordering before the other means that both refer to the same panel, even
        // if it has expired. The generation alone would not do: two panels sharing the table can
        // both be at number 3.
        const bool same = lookup && lookup->Generation == generation && !lookup->Asker.owner_before(alive) &&
                          !alive.owner_before(lookup->Asker);
        return same ? lookup : nullptr;
    };
    co_await std::move(closing);
    if (alive.expired()) co_return;
    // A retry keeps the failure on the line until it succeeds or fails otherwise.
    const std::string told = mine() && mine()->Failures > 0 ? mine()->Failure : std::string();
    view_.Message = told.empty() ? "Buscando el contrato de " + instrument.Symbol + "…" : told;
    Refresh();
    std::exception_ptr failure;
    try {
        const IbContract contract = co_await services_.Factory->ResolveIbContractAsync(gateway, instrument);
        if (alive.expired()) co_return;
        if (!IsCurrent(generation)) {
            // Another open has replaced this one. Releasing the asker frees the contract for the
            // next look-up, and Failures stays as it was because nothing failed, so no wait is
            // added.
            if (IbContractLookups::Lookup* lookup = mine()) lookup->Asker.reset();
            co_return;
        }
        // Read after the look-up and not before it, since the link's state may have changed during
        // the await. An empty account is handled as a failure of the open and gets a retry time
        // like the others.
        const std::string account = services_.Links->Ib().Account;
        if (account.empty()) throw InvalidOperationError(std::string(NoIbAccount));
        SessionPtr session =
            services_.Factory->CreateIbSession(gateway, account, contract, instrument, BrokerMaxQuantity);
        // Success removes the entry with its count of failures, so a later look-up of this symbol
        // starts again from the shortest wait.
        if (mine()) lookups->Forget(gateway, instrument.Symbol);
        // Install does not set this. Rebind compares it with the link's gateway, and without it
        // would take the new session for a wrong one and open another at the next notice.
        sessionGateway_ = gateway;
        Install(std::move(session), instrument.Symbol, contract.LocalSymbol, true);
        services_.Factory->RefreshIbPositions(gateway);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || alive.expired()) co_return;
    const std::string message = common::ExceptionMessage(failure);
    if (IbContractLookups::Lookup* failed = mine()) {
        failed->Asker.reset();
        // The wait doubles with each earlier failure: the first failure waits IbRetryFirst, the
        // third (Failures is 2 here) four times that. The exponent stops at 6, a factor of 64,
        // which also keeps the shift in range, and IbRetryLongest caps the result.
        const std::int32_t doublings = std::min(failed->Failures, 6);
        failed->RetryAt = services_.Clock->Now() + std::min<std::chrono::nanoseconds>(
                                                       IbRetryFirst * (std::int64_t{1} << doublings), IbRetryLongest);
        ++failed->Failures;
        failed->Failure = message;
    }
    // Comes after the bookkeeping above, so a failure of an unexpected type also has its retry
    // time before it leaves for the log.
    if (!IsReportedOpenFailure(failure, false)) std::rethrow_exception(failure);
    if (!IsCurrent(generation)) {
        Refresh();
        co_return;
    }
    view_.Message = message;
    // A retry that fails with the same text as before is not logged again.
    if (message != told) common::AppLog::Warning("Panel de operativa: " + message + " (se vuelve a intentar más tarde)");
    Refresh();
}

void TradingPanelModel::OpenRithmicSession(std::shared_ptr<void> account, market::Instrument instrument) {
    // Set before the coroutine starts, so that notices arriving during the look-up find the key in
    // RebindRithmic and do not open a second session.
    rithmicKey_ = RithmicKey{account, instrument.Symbol};
    const std::uint32_t generation = ++openGeneration_;
    Spawn(OpenRithmicRest(std::move(account), std::move(instrument), generation, CloseSessionAsync()));
}

asio::awaitable<void> TradingPanelModel::OpenRithmicRest(std::shared_ptr<void> account, market::Instrument instrument,
                                                         std::uint32_t generation, asio::awaitable<void> closing) {
    const std::weak_ptr<bool> alive = alive_;
    co_await std::move(closing);
    if (alive.expired() || !IsCurrent(generation)) co_return;
    view_.Message = "Buscando el contrato de " + instrument.Symbol + "…";
    Refresh();
    // A copy of its own, because the factory is still needed to close an unwanted session after
    // the panel may have gone.
    const std::shared_ptr<IPanelSessionFactory> factory = services_.Factory;
    std::exception_ptr failure;
    try {
        if (!services_.Links->Rithmic().HasDataHub) throw InvalidOperationError(std::string(RithmicDataMissing));
        const std::optional<std::string> contract = co_await factory->ResolveRithmicContractAsync(instrument);
        if (!contract) throw InvalidOperationError("Rithmic no conoce ningún contrato de " + instrument.Symbol);
        if (alive.expired() || !IsCurrent(generation)) co_return;
        SessionPtr session = co_await factory->CreateRithmicSessionAsync(account, instrument, *contract,
                                                                         BrokerMaxQuantity);
        if (alive.expired() || !IsCurrent(generation)) {
            // The session was created but never installed, so CloseSessionAsync knows nothing of
            // it and it has to be closed here.
            co_await factory->CloseRithmicSessionAsync(account, std::move(session));
            co_return;
        }
        // CloseTaken needs the account to close the session through the factory, and RebindRithmic
        // compares it to see that the session fits.
        sessionRithmicAccount_ = account;
        Install(std::move(session), instrument.Symbol, *contract, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || alive.expired()) co_return;
    if (!IsReportedOpenFailure(failure, true)) std::rethrow_exception(failure);
    if (IsCurrent(generation)) view_.Message = common::ExceptionMessage(failure);
    Refresh();
}

void TradingPanelModel::OpenGroupSession(copy::CopyGroup group, market::Instrument instrument) {
    const std::uint32_t generation = ++openGeneration_;
    Spawn(OpenGroupRest(std::move(group), std::move(instrument), generation, CloseSessionAsync()));
}

asio::awaitable<void> TradingPanelModel::OpenGroupRest(copy::CopyGroup group, market::Instrument instrument,
                                                       std::uint32_t generation, asio::awaitable<void> closing) {
    const std::weak_ptr<bool> alive = alive_;
    co_await std::move(closing);
    if (alive.expired() || !IsCurrent(generation)) co_return;
    view_.Message = "Preparando el grupo " + group.Name + "…";
    Refresh();
    std::map<std::string, SessionPtr> sessions;
    std::vector<Operation> closers;
    bool real = false;
    std::string label = instrument.Symbol;
    std::exception_ptr failure;
    try {
        for (const copy::CopyLink& member : group.Members()) {
            MemberSession opened = co_await CreateMemberSessionAsync(member.Account, instrument);
            // Noted before the account check below, so a member refused for sharing an account is
            // closed along with those opened before it.
            closers.push_back(opened.Close);
            // Two members on one broker account (two profiles of one gateway) would both trade it.
            const std::string account = opened.Session->Account();
            for (const auto& [name, other] : sessions)
                if (name != member.Account && common::Text::EqualsIgnoreCase(other->Account(), account))
                    throw InvalidOperationError(name + " y " + member.Account + " operarían la misma cuenta " +
                                                account + ": cada miembro del grupo necesita su propia cuenta");
            sessions[member.Account] = opened.Session;
            // One real member is enough to make the whole group count as real.
            real = real || opened.IsReal;
            if (member.Account == group.Master) label = opened.LocalSymbol;
        }
    } catch (...) {
        // A co_await is not allowed inside a catch handler, so the failure is kept and the members
        // already opened are closed after it.
        failure = std::current_exception();
    }
    if (failure) {
        if (!IsReportedOpenFailure(failure, true)) std::rethrow_exception(failure);
        for (Operation& close : closers) co_await close();
        if (alive.expired()) co_return;
        if (IsCurrent(generation)) view_.Message = "Grupo " + group.Name + ": " + common::ExceptionMessage(failure);
        Refresh();
        co_return;
    }
    // All members are open, but the panel has gone or moved on; none of them was installed, so
    // each is closed here.
    if (alive.expired() || !IsCurrent(generation)) {
        for (Operation& close : closers) co_await close();
        co_return;
    }
    auto session = std::make_shared<copy::GroupTradingSession>(group, sessions);
    // Both are set before Install: once session_ is the group, IsRealAccount answers from
    // groupIsReal_, and a later close needs the members' closers.
    memberClosers_ = std::move(closers);
    groupIsReal_ = real;
    // The members' refusals reach the panel through the group, each with its account.
    Install(std::move(session), instrument.Symbol, label, true);
}

asio::awaitable<TradingPanelModel::MemberSession> TradingPanelModel::CreateMemberSessionAsync(
    std::string name, market::Instrument instrument) {
    std::optional<connections::Connection> profile;
    if (services_.Destinations && services_.Destinations->Connections)
        profile = services_.Destinations->Connections->Find(name);
    if (!profile) throw InvalidOperationError(name + " no está entre las conexiones guardadas");
    if (!IsMemberConnected(name)) throw InvalidOperationError(name + " no está conectada");
    const std::shared_ptr<IPanelSessionFactory> factory = services_.Factory;
    if (profile->Kind != connections::ConnectionKind::Ibkr) {
        const RithmicLinkState rithmic = services_.Links->Rithmic();
        if (!rithmic.Account) throw InvalidOperationError(name + " no está conectada");
        if (!rithmic.HasDataHub) throw InvalidOperationError(std::string(RithmicDataMissing));
        const std::optional<std::string> contract = co_await factory->ResolveRithmicContractAsync(instrument);
        if (!contract) throw InvalidOperationError("Rithmic no conoce ningún contrato de " + instrument.Symbol);
        SessionPtr session =
            co_await factory->CreateRithmicSessionAsync(rithmic.Account, instrument, *contract, BrokerMaxQuantity);
        // The closer holds the factory, the account and the session itself, so it can still run
        // when the panel has let go of them.
        Operation close = [factory, account = rithmic.Account, session] {
            return factory->CloseRithmicSessionAsync(account, session);
        };
        // An account whose paper state is unknown counts as real; only a definite yes makes it
        // paper.
        co_return MemberSession{session, std::move(close), *contract, !rithmic.IsPaper || !*rithmic.IsPaper};
    }
    const IbLinkState ib = services_.Links->Ib();
    const IbContract contract = co_await factory->ResolveIbContractAsync(ib.Gateway, instrument);
    // Read again because the look-up was awaited: the account and the live-port flag should be
    // those of the link now.
    const IbLinkState now = services_.Links->Ib();
    if (now.Account.empty()) throw InvalidOperationError(std::string(NoIbAccount));
    SessionPtr session = factory->CreateIbSession(ib.Gateway, now.Account, contract, instrument, BrokerMaxQuantity);
    factory->RefreshIbPositions(ib.Gateway);
    Operation close = [session] { return session->DisposeAsync(); };
    co_return MemberSession{session, std::move(close), contract.LocalSymbol, now.IsLivePort};
}

void TradingPanelModel::Install(SessionPtr session, const std::string& symbol, const std::string& label,
                                bool rejections) {
    sessionConnections_.clear();
    // Handlers compare the serial instead of capturing the session, which would otherwise be kept
    // alive by its own subscriptions.
    const std::uint64_t serial = session->Serial();
    // Events of a session that is no longer the panel's are dropped on arrival.
    auto current = [this, serial] { return session_ && session_->Serial() == serial; };
    sessionConnections_.emplace_back(session->SnapshotChanged(eventGate_.Wrap([this, current](const brokers::TradingSnapshotPtr&) {
        PostToUi([this, current] {
            if (current()) Refresh();
        });
    })));
    sessionConnections_.emplace_back(
        session->ExecutionReported(eventGate_.Wrap([this, current](const brokers::ExecutionReport& report) {
            // The report is copied into the posted work, since the reference may not outlive the
            // signal call.
            PostToUi([this, current, report] {
                if (!current()) return;
                NoteExecution(report);
                ExecutionReported(report);
            });
        })));
    // The divergence line of a copy group reads every member's position.
    if (auto* group = dynamic_cast<copy::GroupTradingSession*>(session.get()))
        sessionConnections_.emplace_back(group->MembersChanged(eventGate_.Wrap([this, current] {
            PostToUi([this, current] {
                if (current()) Refresh();
            });
        })));
    if (!session->IsSimulated())
        sessionConnections_.emplace_back(session->Faulted(eventGate_.Wrap([this, current](const std::exception_ptr& error) {
            PostToUi([this, current, message = common::ExceptionMessage(error)] {
                if (current()) SetMessage("Error interno: " + message);
            });
        })));
    // The subscriptions above may fire before this line, but their posted work runs on a later
    // turn, when current() already sees the new session.
    session_ = session;
    // The cast gives null for a broker or group session, and FeedReplayTicks then drops its ticks.
    replaySession_.store(std::dynamic_pointer_cast<SimulatedTradingSession>(session));
    ArmIfWanted(session);
    if (rejections)
        sessionConnections_.emplace_back(
            session->OrderRejected(eventGate_.Wrap([this](const std::string& reason) { RejectedByBroker(reason); })));
    sessionSymbol_ = symbol;
    sessionLabel_ = label;
    protectionLooked_ = false;
    stopGoneUntold_ = false;
    cancelledStops_.clear();
    view_.Message.clear();
    Refresh();
}

// Closing -----------------------------------------------------------------------------------------

asio::awaitable<void> TradingPanelModel::CloseSessionAsync() {
    // This is a plain function that returns an awaitable, not a coroutine: the panel's fields are
    // emptied during the call, and only CloseTaken waits to be awaited. As a coroutine it would
    // empty them later, and could then take away a session installed in the meantime.
    TakenSession taken{std::move(session_), std::move(sessionRithmicAccount_), std::move(memberClosers_)};
    session_.reset();
    sessionRithmicAccount_.reset();
    sessionGateway_.reset();
    sessionSymbol_.reset();
    memberClosers_.clear();
    sessionConnections_.clear();
    replaySession_.store(nullptr);
    // What the line says of the position of the session left goes with it.
    if (!positionMessage_.empty() && view_.Message == positionMessage_) view_.Message.clear();
    DiscardAllPlans();
    view_.ToggleChecked = false;
    return CloseTaken(std::move(taken), services_.Factory);
}

asio::awaitable<void> TradingPanelModel::CloseTaken(TakenSession taken, std::shared_ptr<IPanelSessionFactory> factory) {
    // The members' closers run before the group session is disposed. The function uses nothing but
    // its parameters, so once started it can finish without the panel. A Rithmic session is closed
    // through the factory with its account, other sessions by their own DisposeAsync.
    for (Operation& close : taken.Closers) co_await close();
    if (taken.Session && taken.RithmicAccount && factory)
        co_await factory->CloseRithmicSessionAsync(taken.RithmicAccount, taken.Session);
    else if (taken.Session)
        co_await taken.Session->DisposeAsync();
}

// Replay and quotes -------------------------------------------------------------------------------

void TradingPanelModel::UseReplayAccount(ReplayClock clock) {
    replayClock_ = std::move(clock);
    // Opens directly instead of through Rebind, which would keep a simulated session on the same
    // symbol and so leave it without the new clock.
    if (instrument_) OpenSimulatedSession(*TradingInstrument());
}

void TradingPanelModel::FeedReplayTicks(std::span<const market::Tick> ticks) {
    // Loaded once into a local pointer, which keeps the session alive through the whole batch even
    // if the panel closes it meanwhile.
    const std::shared_ptr<SimulatedTradingSession> session = replaySession_.load();
    if (!session) return;
    for (const market::Tick& tick : ticks) {
        // A tick has one price, so it stands for both bid and ask: a tick at 5012.25 is quoted as
        // 5012.25 / 5012.25, with no spread.
        session->SetLastQuote(tick.Price, tick.Price);
        session->OnQuote(tick.Price, tick.Price);
    }
}

void TradingPanelModel::FeedSimulatedQuote() {
    // With a replay clock the prices come from FeedReplayTicks; adding the chart's quote would mix
    // two sources in one account.
    if (replayClock_) return;
    const auto session = std::dynamic_pointer_cast<SimulatedTradingSession>(session_);
    if (!session) return;
    const std::shared_ptr<const chart::ChartSnapshot> snapshot = Quote();
    if (!snapshot) return;
    session->SetLastQuote(snapshot->Bid, snapshot->Ask);
    session->OnQuote(snapshot->Bid, snapshot->Ask);
}

asio::awaitable<void> TradingPanelModel::ShutDownAsync() {
    // Set first, so that rebinds and group reloads already posted return without opening anything.
    // The session is detached during this call, but its closing is complete only when the returned
    // awaitable has been awaited.
    shutDown_ = true;
    linksChanged_.disconnect();
    groupsChanged_.disconnect();
    return CloseSessionAsync();
}

bool TradingPanelModel::IsRealAccount() const {
    // The group is tested first because its members may be at different brokers. The last line
    // goes by the IBKR port alone and does not ask whether the session is simulated, so the answer
    // has a meaning only for broker sessions.
    if (dynamic_cast<const copy::GroupTradingSession*>(session_.get())) return groupIsReal_;
    if (sessionRithmicAccount_) {
        const RithmicLinkState rithmic = services_.Links->Rithmic();
        return !rithmic.IsPaper || !*rithmic.IsPaper;
    }
    return services_.Links && services_.Links->Ib().IsLivePort;
}

// Preferences -------------------------------------------------------------------------------------

void TradingPanelModel::ApplyPreferences(const settings::Preferences& preferences) {
    // The arming preference is taken from the first call alone; saving preferences later does not
    // change autoArm_.
    if (!preferencesApplied_) {
        autoArm_ = preferences.ArmOrdersByDefault;
        preferencesApplied_ = true;
    }
    PanelInputs inputs = inputs_;
    inputs.Bracket = preferences.BracketEnabled;
    // A box takes its default on the first call and when that default changed: saving any other
    // preference keeps what the user typed in the panel.
    const AppliedDefaults defaults{preferences.DefaultStopTicks, preferences.DefaultTargetTicks,
                                   preferences.BreakEvenOffsetTicks};
    // Example: the default is 20 and the user typed 12. Saving with the default still at 20 keeps
    // 12, while a new default of 25 replaces it. The bracket switch above has no such memory and
    // follows the preference at every call.
    if (!appliedDefaults_ || appliedDefaults_->StopTicks != defaults.StopTicks) inputs.StopTicks = defaults.StopTicks;
    if (!appliedDefaults_ || appliedDefaults_->TargetTicks != defaults.TargetTicks)
        inputs.TargetTicks = defaults.TargetTicks;
    if (!appliedDefaults_ || appliedDefaults_->OffsetTicks != defaults.OffsetTicks)
        inputs.OffsetTicks = defaults.OffsetTicks;
    appliedDefaults_ = defaults;
    SetInputs(inputs);
    // Compared before the member is overwritten, and the rebind comes after, because
    // TradingInstrument reads crossTrading_ to choose the symbol.
    const bool changed = crossTrading_ != preferences.CrossTrading;
    crossTrading_ = preferences.CrossTrading;
    if (changed && instrument_) Rebind();
}

void TradingPanelModel::SetInputs(const PanelInputs& inputs) {
    // Compared with the old inputs before they are replaced. A change in other inputs alone, such
    // as the stop or target ticks, is stored without a refresh.
    const bool refresh = inputs.OffsetTicks != inputs_.OffsetTicks || inputs.TriggerTicks != inputs_.TriggerTicks ||
                         inputs.Bracket != inputs_.Bracket;
    inputs_ = inputs;
    if (refresh) Refresh();
}

}  // namespace vc::core::panel
