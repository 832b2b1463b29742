// The account side of the gateway link over a real socket to the fake gateway: the account it
// uses, the requests it makes after the handshake (read in the fake's recorded requests), the
// account events, the broker-link notices and the order requests of the routing.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Core/Brokers/Ib/IbOrderRouter.h"
#include "Core/Brokers/Ib/IbOrderTicket.h"
#include "Core/Common/Errors.h"
#include "Ibkr/TwsGateway.h"
#include "Support/CapturedLog.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/RecordingIbGateway.h"

using namespace vc::ibkr;
using vc::core::common::InvalidOperationError;
using vc::test::FakeExecution;
using vc::test::FakeRequest;
using vc::test::FakeTwsFrames;
using vc::test::FakeTwsGateway;

namespace {

using Lines = std::vector<std::string>;

// The account-side requests of the fake's record, one short line each, in order.
Lines AccountRequests(const FakeTwsGateway& fake) {
    // Requests with other ids are left out, so order or handshake requests do not disturb the
    // counts and whole-list comparisons of the tests. A line holds just the fields that the tests
    // compare.
    Lines lines;
    for (const FakeRequest& r : fake.Requests()) {
        const auto& f = r.Fields;
        switch (r.Id()) {
            case 61: lines.push_back("positions"); break;
            case 64: lines.push_back("cancel positions"); break;
            case 62: lines.push_back(fmt::format("summary {} {} {}", f[2], f[3], f[4])); break;
            case 92: lines.push_back(fmt::format("pnl {} {}", f[1], f[2])); break;
            case 93: lines.push_back(fmt::format("cancel pnl {}", f[1])); break;
            case 6: lines.push_back(fmt::format("updates {} '{}'", f[2], f[3])); break;
            default: break;
        }
    }
    return lines;
}

// The id in this line is the one the account summary frames must carry to be heard;
// AccountCallbacksReachTheirEvents sends one with another id and expects no event.
const std::string Summary = "summary 900000002 All NetLiquidation,AvailableFunds,$LEDGER:USD";

struct Link {
    // The gateway's settings read fake.Port(), so the fake has to be constructed first. That holds
    // through the order of the members below, not through the order of this list.
    explicit Link(FakeTwsGateway::Script script = {}, std::string account = "", bool readOnly = false)
        : fake(script), gateway({"127.0.0.1", fake.Port(), 7, std::move(account), "GLOBEX"}, std::nullopt, readOnly) {}

    // Returns once the link is Connected, which is before the account requests have all reached
    // the fake; tests that compare them wait for their number as well. A failed ASSERT leaves this
    // helper but not the test that called it.
    void Connect() {
        gateway.Connect();
        ASSERT_TRUE(vc::test::Eventually([&] { return gateway.State() == TwsConnectionState::Connected; }));
    }
    // Waits until the fake has recorded this many account requests.
    bool WaitForAccountRequests(std::size_t count) {
        // The count is a lower limit, so a test that must rule out extra requests compares the
        // whole list afterwards.
        return vc::test::Eventually([&] { return AccountRequests(fake).size() >= count; });
    }

