// The trade-tick pager: its retries on pacing over an injected page source and waiter, its pages
// over a real link to the fake gateway, a link that is down and a cancelled wait.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "Core/Common/AsyncDelay.h"
#include "Core/Common/Errors.h"
#include "Ibkr/TradeTickFetcher.h"
#include "Ibkr/TwsPacingException.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/RunAwaitable.h"

using namespace vc::ibkr;
using vc::core::common::InvalidOperationError;
using vc::core::common::OperationCanceledError;
using vc::core::market::Tick;
using vc::test::FakeTwsGateway;
using vc::test::RunAwaitable;
using namespace std::chrono_literals;

namespace {

// A page source that answers from a script, and a waiter that only notes what it was asked.
struct Script {
    // Taken from the front, one per call, a page or an error to throw. A test must queue at least
    // as many answers as the fetcher will make calls, since front() on an empty deque is
    // undefined.
    std::deque<std::variant<std::vector<TwsTrade>, std::exception_ptr>> answers;
    std::vector<double> starts;
    // The delays asked for, none of them slept, so a schedule of minutes is checked at once.
    std::vector<std::chrono::milliseconds> waits;

    // Both lambdas hold this, so the Script has to outlive the page made here and stay where it is
    // while a call runs.
    TradeTickFetcher::Page Pager() {
        return TradeTickFetcher::Create(
            [this](double start) -> boost::asio::awaitable<std::vector<TwsTrade>> {
                // Noted before the answer is looked at, so a refused call counts as well.
                starts.push_back(start);
                auto answer = std::move(answers.front());
                // The answer leaves the queue before it can throw; left at the front, a refusal
                // would be met again by every retry.
                answers.pop_front();
                // Thrown inside the coroutine, so the error reaches the fetcher where it awaits
                // the page.
                if (auto* error = std::get_if<std::exception_ptr>(&answer)) std::rethrow_exception(*error);
                co_return std::get<std::vector<TwsTrade>>(answer);
            },
            [this](std::chrono::milliseconds d, std::stop_token) -> boost::asio::awaitable<void> {
                waits.push_back(d);
                co_return;
            });
    }
};

std::exception_ptr Pacing() { return std::make_exception_ptr(TwsPacingException("pacing violation")); }

TEST(TradeTickFetcherTest, APacingRefusalIsRetriedAfterTenSeconds) {
    Script s;
    s.answers = {Pacing(), std::vector<TwsTrade>{{1709820001, 5012.25, 2}, {1709820001, 5012.5, 1}}};
    const std::vector<Tick> ticks = RunAwaitable(s.Pager()(1709820000.75));
    // The retry asks for the same start, fraction included; rounding down to the second is not
    // done at this level.
    EXPECT_EQ(s.starts, (std::vector<double>{1709820000.75, 1709820000.75}));
    EXPECT_EQ(s.waits, std::vector<std::chrono::milliseconds>{10s});
    // Two trades of one second both survive, in the order they came.
    EXPECT_EQ(ticks, (std::vector<Tick>{{1709820001, 5012.25, 2, std::nullopt, std::nullopt},
                                         {1709820001, 5012.5, 1, std::nullopt, std::nullopt}}));
}

TEST(TradeTickFetcherTest, TheSeventhRefusalIsPassedOn) {
    Script s;
    // One call and six retries use up exactly seven refusals; an eighth call would find the queue
    // empty.
    for (int i = 0; i < 7; ++i) s.answers.push_back(Pacing());
    EXPECT_THROW(RunAwaitable(s.Pager()(1709820000)), TwsPacingException);
    EXPECT_EQ(s.starts.size(), 7u);
    // Each wait is 10 s longer than the last, 210 s in all, and none follows the seventh refusal
    // because it is thrown on.
    EXPECT_EQ(s.waits, (std::vector<std::chrono::milliseconds>{10s, 20s, 30s, 40s, 50s, 60s}));
}

TEST(TradeTickFetcherTest, OtherFailuresAndEmptyPagesAreNotRetried) {
    Script failing;
    // Only a pacing refusal earns a wait: this error comes out of the first call.
    failing.answers = {std::make_exception_ptr(InvalidOperationError("Sin conexión con el IB Gateway"))};
    EXPECT_THROW(RunAwaitable(failing.Pager()(1709820000)), InvalidOperationError);
    EXPECT_TRUE(failing.waits.empty());

    Script empty;
    // An empty page is a valid answer, so it is returned after one call and not taken for a
    // failure.
    empty.answers = {std::vector<TwsTrade>{}};
    EXPECT_TRUE(RunAwaitable(empty.Pager()(1709820000)).empty());
    EXPECT_EQ(empty.starts.size(), 1u);
    // Calls share nothing: each has its own attempts.
    Script two;
    two.answers = {Pacing(), std::vector<TwsTrade>{}, Pacing(), std::vector<TwsTrade>{}};
    // One page object serves both calls. Were the attempt count kept in it, the second call's
    // refusal would wait 20 s instead of 10 s.
    const auto page = two.Pager();
    RunAwaitable(page(1));
    RunAwaitable(page(2));
    EXPECT_EQ(two.waits, (std::vector<std::chrono::milliseconds>{10s, 10s}));
}

TEST(TradeTickFetcherTest, CancellingEndsAWaitUnderWay) {
    std::stop_source stop;
    const auto page = TradeTickFetcher::Create(
        [](double) -> boost::asio::awaitable<std::vector<TwsTrade>> {
            throw TwsPacingException("pacing violation");
            // Never reached, but a co_return is what makes the lambda a coroutine; without it the
            // throw would leave the plain call instead of the await.
            co_return std::vector<TwsTrade>{};
        },
        [](std::chrono::milliseconds d, std::stop_token token) { return vc::core::common::AsyncDelay(d, token); },
        stop.get_token());
    // The stop comes from another thread because RunAwaitable holds this one; the 30 ms let the
    // fetcher get into its first wait.
    std::thread canceller([&] {
        std::this_thread::sleep_for(30ms);
        stop.request_stop();
    });
    const auto began = std::chrono::steady_clock::now();
    EXPECT_THROW(RunAwaitable(page(1709820000)), OperationCanceledError);
    // Joined before the scope ends: destroying a std::thread that is still joinable terminates the
    // program.
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);  // not the 10 s wait
}

