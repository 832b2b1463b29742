/*
 * Runs the trading side of one connection over two plants, one for orders and one for profit and
 * loss. Opening goes in a fixed order: connect, read the identity, attach the message handlers,
 * subscribe, then install the hooks that renew the subscriptions after a later login. From then on
 * plant messages are handed to the sessions, which pick out their own, while account figures are
 * turned into summaries here. The identity and the signal connections are guarded by one mutex and
 * the session list by another, and both are read through copies so that no lock is held across a
 * wait.
 */
#include "Rithmic/RithmicTradingAccount.h"

#include <algorithm>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Rithmic/RithmicFields.h"
#include "Rithmic/RithmicInfraType.h"
#include "Rithmic/RithmicPlant.h"
#include "Rithmic/RithmicTradingSession.h"
#include "Rithmic/Rti/account_pnl_position_update.pb.h"
#include "Rithmic/Rti/request_account_list.pb.h"
#include "Rithmic/Rti/request_login_info.pb.h"
#include "Rithmic/Rti/request_pnl_position_updates.pb.h"
#include "Rithmic/Rti/request_subscribe_for_order_updates.pb.h"
#include "Rithmic/Rti/request_trade_routes.pb.h"
#include "Rithmic/Rti/response_account_list.pb.h"
#include "Rithmic/Rti/response_login_info.pb.h"
#include "Rithmic/Rti/response_trade_routes.pb.h"

