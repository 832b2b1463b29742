#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "Core/Brokers/Ib/IbOrderFanOut.h"
#include "Core/Brokers/Ib/IbTradingActor.h"
#include "Core/Brokers/Ib/IbTradingSession.h"
#include "Core/Brokers/OrderRefusedException.h"
#include "Core/Common/Errors.h"
#include "Core/Common/ThreadName.h"
#include "Support/Eventually.h"
#include "Support/ManualClock.h"
#include "Support/RecordingIbGateway.h"
#include "Support/RunAwaitable.h"

namespace ib_trading_session_test {

using namespace std::chrono_literals;
using vc::core::brokers::IbOpenOrder;
using vc::core::brokers::IbOrderFanOut;
using vc::core::brokers::IbOrderRouter;
using vc::core::brokers::IbTradingActor;
using vc::core::brokers::IbTradingSession;
using vc::core::brokers::Order;
using vc::core::brokers::OrderKind;
using vc::core::brokers::OrderRefusedException;
using vc::core::brokers::Side;
using vc::core::brokers::TradingSnapshotPtr;
using vc::test::RunAwaitable;

constexpr std::int32_t SessionConId = 495512563;

vc::core::market::Instrument Es() {
    vc::core::market::Instrument es;
    es.Symbol = "ES";
    es.TickSize = 0.25;
    es.PointValue = 50;
    return es;
}

struct SessionFixture {
    std::shared_ptr<vc::test::RecordingIbGateway> gateway = std::make_shared<vc::test::RecordingIbGateway>();
    std::shared_ptr<vc::test::ManualClock> clock = std::make_shared<vc::test::ManualClock>();
    std::shared_ptr<IbOrderFanOut> fanOut = std::make_shared<IbOrderFanOut>();

    std::unique_ptr<IbTradingSession> Open() {
        return std::make_unique<IbTradingSession>(gateway, fanOut, "DU111111", 7, SessionConId, Es(), 5, clock);
    }
};

IbOpenOrder SessionOrder(std::int32_t id) {
    IbOpenOrder o;
    o.OrderId = id;
    o.ConId = SessionConId;
    o.Action = "BUY";
    o.OrderType = "LMT";
    o.TotalQuantity = 1;
    o.LmtPrice = 4490;
    o.OrderRef = "QZV";
    o.ClientId = 7;
    o.Account = "DU111111";
    return o;
}

// Waits until everything queued on the session's actor before it has run.
void Drain(IbTradingSession& session) { RunAwaitable(session.SetArmedAsync(session.Armed())); }

TEST(IbTradingSessionTest, ArmingQueuedFirstRunsFirst) {
    SessionFixture f;
    auto session = f.Open();
    EXPECT_FALSE(session->IsSimulated());
    EXPECT_FALSE(session->Armed());
    EXPECT_EQ(session->ConId(), SessionConId);
    auto arm = session->SetArmedAsync(true);  // queued here, before the place
    auto place = session->PlaceAsync(Side::Buy, OrderKind::Limit, 4490.1, 1);
    const Order placed = RunAwaitable(std::move(place));
    EXPECT_EQ(placed.Price, 4490);
    RunAwaitable(std::move(arm));
    EXPECT_TRUE(session->Armed());
    ASSERT_NE(session->Latest(), nullptr);
    EXPECT_EQ(session->Latest()->Orders->size(), 1u);
}

TEST(IbTradingSessionTest, ARefusalFailsOnlyItsOperation) {
    SessionFixture f;
    auto session = f.Open();
    try {
        RunAwaitable(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4490, 1));
        FAIL() << "a disarmed session placed an order";
    } catch (const OrderRefusedException& e) {
        EXPECT_STREQ(e.what(), "Operativa real desactivada");
    }
    RunAwaitable(session->SetArmedAsync(true));
    EXPECT_EQ(RunAwaitable(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4490, 1)).OrderId, 100);
    // Completions resume on the caller's executor, not on the actor's thread.
    const auto caller = std::this_thread::get_id();
    std::thread::id resumed;
    RunAwaitable([](IbTradingSession& s, std::thread::id& where) -> boost::asio::awaitable<void> {
        co_await s.CancelAsync(100);
        where = std::this_thread::get_id();
    }(*session, resumed));
    EXPECT_EQ(resumed, caller);
}

TEST(IbTradingSessionTest, AfterDisposalAskedWorkFailsAndPostedWorkIsDropped) {
    SessionFixture f;
    auto session = f.Open();
    RunAwaitable(session->DisposeAsync());
    EXPECT_FALSE(session->Armed());
    try {
        RunAwaitable(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4490, 1));
        FAIL() << "a disposed session placed an order";
    } catch (const vc::core::common::ObjectDisposedError& e) {
        EXPECT_EQ(e.ObjectName(), "IbTradingActor");
    }
    std::atomic<int> ran{0};
    IbTradingActor actor([&](IbOrderRouter::Publish publish) {
        return std::make_unique<IbOrderRouter>(f.gateway, "DU111111", 7, SessionConId, 50, 0.25, publish);
    }, false);
    RunAwaitable(actor.DisposeAsync());
    actor.Post([&](IbOrderRouter&) { ++ran; });
    EXPECT_EQ(ran, 0);
}