    // Declared before the gateway so that it is built first and destroyed last: the gateway closes
    // its link while the fake still exists.
    FakeTwsGateway fake;
    TwsGateway gateway;
};

TEST(TwsGatewayAccountTest, HandshakeAsksForPositionsAndFiguresThenAgainForTheChosenAccount) {
    Link l;  // no saved account; the gateway lists DU111111 right after the handshake
    l.Connect();
    // Seven is two rounds: three requests at the handshake, when no account is known and thus no
    // PnL can be asked for, and four once the list names DU111111. The second round cancels the
    // PnL id before it uses it and repeats the summary.
    ASSERT_TRUE(l.WaitForAccountRequests(7));
    EXPECT_EQ(AccountRequests(l.fake), (Lines{"positions", Summary, "updates 1 ''", "cancel pnl 900000003", Summary,
                                              "pnl 900000003 DU111111", "updates 1 'DU111111'"}));
    EXPECT_EQ(l.gateway.Account(), "DU111111");
    EXPECT_EQ(l.gateway.Accounts(), Lines{"DU111111"});
}

TEST(TwsGatewayAccountTest, AccountsListedBeforeTheHandshakeAreOnlyChosen) {
    Link l({.NextValidId = 0, .Accounts = ""});
    // Connects directly instead of through Link::Connect, which would wait for a Connected state
    // that cannot come before the test itself sends the next order id.
    l.gateway.Connect();
    ASSERT_TRUE(l.fake.WaitForRequest(71));
    // The list comes down to two accounts: blanks around names are cut, empty entries are dropped,
    // and du222 is taken as a repeat of DU222, whose first spelling stays.
    l.fake.SendToAll(FakeTwsFrames::ManagedAccounts(" DU222 ,, du222,DU333 ,"));
    ASSERT_TRUE(vc::test::Eventually([&] { return l.gateway.Accounts().size() == 2; }));
    EXPECT_EQ(l.gateway.Accounts(), (Lines{"DU222", "DU333"}));
    EXPECT_EQ(l.gateway.Account(), "DU222");
    // The list alone chooses DU222 but sends nothing; the requests wait for NextValidId, which
    // completes the handshake. By then the account is known, so one round of four with its PnL is
    // enough and there is nothing to cancel.
    EXPECT_TRUE(AccountRequests(l.fake).empty());
    l.fake.SendToAll(FakeTwsFrames::NextValidId(5));
    ASSERT_TRUE(l.WaitForAccountRequests(4));
    EXPECT_EQ(AccountRequests(l.fake), (Lines{"positions", Summary, "pnl 900000003 DU222", "updates 1 'DU222'"}));
}

TEST(TwsGatewayAccountTest, TheSavedAccountIsKeptWhenListedElseTheFirstListedIsUsed) {
    struct Case {
        const char* saved;
        const char* listed;
        const char* used;
        bool warned;
    };
    // A saved account found in the list keeps its own spelling, so du111111 stays in lower case.
    // One that is not listed gives way to the first entry with a warning, also when the list holds
    // no name at all and the account ends up empty. With nothing saved there is nothing to warn
    // about.
    const Case cases[] = {
        {"du111111", "DU111111,DU999", "du111111", false},  // another letter case counts as present
        {"U999", "DU111111,DU222", "DU111111", true},
        {"U999", ",  ,", "", true},
        {"", "DU444", "DU444", false},
    };
    for (const Case& c : cases) {
        // Built before the link, so the capture covers the whole life of the link, including its
        // destruction.
        vc::test::CapturedLog log;
        Link l({.NextValidId = 0, .Accounts = ""}, c.saved);
        l.gateway.Connect();
        ASSERT_TRUE(l.fake.WaitForRequest(71));
        l.fake.SendToAll(FakeTwsFrames::ManagedAccounts(c.listed));
        l.fake.SendToAll(FakeTwsFrames::NextValidId(5));
        // The updates request closes a round, with or without a PnL request before it. Once it is
        // the last line, a missing PnL line means that it was not asked for and not that it is
        // still on its way.
        ASSERT_TRUE(vc::test::Eventually([&] {
            const Lines r = AccountRequests(l.fake);
            return !r.empty() && r.back().starts_with("updates");
        })) << c.saved;
        EXPECT_EQ(l.gateway.Account(), c.used) << c.saved;
        EXPECT_EQ(log.Contains(fmt::format("La cuenta guardada {} no pertenece a este Gateway", c.saved)), c.warned)
            << log.Text();
        // No PnL without an account.
        const Lines requests = AccountRequests(l.fake);
        // For an empty account the text searched for is "pnl 900000003 " with nothing after the
        // blank, which is exactly how AccountRequests would write a PnL request without an
        // account.
        EXPECT_EQ(std::count(requests.begin(), requests.end(), "pnl 900000003 " + std::string(c.used)),
                  std::string(c.used).empty() ? 0 : 1)
            << c.saved;
    }
    // Checks the full wording once. No NextValidId is sent here, so the warning has to come from
    // the account list alone, before the handshake is complete.
    vc::test::CapturedLog log;
    Link l({.NextValidId = 0, .Accounts = ""}, "U999");
    l.gateway.Connect();
    ASSERT_TRUE(l.fake.WaitForRequest(71));
    l.fake.SendToAll(FakeTwsFrames::ManagedAccounts("DU111111,DU222"));
    ASSERT_TRUE(vc::test::Eventually([&] { return !l.gateway.Accounts().empty(); }));
    EXPECT_TRUE(log.Contains("La cuenta guardada U999 no pertenece a este Gateway (DU111111, DU222): se usa DU111111. "
                             "Con una cuenta ajena la app no veia las posiciones ni el PnL"))
        << log.Text();
}

TEST(TwsGatewayAccountTest, AReadOnlyLinkAsksNothingButPositionsAfterTheBrokerLinkReturns) {
    Link l({}, "", true);
    l.Connect();
    // Waiting for the list first shows that a read-only link still learns and chooses its account.
    // The comparison below then shows that neither the handshake nor the list made an account
    // request: the one line present comes from notice 1101.
    ASSERT_TRUE(vc::test::Eventually([&] { return !l.gateway.Accounts().empty(); }));
    l.fake.SendError(-1, 1101, "Connectivity between IB and Trader Workstation has been restored - data lost.");
    ASSERT_TRUE(l.WaitForAccountRequests(1));
    EXPECT_EQ(AccountRequests(l.fake), Lines{"positions"});
    EXPECT_EQ(l.gateway.Account(), "DU111111");
}

TEST(TwsGatewayAccountTest, BrokerLinkNoticesSwitchLinkToBrokerUp) {
    Link l;
    l.Connect();
    // The seven requests of the handshake have to be in before the notices start, since the test
    // tells their effects apart by count: 1100 leaves it at 7 and 1102 makes it 8.
    ASSERT_TRUE(l.WaitForAccountRequests(7));
    EXPECT_TRUE(l.gateway.LinkToBrokerUp());
    l.fake.SendError(-1, 1100, "Connectivity between IB and Trader Workstation has been lost.");
    ASSERT_TRUE(vc::test::Eventually([&] { return !l.gateway.LinkToBrokerUp(); }));
    EXPECT_EQ(AccountRequests(l.fake).size(), 7u);
    l.fake.SendError(-1, 1102, "Connectivity between IB and Trader Workstation has been restored - data maintained.");
    ASSERT_TRUE(vc::test::Eventually([&] { return l.gateway.LinkToBrokerUp(); }));
    ASSERT_TRUE(l.WaitForAccountRequests(8));
    EXPECT_EQ(AccountRequests(l.fake).back(), "positions");
}

TEST(TwsGatewayAccountTest, AccountCallbacksReachTheirEvents) {
    Link l;
    std::mutex mutex;
    Lines events;
    // The events are raised on another thread than the test's, so the list and the flag below are
    // touched under the mutex only.
    const auto add = [&](std::string line) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(line));
    };
    l.gateway.AccountValueReceived.connect([&](const std::string& account, const std::string& key, double value,
                                               const std::string& currency) {
        add(fmt::format("value {} {} {} {}", account, key, value, currency));
    });
    l.gateway.PnlReceived.connect([&](std::int32_t id, double daily, double unrealized, double realized) {
        add(fmt::format("pnl {} {} {} {}", id, daily, unrealized, realized));
    });
    l.gateway.PositionReceived.connect([&](const TwsPosition& p) {
        add(fmt::format("position {} {} {} {} {} {}", p.Account, p.ConId, p.Symbol, p.LocalSymbol, p.Quantity,
                        p.AverageCost));
    });
    bool loaded = false;
    l.gateway.PositionsLoaded.connect([&] {
        std::lock_guard lock(mutex);
        loaded = true;
    });
    l.Connect();
    // The fake answers the positions asked for at the handshake, which also raises
    // PositionsLoaded. That first end has to be over before the flag is cleared, or it would be
    // taken for the end of the frames sent below.
    ASSERT_TRUE(vc::test::Eventually([&] {
        std::lock_guard lock(mutex);
        return loaded;
    }));
    {
        std::lock_guard lock(mutex);
        loaded = false;
    }
    for (const auto& frame : {
             // The first value has blanks and an exponent and must still read as 1500. PositionEnd
             // stands last because one socket keeps its order: when it is heard, each frame before
             // it has been handled or dropped.
             FakeTwsFrames::AccountSummary(900000002, "DU111111", "NetLiquidation", " 1.5e3 ", "EUR"),
             FakeTwsFrames::AccountSummary(900000002, "DU111111", "AvailableFunds", "-12.5", "EUR"),
             FakeTwsFrames::AccountSummary(900000002, "DU111111", "AvailableFunds", "1,200.5", "EUR"),  // dropped
             FakeTwsFrames::AccountSummary(5, "DU111111", "NetLiquidation", "7", "EUR"),               // other id
             FakeTwsFrames::AccountValue("ExchangeRate", "1.08", "USD", "DU111111"),
             FakeTwsFrames::AccountValue("CashBalance", "100", "EUR", "DU111111"),  // other key
             FakeTwsFrames::AccountValue("ExchangeRate", "n/a", "USD", "DU111111"),  // dropped
             FakeTwsFrames::Pnl(900000003, 1.5, -2.25, 1.7976931348623157e308),
             FakeTwsFrames::Pnl(12, 1, 2, 3),  // other id
             FakeTwsFrames::Position({"DU111111", {.ConId = 495512563, .Symbol = "MES", .LocalSymbol = "MESM4"},
                                      "-2.7", 5012.5}),
             FakeTwsFrames::PositionEnd(),
         })
        l.fake.SendToAll(frame);
    ASSERT_TRUE(vc::test::Eventually([&] {
        std::lock_guard lock(mutex);
        return loaded;
    }));
    std::lock_guard lock(mutex);
    // Five of the eleven frames leave a line. The quantity "-2.7" arrives as -2, cut towards zero
    // and not rounded to -3, and the largest double is passed on unchanged as the realized PnL.
    EXPECT_EQ(events, (Lines{"value DU111111 NetLiquidation 1500 EUR", "value DU111111 AvailableFunds -12.5 EUR",
                             "value DU111111 ExchangeRate 1.08 USD", "pnl 900000003 1.5 -2.25 1.7976931348623157e+308",
                             "position DU111111 495512563 MES MESM4 -2 5012.5"}));
}