namespace vc::rithmic {

namespace asio = boost::asio;
using core::common::AppLog;
using core::common::InvalidOperationError;

// The order of the two infra types fixes what the pair returns later: First() is used as the order
// plant and Second() as the PnL plant throughout this class.
RithmicTradingAccount::RithmicTradingAccount(std::string name, RithmicCredentials credentials,
                                             RithmicTransportChooser chooser, std::optional<RithmicTiming> timing,
                                             std::optional<RithmicSessionTiming> sessionTiming)
    : name_(std::move(name)),
      sessionTiming_(sessionTiming),
      plants_(RithmicInfraType::Order, RithmicInfraType::Pnl, std::move(credentials), std::move(chooser), timing) {}

RithmicTradingAccount::~RithmicTradingAccount() = default;

// Returns a copy, so callers can keep it across a co_await without holding mutex_ and without
// seeing a later open replace it halfway.
std::optional<RithmicAccountIdentity> RithmicTradingAccount::Identity() const {
    std::lock_guard lock(mutex_);
    return identity_;
}

// The steps depend on each other: the subscriptions need the stored identity, and the handlers
// must be connected before subscribing so that the first updates are not missed.
asio::awaitable<void> RithmicTradingAccount::OpenAsync(std::stop_token cancellation) {
    // DisposeAsync leaves this flag set; clearing it lets an account that is opened again report
    // losses and stops.
    disposing_ = false;
    co_await plants_.OpenAsync(cancellation);
    const std::shared_ptr<RithmicPlant> order = plants_.First();
    const std::shared_ptr<RithmicPlant> pnl = plants_.Second();
    // The plants belong to this account, so a strong pointer inside their handlers would form a
    // cycle and keep both alive. Each handler locks the weak pointer and does nothing once the
    // account is gone.
    const std::weak_ptr<RithmicTradingAccount> weak = weak_from_this();
    // C++ does not allow co_await inside a catch block, so the failure is kept here and the plants
    // are disposed after the try.
    std::exception_ptr failure;
    try {
        RithmicAccountIdentity identity = co_await ReadIdentityAsync(*order, cancellation);
        std::string routes;
        // The separator goes in front of each route but the first: routes A and B are logged as
        // "A, B", and an account without routes gives an empty text.
        for (const RithmicTradeRoute& route : identity.Routes) routes += (routes.empty() ? "" : ", ") + route.Route;
        AppLog::Info("Cuenta " + name_ + " de Rithmic: " + identity.AccountId + " (simulada: " +
                     (identity.IsPaper() ? "True" : "False") + ", rutas: " + routes + ")");
        {
            std::lock_guard lock(mutex_);
            identity_ = std::move(identity);
            // These are scoped connections, so clearing the list disconnects the handlers of an
            // earlier open; otherwise a reopened account could handle a message twice.
            connections_.clear();
            // A message whose handling fails is dropped and logged in full (an order, a fill or a
            // position is never only counted).
            connections_.emplace_back(order->MessageReceived.connect([weak](const RithmicPlant::MessagePtr& message) {
                const auto account = weak.lock();
                if (!account) return;
                try {
                    account->OnOrderPlantMessage(message);
                } catch (...) {
                    RithmicPlant::LogDiscarded(RithmicFields::TemplateId(*message), std::current_exception());
                }
            }));
            connections_.emplace_back(pnl->MessageReceived.connect([weak](const RithmicPlant::MessagePtr& message) {
                const auto account = weak.lock();
                if (!account) return;
                try {
                    account->OnPnlPlantMessage(message);
                } catch (...) {
                    RithmicPlant::LogDiscarded(RithmicFields::TemplateId(*message), std::current_exception());
                }
            }));
        }
        co_await SubscribeOrdersAsync(cancellation);
        co_await SubscribePnlAsync(cancellation);
        // Installed after the first subscriptions, so this hook serves the logins that follow a
        // reconnection and does not repeat the work done just above.
        order->SetLoggedIn([weak](RithmicPlant&) -> asio::awaitable<void> {
            if (const auto account = weak.lock()) co_await account->OnOrderPlantLoggedInAsync();
        });
        pnl->SetLoggedIn([weak](RithmicPlant&) -> asio::awaitable<void> {
            const auto account = weak.lock();
            if (!account) co_return;
            // The empty stop token never requests a stop: the token given to OpenAsync belongs to
            // that call and does not govern later renewals. The sessions are told only once the
            // subscription has been renewed.
            co_await account->SubscribePnlAsync({});
            // What changed while the plant was away is read again.
            for (const std::shared_ptr<RithmicTradingSession>& session : account->Sessions()) session->PnlPlantLoggedIn();
        });
        std::lock_guard lock(mutex_);
        // Both plants get the same pair of handlers, so an outage that takes down both raises the
        // connection message once for each.
        for (const auto& plant : {order, pnl}) {
            connections_.emplace_back(plant->ConnectionLost.connect([weak] {
                if (const auto account = weak.lock()) account->OnConnectionLost();
            }));
            connections_.emplace_back(plant->Stopped.connect([weak](const std::string& text) {
                if (const auto account = weak.lock(); account && !account->disposing_) account->Stopped(text);
            }));
        }
        // Only the loss of the PnL plant reaches the sessions this way, because it is the source
        // of their position; the order plant's return is handled by OnOrderPlantLoggedInAsync.
        connections_.emplace_back(pnl->ConnectionLost.connect([weak] {
            const auto account = weak.lock();
            if (!account) return;
            // What was placed before the loss may be in the positions read before it.
            account->placedWhileAway_->PlantLost();
            for (const std::shared_ptr<RithmicTradingSession>& session : account->Sessions()) session->PnlPlantLost();
        }));
    } catch (...) {
        failure = std::current_exception();
    }
    // The caller gets the original exception, and gets it only after both plants have been
    // disposed.
    if (failure) {
        co_await plants_.DisposeAsync();
        std::rethrow_exception(failure);
    }
}

// Three requests that build on each other: the login data supplies the ids and user type needed to
// list accounts, and the chosen account completes the identity together with the routes. The raw
// pointers point into the reply lists, which therefore have to stay in scope until the identity is
// built.
asio::awaitable<RithmicAccountIdentity> RithmicTradingAccount::ReadIdentityAsync(RithmicPlant& orderPlant,
                                                                                 std::stop_token cancellation) {
    rti::RequestLoginInfo loginInfoRequest;
    loginInfoRequest.set_template_id(300);
    const RithmicReplies loginInfoReplies = co_await orderPlant.RequestAsync(loginInfoRequest, 301, cancellation);
    const rti::ResponseLoginInfo* loginInfo = nullptr;
    // Takes the first reply of the expected type; the cast gives null for any other message, so
    // the pointer is still null after a loop without a match.
    for (const auto& message : loginInfoReplies)
        if ((loginInfo = dynamic_cast<const rti::ResponseLoginInfo*>(message.get()))) break;
    if (!loginInfo) throw InvalidOperationError("Rithmic no devolvió los datos del usuario");

    rti::RequestAccountList accountsRequest;
    accountsRequest.set_template_id(302);
    accountsRequest.set_fcm_id(loginInfo->fcm_id());
    accountsRequest.set_ib_id(loginInfo->ib_id());
    // The two messages declare separate enums, and the cast carries the number over unchanged, so
    // it relies on both numbering the user types alike.
    accountsRequest.set_user_type(static_cast<rti::RequestAccountList::UserType>(loginInfo->user_type()));
    const RithmicReplies accountReplies = co_await orderPlant.RequestAsync(accountsRequest, 303, cancellation);
    const rti::ResponseAccountList* account = nullptr;
    // The first reply that names an account wins. Replies with an empty account id are passed
    // over, and further accounts of the same user are not considered.
    for (const auto& message : accountReplies) {
        const auto* candidate = dynamic_cast<const rti::ResponseAccountList*>(message.get());
        if (candidate && !candidate->account_id().empty()) {
            account = candidate;
            break;
        }
    }
    if (!account) throw InvalidOperationError("Rithmic no devolvió ninguna cuenta para este usuario");

    rti::RequestTradeRoutes routesRequest;
    routesRequest.set_template_id(310);
    // The routes are read once for each open; no updates are requested, so a change of route shows
    // up at the next open.
    routesRequest.set_subscribe_for_updates(false);
    const RithmicReplies routeReplies = co_await orderPlant.RequestAsync(routesRequest, 311, cancellation);
    RithmicAccountIdentity identity{account->account_id(), loginInfo->fcm_id(), loginInfo->ib_id(), {}};
    // Replies without a route name are skipped. Having no route at all is not an error here: the
    // identity is returned with an empty list.
    for (const auto& message : routeReplies) {
        const auto* route = dynamic_cast<const rti::ResponseTradeRoutes*>(message.get());
        if (route && !route->trade_route().empty())
            identity.Routes.push_back({route->exchange(), route->trade_route(), route->status(), route->is_default()});
    }
    co_return identity;
}

// Serves both the first open and every later login of the order plant, so it takes the identity
// and the plant afresh each time instead of receiving them.
asio::awaitable<void> RithmicTradingAccount::SubscribeOrdersAsync(std::stop_token cancellation) {
    const std::optional<RithmicAccountIdentity> identity = Identity();
    const std::shared_ptr<RithmicPlant> order = plants_.First();
    if (!identity || !order) throw InvalidOperationError("La cuenta " + name_ + " de Rithmic no está conectada");
    rti::RequestSubscribeForOrderUpdates request;
    request.set_template_id(308);
    request.set_fcm_id(identity->FcmId);
    request.set_ib_id(identity->IbId);
    request.set_account_id(identity->AccountId);
    co_await order->RequestAsync(request, 309, std::move(cancellation));
}

// The PnL counterpart of SubscribeOrdersAsync, with the same precondition: the identity must be
// stored before it is called.
asio::awaitable<void> RithmicTradingAccount::SubscribePnlAsync(std::stop_token cancellation) {
    const std::optional<RithmicAccountIdentity> identity = Identity();
    const std::shared_ptr<RithmicPlant> pnl = plants_.Second();
    if (!identity || !pnl) throw InvalidOperationError("La cuenta " + name_ + " de Rithmic no está conectada");
    rti::RequestPnLPositionUpdates request;
    request.set_template_id(400);
    request.set_request(rti::RequestPnLPositionUpdates::SUBSCRIBE);
    request.set_fcm_id(identity->FcmId);
    request.set_ib_id(identity->IbId);
    request.set_account_id(identity->AccountId);
    co_await pnl->RequestAsync(request, 401, std::move(cancellation));
}

// The subscription comes first: if it fails, neither the reconnection message nor the sessions'
// catch-up takes place. Each session then asks for its orders again and looks for fills it did not
// hear.
asio::awaitable<void> RithmicTradingAccount::OnOrderPlantLoggedInAsync() {
    co_await SubscribeOrdersAsync({});
    ConnectionMessage("Cuenta " + name_ + " reconectada");
    for (const std::shared_ptr<RithmicTradingSession>& session : Sessions()) session->OrderPlantLoggedIn();
}

// Nothing is filtered here; each session compares the symbol and the account of the message with
// its own.
void RithmicTradingAccount::OnOrderPlantMessage(const std::shared_ptr<const google::protobuf::Message>& message) {
    for (const std::shared_ptr<RithmicTradingSession>& session : Sessions()) session->OnOrderPlantMessage(message);
}

void RithmicTradingAccount::OnPnlPlantMessage(const std::shared_ptr<const google::protobuf::Message>& message) {
    // Comparing descriptors proves the concrete type, which is what makes the static_cast below
    // valid.
    if (message->GetDescriptor() == rti::AccountPnLPositionUpdate::descriptor()) {
        const auto& update = static_cast<const rti::AccountPnLPositionUpdate&>(*message);
        const std::optional<RithmicAccountIdentity> identity = Identity();
        // An update of another account does not touch the summary, though the sessions below still
        // receive the message.
        if (identity && update.account_id() == identity->AccountId) ReportSummary(update);
    }
    for (const std::shared_ptr<RithmicTradingSession>& session : Sessions()) session->OnPnlPlantMessage(message);
}

// The copy lets callers loop, and even wait, without the lock. A session removed meanwhile stays
// alive through the copied pointer and may still be called.
std::vector<std::shared_ptr<RithmicTradingSession>> RithmicTradingAccount::Sessions() const {
    std::lock_guard lock(sessionsMutex_);
    return sessions_;
}

void RithmicTradingAccount::RemoveSession(const std::shared_ptr<RithmicTradingSession>& session) {
    std::lock_guard lock(sessionsMutex_);
    std::erase(sessions_, session);
}

// All sessions share the account's exitClaims_ and placedWhileAway_, which is how several sessions
// of one account coordinate over the same orders.
asio::awaitable<std::shared_ptr<RithmicTradingSession>> RithmicTradingAccount::CreateSessionAsync(
    core::market::Instrument instrument, std::string contract, std::int32_t maxQuantity,
    std::stop_token cancellation) {
    const std::optional<RithmicAccountIdentity> identity = Identity();
    const std::shared_ptr<RithmicPlant> order = plants_.First();
    const std::shared_ptr<RithmicPlant> pnl = plants_.Second();
    if (!identity || !order || !pnl) throw InvalidOperationError("La cuenta " + name_ + " de Rithmic no está conectada");
    std::shared_ptr<RithmicTradingSession> session = RithmicTradingSession::Create(
        order, pnl, *identity, std::move(contract), instrument, maxQuantity, sessionTiming_,
        core::common::MonotonicClock::Steady(), exitClaims_, placedWhileAway_);
    {
        // The session is listed before it starts because its first order listing arrives as plant
        // messages: RefreshOrdersAsync collects what OnOrderPlantMessage is given, and an unlisted
        // session would be given nothing.
        std::lock_guard lock(sessionsMutex_);
        sessions_.push_back(session);
    }
    std::exception_ptr failure;
    try {
        co_await session->StartAsync(cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Removed before it is disposed, so that new messages are no longer routed to a session
        // that is shutting down.
        RemoveSession(session);
        co_await session->DisposeAsync();
        std::rethrow_exception(failure);
    }
    co_return session;
}

// A null session is accepted and ignored. Removal comes before disposal for the same reason as
// after a failed start.
asio::awaitable<void> RithmicTradingAccount::CloseSessionAsync(std::shared_ptr<RithmicTradingSession> session) {
    if (!session) co_return;
    RemoveSession(session);
    co_await session->DisposeAsync();
}

// Balance and closed profit are required, while the open profit is sticky. If one update brings an
// open profit of 35 and the next brings none, the second summary still reports 35; before any has
// been read the summary carries none.
void RithmicTradingAccount::ReportSummary(const rti::AccountPnLPositionUpdate& update) {
    const std::optional<double> balance =
        update.has_account_balance() ? RithmicAccountSummary::ParseMoney(update.account_balance()) : std::nullopt;
    if (!balance) return;
    const std::optional<double> closed =
        update.has_day_closed_pnl() ? RithmicAccountSummary::ParseMoney(update.day_closed_pnl()) : std::nullopt;
    // Returning here also leaves lastOpenPnl_ untouched, so an open profit that arrives without
    // the two required figures is not remembered.
    if (!closed) return;
    if (update.has_open_position_pnl())
        if (const std::optional<double> open = RithmicAccountSummary::ParseMoney(update.open_position_pnl())) lastOpenPnl_ = open;
    if (!SummaryChanged.empty()) SummaryChanged(RithmicAccountSummary{*balance, *closed, "USD", lastOpenPnl_});
}

// Closing the account on purpose also drops the connections, and that should not be announced as a
// loss.
void RithmicTradingAccount::OnConnectionLost() {
    if (!disposing_) ConnectionMessage("Aviso " + name_ + ": conexión perdida, reintentando…");
}

asio::awaitable<void> RithmicTradingAccount::DisposeAsync() {
    // Set before anything is closed, because the handlers of ConnectionLost and Stopped check it
    // while the plants go down.
    disposing_ = true;
    // The sessions go first, while the plants they use still exist. The loop runs over a copy, so
    // sessionsMutex_ is not held during the waits.
    for (const std::shared_ptr<RithmicTradingSession>& session : Sessions()) co_await session->DisposeAsync();
    {
        std::lock_guard lock(sessionsMutex_);
        sessions_.clear();
    }
    co_await plants_.DisposeAsync();
}

}  // namespace vc::rithmic