TEST(IbTradingSessionTest, DisposalRunsTheQueuedItemsAndCompletesWhileTheLinkIsDown) {
    SessionFixture f;
    auto session = f.Open();
    f.gateway->SetDown(true);
    std::atomic<int> ran{0};
    std::atomic<int> faults{0};
    session->Faulted([&](const std::exception_ptr&) { ++faults; });
    // The item itself asks the gateway: the router's own poll may skip while the start-up poll is
    // still in flight.
    f.fanOut->Post([&](IbOrderRouter&) {
        ++ran;
        f.gateway->RequestAllOpenOrders();  // fails: the link is down
    });
    f.fanOut->Post([&](IbOrderRouter&) { ++ran; });
    RunAwaitable(session->DisposeAsync());
    EXPECT_EQ(ran, 2);
    EXPECT_GE(faults, 1);
    f.fanOut->Post([&](IbOrderRouter&) { ++ran; });  // no longer registered
    EXPECT_EQ(ran, 2);
}

// The session's last owner lets go inside an item of its own actor (a handler or a completion
// destroyed there): the actor's thread ends after that item without touching the actor that went,
// and what was queued behind it is dropped unrun.
TEST(IbTradingSessionTest, ASessionItsOwnItemLetsGoEndsWithThatItem) {
    SessionFixture f;
    auto owner = std::make_shared<std::unique_ptr<IbTradingSession>>(f.Open());
    std::latch bothQueued(1);
    std::atomic<bool> wentOnItsThread{false};
    std::atomic<bool> ranAfter{false};
    std::atomic<bool> dropped{false};
    std::shared_ptr<void> token(nullptr, [&](void*) { dropped = true; });
    f.fanOut->Post([owner, &bothQueued, &wentOnItsThread](IbOrderRouter&) {
        bothQueued.wait();
        owner->reset();
        wentOnItsThread = true;
    });
    f.fanOut->Post([token = std::move(token), &ranAfter](IbOrderRouter&) {
        ranAfter = true;
        throw std::runtime_error("tras irse la sesión");
    });
    owner.reset();
    bothQueued.count_down();
    ASSERT_TRUE(vc::test::Eventually([&] { return dropped.load(); }));
    EXPECT_TRUE(wentOnItsThread);
    EXPECT_FALSE(ranAfter);
}

// A disposal whose continuation the executor it awaited on drops (a panel that went before its
// session's close ended): the session destroyed then still leaves the fan-out and ends its actor,
// whose handlers point at it, so that no later order callback or fault reaches the session that went.
TEST(IbTradingSessionTest, ASessionDestroyedWhileItsDisposalWaitsLeavesTheFanOut) {
    std::latch held(1), release(1);
    SessionFixture f;
    auto session = f.Open();
    f.fanOut->Post([&held](IbOrderRouter&) { held.wait(); });
    auto io = std::make_unique<boost::asio::io_context>();
    boost::asio::co_spawn(*io, session->DisposeAsync(), boost::asio::detached);
    io->poll();  // up to its first wait, on the actor held behind that item
    held.count_down();
    Drain(*session);  // that wait is over: its continuation is queued on the context
    io.reset();       // and goes unrun with it
    session.reset();
    const auto token = std::make_shared<int>(0);
    f.fanOut->Post([token, &release](IbOrderRouter&) {
        release.wait();
        throw std::runtime_error("tras irse la sesión");
    });
    EXPECT_EQ(token.use_count(), 1) << "the actor of the session that went took the callback";
    release.count_down();
}

TEST(IbTradingSessionTest, AThrowingSubscriberReachesFaultedAndSnapshotsGoOn) {
    SessionFixture f;
    auto session = f.Open();
    std::mutex mutex;
    std::vector<std::string> faults;
    std::atomic<int> snapshots{0};
    session->Faulted([&](const std::exception_ptr& e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            std::lock_guard lock(mutex);
            faults.push_back(x.what());
        }
    });
    session->SnapshotChanged([&](const TradingSnapshotPtr&) {
        if (++snapshots == 1) throw std::runtime_error("suscriptor roto");
    });
    std::atomic<int> second{0};
    session->SnapshotChanged([&](const TradingSnapshotPtr&) { ++second; });
    f.fanOut->Post([](IbOrderRouter& r) { r.OnOpenOrder(SessionOrder(11)); });
    f.fanOut->Post([](IbOrderRouter& r) { r.OnOpenOrder(SessionOrder(12)); });
    Drain(*session);
    EXPECT_EQ(snapshots, 2);
    EXPECT_EQ(second, 2);  // the other subscriber is not skipped
    std::lock_guard lock(mutex);
    EXPECT_EQ(faults, std::vector<std::string>{"suscriptor roto"});
    EXPECT_EQ(session->Latest()->Orders->size(), 2u);
}