TEST(TwsGatewayAccountTest, OrderRequestsGoThroughTheLinkAndAreLogged) {
    vc::test::CapturedLog log;
    Link l({.NextValidId = 41});
    // Before the gateway has announced an order id there is none to give out. After connecting,
    // the announced 41 is handed out first and the next one is counted on locally, without asking
    // the gateway.
    EXPECT_THROW(l.gateway.NextOrderId(), InvalidOperationError);
    l.Connect();
    EXPECT_EQ(l.gateway.NextOrderId(), 41);
    EXPECT_EQ(l.gateway.NextOrderId(), 42);

    vc::core::brokers::IbOrderTicket ticket;
    ticket.OrderId = 41;
    ticket.ConId = 495512563;
    ticket.Action = "BUY";
    ticket.OrderType = "LMT";
    ticket.TotalQuantity = 2;
    ticket.LmtPrice = 5012.25;
    ticket.OrderRef = "vc-1";
    l.gateway.PlaceOrder(ticket);  // no exchange: the settings' one
    ticket.OrderId = 42;
    ticket.Exchange = "CME";
    l.gateway.SendOrder(ticket);
    l.gateway.CancelOrder(41);
    l.gateway.RequestAllOpenOrders();
    l.gateway.RequestExecutions();
    l.gateway.RefreshPositions();
    // RefreshPositions comes last and the handshake already sent one request 61, so the second 61
    // shows that all the requests made above it have been recorded.
    ASSERT_TRUE(l.fake.WaitForRequest(61, 2));
    const auto placed = l.fake.RequestsWithId(3);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].Fields[1], "41");
    EXPECT_EQ(placed[0].Fields[2], "495512563");
    // The first ticket names no exchange and takes GLOBEX from the settings in Link; the second
    // keeps its own CME.
    EXPECT_EQ(placed[0].Fields[9], "GLOBEX");
    EXPECT_EQ(placed[1].Fields[9], "CME");
    EXPECT_EQ(l.fake.RequestsWithId(4).at(0).Fields[1], "41");
    EXPECT_EQ(l.fake.RequestsWithId(16).size(), 1u);
    EXPECT_EQ(l.fake.RequestsWithId(7).at(0).Fields[2], "900000001");
    Lines order;
    for (const FakeRequest& r : l.fake.Requests())
        if (r.Id() == 64 || r.Id() == 61) order.push_back(std::to_string(r.Id()));
    // The first 61 is the handshake's. A refresh cancels the running subscription with 64 before
    // it asks again with 61.
    EXPECT_EQ(order, (Lines{"61", "64", "61"}));
    EXPECT_TRUE(log.Contains("ORDEN enviada al Gateway: id 41 conId 495512563 BUY 2 LMT lmt 5012.25 aux 0 oca  ref vc-1"))
        << log.Text();
    EXPECT_TRUE(log.Contains("ORDEN cancelada en el Gateway: id 41"));

    // With the link down the order, execution and position requests throw, whereas
    // RequestAccountFigures returns quietly, so callers need no check of the state before that
    // one.
    l.gateway.Disconnect();
    try {
        l.gateway.CancelOrder(43);
        FAIL();
    } catch (const InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "Sin conexión con el IB Gateway");
    }
    EXPECT_TRUE(log.Contains("ORDEN cancelada en el Gateway: id 43"));  // logged before failing
    EXPECT_THROW(l.gateway.RequestExecutions(), InvalidOperationError);
    EXPECT_THROW(l.gateway.RefreshPositions(), InvalidOperationError);
    EXPECT_NO_THROW(l.gateway.RequestAccountFigures());
}