TEST(TradeTickFetcherTest, PagesComeFromTheLinkFromTheWholeSecondBelow) {
    FakeTwsGateway fake;
    // A trade without a size (the gateway's unset mark) is no trade.
    fake.QueueTickReply({{{{1709820000, 5012.25, "2"}, {1709820000, 5012.5, "9223372036854775807"}},
                          {{1709820001, 5012.5, "1"}}}});
    // Made but not connected, so that the first request below meets a link that is down.
    auto link = std::make_shared<TwsGateway>(TwsConnectionSettings{"127.0.0.1", fake.Port(), 5, "", "CME"});
    const auto page = TradeTickFetcher::For(link, 495512563, "CME");
    try {
        RunAwaitable(page(1709820000.75));  // the link is down: at once
        FAIL();
    } catch (const InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "Sin conexión con el IB Gateway");
    }
    // The failed call sent nothing, so the queued reply is still there for the next one and at(0)
    // below is the request made after connecting.
    EXPECT_TRUE(fake.RequestsWithId(96).empty());
    link->Connect();
    // Connecting goes on after Connect returns, so the state is polled before the page is asked
    // for again.
    ASSERT_TRUE(vc::test::Eventually([&] { return link->State() == TwsConnectionState::Connected; }));
    const std::vector<Tick> ticks = RunAwaitable(page(1709820000.75));
    // Three trades in two batches become two ticks: the unset size is dropped and the batches are
    // joined in order.
    EXPECT_EQ(ticks, (std::vector<Tick>{{1709820000, 5012.25, 2, std::nullopt, std::nullopt},
                                         {1709820001, 5012.5, 1, std::nullopt, std::nullopt}}));
    const auto request = fake.RequestsWithId(96).at(0);  // "96", id, 12 contract fields, includeExpired, start, …
    EXPECT_EQ(request.Fields[2], "495512563");
    EXPECT_EQ(request.Fields[9], "CME");
    // 1709820000.75 is 14:00:00.75 UTC on 7 March 2024; the fraction is cut, so the page starts at
    // or before the time asked.
    EXPECT_EQ(request.Fields[15], "20240307-14:00:00");
    EXPECT_EQ(request.Fields[17], "1000");
    EXPECT_EQ(request.Fields[18], "TRADES");
}

}  // namespace