TEST(IbTradingSessionTest, OneFanOutFeedsEverySessionOnce) {
    SessionFixture f;
    auto first = f.Open();
    auto second = f.Open();
    std::atomic<int> firstSnapshots{0}, secondSnapshots{0};
    first->SnapshotChanged([&](const TradingSnapshotPtr&) { ++firstSnapshots; });
    second->SnapshotChanged([&](const TradingSnapshotPtr&) { ++secondSnapshots; });
    f.fanOut->Post([](IbOrderRouter& r) { r.OnOpenOrder(SessionOrder(21)); });
    Drain(*first);
    Drain(*second);
    EXPECT_EQ(firstSnapshots, 1);
    EXPECT_EQ(secondSnapshots, 1);
    RunAwaitable(first->DisposeAsync());
    f.fanOut->Post([](IbOrderRouter& r) { r.OnOpenOrder(SessionOrder(22)); });
    Drain(*second);
    EXPECT_EQ(firstSnapshots, 1);
    EXPECT_EQ(secondSnapshots, 2);
    EXPECT_EQ(second->Latest()->Orders->size(), 2u);
}

TEST(IbTradingSessionTest, PollsAtOnceThenEveryTwoSeconds) {
    SessionFixture f;
    auto session = f.Open();
    ASSERT_TRUE(vc::test::Eventually([&] { return f.gateway->OpenOrderRequests() == 1; }));
    f.fanOut->Post([](IbOrderRouter& r) { r.OnOpenOrderEnd(); });
    Drain(*session);
    f.clock->Advance(1s);
    Drain(*session);
    EXPECT_EQ(f.gateway->OpenOrderRequests(), 1);
    f.clock->Advance(1s);
    EXPECT_TRUE(vc::test::Eventually([&] { return f.gateway->OpenOrderRequests() == 2; }));
    // Unanswered: the ticks of the next 10 s do not poll again.
    for (int i = 0; i < 4; ++i) f.clock->Advance(2s);
    ASSERT_TRUE(f.clock->AwaitBlocked(f.clock->Now() + 2s).has_value());
    Drain(*session);
    EXPECT_EQ(f.gateway->OpenOrderRequests(), 2);
}

// The hand-moved clock, which jumps 11 s at the timer's first look at it after posting its first
// tick (as if its thread stalled right there), once that tick's poll has been answered; the other
// threads' readings do not count.
class ClockThatJumpsAfterTheFirstTick final : public vc::core::common::MonotonicClock {
public:
    explicit ClockThatJumpsAfterTheFirstTick(std::shared_ptr<vc::test::ManualClock> clock) : clock_(std::move(clock)) {}

    Duration Now() const noexcept override {
        if (vc::core::common::CurrentThreadName() == "IB poll" && ++timerReadings_ == 3) {
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, 10s, [&] { return answered_; });
            clock_->Advance(11s);
        }
        return clock_->Now();
    }
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, Duration deadline) override {
        clock_->WaitUntil(wake, lock, deadline);
    }
    void FirstPollAnswered() {
        {
            std::lock_guard lock(mutex_);
            answered_ = true;
        }
        released_.notify_all();
    }

private:
    const std::shared_ptr<vc::test::ManualClock> clock_;
    mutable std::atomic<int> timerReadings_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    bool answered_ = false;
};

// The time passes the next tick while the timer posts one: that tick is posted at once, not an
// interval after the timer next looks at the clock.
TEST(IbTradingSessionTest, ATickTheClockPassesWhileOneIsPostedIsPostedAtOnce) {
    SessionFixture f;
    const auto start = f.clock->Now();
    const auto clock = std::make_shared<ClockThatJumpsAfterTheFirstTick>(f.clock);
    auto session = std::make_unique<IbTradingSession>(f.gateway, f.fanOut, "DU111111", 7, SessionConId, Es(), 5, clock);
    ASSERT_TRUE(vc::test::Eventually([&] { return f.gateway->OpenOrderRequests() == 1; }));
    f.fanOut->Post([](IbOrderRouter& r) { r.OnOpenOrderEnd(); });
    Drain(*session);
    clock->FirstPollAnswered();
    ASSERT_TRUE(f.clock->AwaitBlocked(start + 13s).has_value());
    Drain(*session);
    EXPECT_EQ(f.gateway->OpenOrderRequests(), 2);
}

TEST(IbTradingSessionTest, RejectionsReachTheSession) {
    SessionFixture f;
    auto session = f.Open();
    std::mutex mutex;
    std::vector<std::string> texts;
    session->OrderRejected([&](const std::string& t) {
        std::lock_guard lock(mutex);
        texts.push_back(t);
    });
    RunAwaitable(session->SetArmedAsync(true));
    const Order placed = RunAwaitable(session->PlaceAsync(Side::Buy, OrderKind::Limit, 4490, 1));
    f.fanOut->Post([id = placed.OrderId](IbOrderRouter& r) { r.OnOrderError(id, 200, ""); });
    Drain(*session);
    std::lock_guard lock(mutex);
    EXPECT_EQ(texts, std::vector<std::string>{"IBKR rechazó la orden #100 en ES: IBKR no reconoce el contrato (código 200)"});
    EXPECT_TRUE(session->Latest()->Orders->empty());
}

}  // namespace ib_trading_session_test
