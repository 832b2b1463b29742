/*
 * Checks how TickBatchSources::PreferRemote combines two fetchers into one. The remote is asked
 * first, and the fallback answers when the remote's page is empty, starts too late or cannot be
 * fetched. A poor page leaves the remote in use, while an exception retires it for the later calls
 * of that combined fetcher. Source counts its calls, which is how the tests tell the two
 * situations apart.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/History/TickBatchSources.h"
#include "tests/Support/RunAwaitable.h"

namespace tick_batch_sources_test {

using vc::core::market::Tick;
using vc::core::history::TickBatchFetcher;
using vc::core::history::TickBatchSources;
using vc::test::RunAwaitable;

namespace {

using Page = std::vector<Tick>;

// A source that answers every cursor through a function and counts its calls.
struct Source {
    std::function<Page(std::int64_t)> Answer;
    int Calls = 0;

    static boost::asio::awaitable<Page> Call(Source* source, std::int64_t cursor) {
        // Counted before Answer runs, so a call that throws is counted too.
        ++source->Calls;
        co_return source->Answer(cursor);
    }
    TickBatchFetcher Fetcher() {
        return [this](std::int64_t cursor) { return Call(this, cursor); };
    }
};

Page At(double t, double price) { return Page{{t, price, 1}}; }

TEST(TickBatchSourcesTest, RemoteAnswersUnlessItStartsTooLate) {
    struct Case {
        const char* name;
        Page remote;
        double expectedPrice;  // 1 from the remote, 2 from the fallback
    };
    const Case cases[] = {
        {"starts at the cursor", At(1000, 1), 1},
        {"starts 300 s after the cursor", At(1300, 1), 1},
        {"starts before the cursor", At(990, 1), 1},
        {"starts 301 s after the cursor", At(1301, 1), 2},
        {"empty", Page{}, 2},
    };
    for (const auto& c : cases) {
        Source remote{[&](std::int64_t) { return c.remote; }};
        Source fallback{[](std::int64_t cursor) { return At(static_cast<double>(cursor), 2); }};
        const TickBatchFetcher fetch = TickBatchSources::PreferRemote(remote.Fetcher(), fallback.Fetcher());
        // The second call shows that an empty or late page is not remembered as a failure: the
        // remote is asked again even where the fallback had to answer.
        for (int call = 1; call <= 2; ++call) {
            const Page batch = RunAwaitable(fetch(1000));
            ASSERT_EQ(batch.size(), 1u) << c.name;
            EXPECT_EQ(batch[0].Price, c.expectedPrice) << c.name;
            EXPECT_EQ(remote.Calls, call) << c.name << ": the remote is asked again";
        }
    }
}

TEST(TickBatchSourcesTest, AFailingRemoteIsReportedOnceAndThenLeftAlone) {
    // The explicit return type is needed because a body that only throws would deduce void, which
    // does not fit the std::function.
    Source remote{[](std::int64_t) -> Page { throw vc::core::common::Error("servidor de ticks caído"); }};
    Source fallback{[](std::int64_t cursor) { return At(static_cast<double>(cursor), 2); }};
    std::vector<std::string> failures;
    const TickBatchFetcher fetch =
        TickBatchSources::PreferRemote(remote.Fetcher(), fallback.Fetcher(), [&](std::exception_ptr error) {
            try {
                // An exception_ptr can only be inspected by rethrowing it.
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                failures.push_back(e.what());
            }
        });
    for (std::int64_t cursor : {100, 200, 300}) EXPECT_EQ(RunAwaitable(fetch(cursor)), At(static_cast<double>(cursor), 2));
    // Cursor 100 makes the remote fail and is answered by the fallback within the same call; 200
    // and 300 go straight to the fallback.
    EXPECT_EQ(remote.Calls, 1);
    EXPECT_EQ(fallback.Calls, 3);
    EXPECT_EQ(failures, std::vector<std::string>{"servidor de ticks caído"});

    // Without a failure callback the fallback answers just the same.
    Source remote2{remote.Answer};
    const TickBatchFetcher quiet = TickBatchSources::PreferRemote(remote2.Fetcher(), fallback.Fetcher());
    EXPECT_EQ(RunAwaitable(quiet(7)), At(7, 2));
}

TEST(TickBatchSourcesTest, FallbackErrorsReachTheCaller) {
    Source remote{[](std::int64_t) { return Page{}; }};
    Source fallback{[](std::int64_t) -> Page { throw std::runtime_error("sin datos"); }};
    // The empty remote page hands over to the fallback, and nothing stands behind that, so its
    // exception must come through.
    const TickBatchFetcher fetch = TickBatchSources::PreferRemote(remote.Fetcher(), fallback.Fetcher());
    EXPECT_THROW(RunAwaitable(fetch(5)), std::runtime_error);
}

}  // namespace

}  // namespace tick_batch_sources_test
