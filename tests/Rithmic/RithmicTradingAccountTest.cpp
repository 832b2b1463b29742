// The trading account of one connection over the loopback fake gateway: reading the identity,
// the subscriptions it makes and renews, the account figures, and its failures.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Rithmic/RithmicException.h"
#include "Rithmic/RithmicFields.h"
#include "Rithmic/RithmicPlant.h"
#include "Rithmic/RithmicTradingAccount.h"
#include "Rithmic/Rti/account_pnl_position_update.pb.h"
#include "Rithmic/Rti/request_account_list.pb.h"
#include "Rithmic/Rti/request_pnl_position_updates.pb.h"
#include "Rithmic/Rti/request_subscribe_for_order_updates.pb.h"
#include "Rithmic/Rti/request_trade_routes.pb.h"
#include "Support/CapturedLog.h"
#include "Support/Eventually.h"
#include "Support/FakeRithmic/LoopbackRithmic.h"
#include "Support/RunOnPool.h"

namespace rithmic_trading_account_test {

using vc::core::common::InvalidOperationError;
using vc::rithmic::RithmicAccountIdentity;
using vc::rithmic::RithmicAccountSummary;
using vc::rithmic::RithmicException;
using vc::rithmic::RithmicFields;
using vc::rithmic::RithmicTradingAccount;
using vc::test::Eventually;
using vc::test::FakeRithmicGateway;
using vc::test::LoopbackRithmic;
using vc::test::RunOnPool;

namespace {

// The numbers by which the fake gateway tells sessions apart; its OnReceived callback passes the
// same values as infra.
constexpr int Order = 2;
constexpr int Pnl = 4;

// Amounts travel as text. A nullopt leaves the field unset, which is a different input from an
// empty or unreadable text, and the figures test uses all of these.
rti::AccountPnLPositionUpdate Update(const std::string& account, std::optional<std::string> balance,
                                     std::optional<std::string> closed, std::optional<std::string> open) {
    rti::AccountPnLPositionUpdate update;
    update.set_template_id(451);
    update.set_account_id(account);
    if (balance) update.set_account_balance(*balance);
    if (closed) update.set_day_closed_pnl(*closed);
    if (open) update.set_open_position_pnl(*open);
    return update;
}

// Fixture that records what the account signals: connection messages go to events and figures to
// summaries, both behind one mutex because the signals may arrive on other threads. Tests poll the
// copies with Eventually instead of reading the lists directly.
class RithmicTradingAccountTest : public ::testing::Test {
protected:
    std::shared_ptr<RithmicTradingAccount> NewAccount() {
        // Handlers are connected before the caller opens the account, so no early signal is
        // missed. They capture this, so the fixture has to outlive their use.
        account = std::make_shared<RithmicTradingAccount>("Demo", loopback.Credentials(), loopback.Chooser(),
                                                          LoopbackRithmic::ShortTiming());
        account->ConnectionMessage.connect([this](const std::string& text) { Note(text); });
        account->SummaryChanged.connect([this](const RithmicAccountSummary& summary) {
            std::lock_guard lock(mutex);
            summaries.push_back(summary);
        });
        return account;
    }

    // Also called from the gateway callback in the reconnect test, which puts account messages and
    // received subscriptions into one sequence whose order can be checked.
    void Note(const std::string& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    }
    // Returns a copy made under the lock, so callers can index it while further events arrive.
    std::vector<std::string> Events() const {
        std::lock_guard lock(mutex);
        return events;
    }
    std::vector<RithmicAccountSummary> Summaries() const {
        std::lock_guard lock(mutex);
        return summaries;
    }

    // Disposes the account while the fixture is still whole: the mutex and the lists are declared
    // after account and would be destroyed before it, yet the handlers use them. The pointer is
    // null if a test never created an account.
    void TearDown() override {
        if (account) RunOnPool(account->DisposeAsync());
    }