// Two panels ask for the day's executions, the second while the gateway is answering the first:
// each answer reaches the routers whole, the first with every fill it lists.
TEST(TwsGatewayAccountTest, AnAnswerOfTheDaysExecutionsBeingReadWhenTheyAreAskedAgainReachesTheRoutersWhole) {
    std::mutex mutex;
    Lines told;
    // Declared before the link, so the router still exists when the gateway is destroyed; the sink
    // below keeps a reference to it.
    vc::core::brokers::IbOrderRouter router(std::make_shared<vc::test::RecordingIbGateway>(), "DU111111", 7, 495512563,
                                            5, 0.25, nullptr);
    Link l;
    l.Connect();
    router.ExecutionListener = [&](const vc::core::brokers::ExecutionReport& r) { told.push_back(r.ExecId); };
    // The router is entered through this sink, which holds the mutex during the work. The listener
    // above therefore adds to the list without a lock of its own; taking this mutex again there
    // would deadlock.
    l.gateway.SetRouterSink([&](const TwsGateway::RouterWork& work) {
        std::lock_guard lock(mutex);
        work(router);
    });
    int loaded = 0;
    // The connection is declared after the counter, so it is cut before the counter goes away.
    boost::signals2::scoped_connection heard = l.gateway.PositionsLoaded.connect([&] {
        std::lock_guard lock(mutex);
        ++loaded;
    });
    // What the fake sent so far has been read once the positions asked for now have ended.
    const auto read = [&] {
        // The number is taken before the refresh is sent. Taken afterwards, it could already
        // include the new end, and the wait would last until its timeout.
        const int before = [&] {
            std::lock_guard lock(mutex);
            return loaded;
        }();
        l.gateway.RefreshPositions();
        return vc::test::Eventually([&] {
            std::lock_guard lock(mutex);
            return loaded > before;
        });
    };
    ASSERT_TRUE(read());
    const auto fill = [](const std::string& execId, const std::string& side, const std::string& shares) {
        FakeExecution e;
        e.OrderId = 3;
        e.Contract = {.ConId = 495512563, .Symbol = "MES", .LocalSymbol = "MESM4"};
        e.ExecId = execId;
        e.Time = "20240301 09:30:05 US/Central";
        e.Side = side;
        e.Shares = shares;
        e.Price = 5012.25;
        return e;
    };
    const std::vector<FakeFields> answer = {
        FakeTwsFrames::ExecDetails(200, TwsGateway::ExecutionsRequestId, fill("e1", "SLD", "2")),
        FakeTwsFrames::ExecDetails(200, TwsGateway::ExecutionsRequestId, fill("e2", "BOT", "1")),
        FakeTwsFrames::ExecDetailsEnd(TwsGateway::ExecutionsRequestId)};
    // Keeps the fake from answering request 7 by itself, so the test can send the answer in pieces
    // around the second request.
    l.fake.LeaveUnanswered([](const FakeRequest& r) { return r.Id() == 7; });
    l.gateway.RequestExecutions();
    ASSERT_TRUE(l.fake.WaitForRequest(7, 1));
    l.fake.SendToAll(answer[0]);
    // Makes sure that e1 has been read before the executions are asked for again; otherwise the
    // second request might overtake it and the case would not be tested.
    ASSERT_TRUE(read());
    l.gateway.RequestExecutions();
    ASSERT_TRUE(l.fake.WaitForRequest(7, 2));
    for (std::size_t i = 1; i < answer.size(); ++i) l.fake.SendToAll(answer[i]);
    ASSERT_TRUE(read());
    {
        std::lock_guard lock(mutex);
        // The second request came between e1 and e2. If it discarded what the first answer had
        // brought so far, e1 would be missing here.
        EXPECT_EQ(told, (Lines{"e1", "e2"}));
    }
    // This is the answer to the second request and lists the same two executions. The list stays
    // e1, e2, so an execution already told is not told twice.
    for (const FakeFields& f : answer) l.fake.SendToAll(f);
    ASSERT_TRUE(read());
    std::lock_guard lock(mutex);
    EXPECT_EQ(told, (Lines{"e1", "e2"}));
}

}  // namespace