    vc::test::CapturedLog log;
    LoopbackRithmic loopback;
    std::shared_ptr<RithmicTradingAccount> account;
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex;
    std::vector<std::string> events;
    std::vector<RithmicAccountSummary> summaries;
};

TEST_F(RithmicTradingAccountTest, OpensWithTheFirstListedAccountAndItsRoutes) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        // The blank first id is passed over, which makes ACC-2 the account. The CBOT route has no
        // name and is dropped, while NYMEX stays although its status is "x".
        s.Accounts = {"", "ACC-2", "ACC-3"};
        s.Routes = {{"CME", "Rithmic Paper", "enabled", true}, {"CBOT", "", "enabled", false}, {"NYMEX", "Sim-2", "x", false}};
    });
    NewAccount();
    RunOnPool(account->OpenAsync());
    const RithmicAccountIdentity expected{"ACC-2", "FCM1", "IB1",
                                          {{"CME", "Rithmic Paper", "enabled", true}, {"NYMEX", "Sim-2", "x", false}}};
    EXPECT_EQ(account->Identity(), expected);
    EXPECT_TRUE(log.Contains("Cuenta Demo de Rithmic: ACC-2 (simulada: True, rutas: Rithmic Paper, Sim-2)"));

    std::vector<int> order;
    for (const auto& m : loopback.Gateway.Received(Order)) order.push_back(RithmicFields::TemplateId(*m));
    // Comparing the whole list also shows that nothing else was sent. The order follows the data:
    // the reply to 300 supplies the FCM and IB ids that 302 sends, and the accounts listed for 302
    // supply the id that 308 subscribes.
    EXPECT_EQ(order, (std::vector<int>{10, 18, 300, 302, 310, 308}));
    const auto& list = static_cast<const rti::RequestAccountList&>(*loopback.Gateway.Received(Order, 302).front());
    EXPECT_EQ(list.fcm_id(), "FCM1");
    EXPECT_EQ(list.ib_id(), "IB1");
    // An unset field reads as its default, so the value alone would not prove that it was sent;
    // the same goes for the false in the routes request.
    EXPECT_TRUE(list.has_user_type());
    EXPECT_EQ(list.user_type(), rti::RequestAccountList::USER_TYPE_TRADER);
    const auto& routes = static_cast<const rti::RequestTradeRoutes&>(*loopback.Gateway.Received(Order, 310).front());
    EXPECT_TRUE(routes.has_subscribe_for_updates());
    EXPECT_FALSE(routes.subscribe_for_updates());
    const auto& orders = static_cast<const rti::RequestSubscribeForOrderUpdates&>(*loopback.Gateway.Received(Order, 308).front());
    EXPECT_EQ(orders.account_id(), "ACC-2");
    const auto& pnl = static_cast<const rti::RequestPnLPositionUpdates&>(*loopback.Gateway.Received(Pnl, 400).front());
    EXPECT_EQ(pnl.request(), rti::RequestPnLPositionUpdates::SUBSCRIBE);
    EXPECT_EQ(pnl.account_id(), "ACC-2");
    EXPECT_FALSE(pnl.has_rms_updates_only());
}

TEST_F(RithmicTradingAccountTest, FailuresAfterTheLoginDisposeThePlants) {
    struct Case {
        const char* Name;
        std::function<void(FakeRithmicGateway::Script&)> Script;
        std::string Message;
    };
    // The cases fail at successive steps of opening. An error on 300 is replaced by a message of
    // its own, without code 7; blank ids alone count as no account; and the error on 400 keeps its
    // codes, joined as "4 | no".
    const Case cases[] = {
        {"sin datos de usuario", [](auto& s) { s.Errors[300] = {"7"}; }, "Rithmic no devolvió los datos del usuario"},
        {"sin cuentas", [](auto& s) { s.Accounts = {"", ""}; }, "Rithmic no devolvió ninguna cuenta para este usuario"},
        {"órdenes rechazadas", [](auto& s) { s.Rejected = {308}; }, "Rithmic rechazo la peticion: 5, no permitido"},
        {"PnL con error", [](auto& s) { s.Errors[400] = {"4", "no"}; }, "Rithmic devolvio un error: 4 | no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Resetting the script first keeps the failure of one case from carrying over into the
        // next.
        loopback.Gateway.Edit([&](auto& s) { s = {}; c.Script(s); });
        NewAccount();
        try {
            RunOnPool(account->OpenAsync());
            ADD_FAILURE() << "abrió";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
        // A failed opening must leave neither plant behind, not even the order plant that had
        // already logged in.
        EXPECT_FALSE(account->OrderPlant() || account->PnlPlant());
        // The gateway may notice the closed connections a little later, so this polls until no
        // session is left on either side.
        EXPECT_TRUE(Eventually([&] { return loopback.Gateway.OpenSessions(Order) + loopback.Gateway.OpenSessions(Pnl) == 0; }));
    }
}

TEST_F(RithmicTradingAccountTest, ReconnectRenewsOrderAndPnlSubscriptions) {
    NewAccount();
    RunOnPool(account->OpenAsync());
    // Registered after the opening, so the first 308 and 400 are not recorded and those seen later
    // are renewals.
    loopback.Gateway.OnReceived([this](int infra, const FakeRithmicGateway::MessagePtr& message) {
        const int id = RithmicFields::TemplateId(*message);
        if (id == 308 || id == 400) Note("suscribe " + std::to_string(id) + " en " + std::to_string(infra));
    });

    loopback.Gateway.DropSessions(Order);
    ASSERT_TRUE(Eventually([&] { return Events().size() == 3; }));
    // The notice of the loss comes first, and the account reports itself reconnected only once the
    // order subscription has been sent again.
    EXPECT_EQ(Events(), (std::vector<std::string>{"Aviso Demo: conexión perdida, reintentando…", "suscribe 308 en 2",
                                                  "Cuenta Demo reconectada"}));

    loopback.Gateway.DropSessions(Pnl);
    // Events accumulate: three from the first drop plus the loss notice and the renewed 400 make
    // five. The renewal arrives on 4, the side that was dropped.
    ASSERT_TRUE(Eventually([&] { return Events().size() == 5; }));
    EXPECT_EQ(Events()[3], "Aviso Demo: conexión perdida, reintentando…");
    EXPECT_EQ(Events()[4], "suscribe 400 en 4");
}

TEST_F(RithmicTradingAccountTest, AccountUpdatesOfItsOwnAccountBecomeFigures) {
    NewAccount();
    RunOnPool(account->OpenAsync());
    loopback.Gateway.Send(Pnl, Update("ACC-1", "1000.5", "-20", std::nullopt));           // no open profit yet
    loopback.Gateway.Send(Pnl, Update("ACC-1", "1001", "-20", " 35.25 "));                 // open profit known
    loopback.Gateway.Send(Pnl, Update("ACC-1", "1002", "-21", "n/a"));                     // keeps the last one
    loopback.Gateway.Send(Pnl, Update("ACC-1", "1,003.00", "-21", "1"));                   // balance unreadable
    loopback.Gateway.Send(Pnl, Update("ACC-1", "1004", std::nullopt, "1"));                // no closed profit
    loopback.Gateway.Send(Pnl, Update("OTRA", "5", "5", "5"));                             // another account
    loopback.Gateway.Send(Pnl, Update("ACC-1", "1005", "0", ""));
    // Seven updates give four summaries. The last update sent yields the fourth, so by then the
    // skipped ones before it have had their turn as well.
    ASSERT_TRUE(Eventually([&] { return Summaries().size() == 4; }));
    // The open profit is empty until " 35.25 " is read, blanks trimmed, and then survives "n/a"
    // and the empty text. Updates without a readable balance or closed profit are dropped whole:
    // their open profit of "1" does not replace 35.25 either, as the 1005 row shows.
    const std::vector<RithmicAccountSummary> expected{
        {1000.5, -20, "USD", std::nullopt}, {1001, -20, "USD", 35.25}, {1002, -21, "USD", 35.25}, {1005, 0, "USD", 35.25}};
    EXPECT_EQ(Summaries(), expected);
}

}  // namespace

}  // namespace rithmic_trading_account_test
