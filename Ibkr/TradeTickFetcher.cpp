/*
 * Builds the page function that a tick backfill calls for each start time. For ties a gateway
 * link, contract and stop token into a page source and a timed waiter, then hands both to Create.
 * Each call of the resulting function starts its own FetchPage coroutine, which asks the source,
 * waits out pacing refusals and converts the trades to ticks.
 */
#include "Ibkr/TradeTickFetcher.h"

#include <utility>

#include "Core/Common/AsyncDelay.h"
#include "Ibkr/TwsOrders.h"
#include "Ibkr/TwsPacingException.h"
#include "Ibkr/TwsProtocol.h"

namespace vc::ibkr {

namespace {

// One call of the page function; the attempts live here, nothing is shared between calls.
boost::asio::awaitable<std::vector<core::market::Tick>> FetchPage(TradeTickFetcher::PageSource source,
                                                                  TradeTickFetcher::Waiter waiter,
                                                                  std::stop_token cancellation, double start) {
    for (int attempt = 1;; ++attempt) {
        std::vector<TwsTrade> page;
        // The refusal is carried out of the handler in this flag because co_await is not allowed
        // inside a catch block.
        bool refused = false;
        try {
            page = co_await source(start);
        } catch (const TwsPacingException&) {
            if (attempt >= TradeTickFetcher::MaxAttempts) throw;
            refused = true;
        }
        if (refused) {
            // The wait grows with the attempt: 10 s after the first refusal, 20 s after the
            // second, up to 60 s after the sixth; the seventh is rethrown above.
            co_await waiter(TradeTickFetcher::PacingStep * attempt, cancellation);
            continue;
        }
        std::vector<core::market::Tick> ticks;
        ticks.reserve(page.size());
        for (const TwsTrade& t : page)
            if (t.Size > 0 && !TwsProtocol::IsUnset(t.Size))  // a trade without a size is skipped
                ticks.push_back({static_cast<double>(t.Time), t.Price, t.Size, std::nullopt, std::nullopt});
        co_return ticks;
    }
}

}  // namespace

TradeTickFetcher::Page TradeTickFetcher::For(std::shared_ptr<TwsGateway> link, std::int32_t conId,
                                             std::string exchange, std::stop_token cancellation) {
    const TwsContract contract = TwsOrders::ContractFor(conId, exchange);
    PageSource source = [link = std::move(link), contract, cancellation](double start) {
        return link->RequestHistoricalTradesAsync(contract, start, cancellation);
    };
    Waiter waiter = [](std::chrono::milliseconds duration, std::stop_token stop) {
        return core::common::AsyncDelay(duration, std::move(stop));
    };
    return Create(std::move(source), std::move(waiter), std::move(cancellation));
}

TradeTickFetcher::Page TradeTickFetcher::Create(PageSource source, Waiter waiter, std::stop_token cancellation) {
    return [source = std::move(source), waiter = std::move(waiter), cancellation](double start) {
        // FetchPage takes its arguments by value, so a running coroutine keeps its own copies even
        // if the page function is destroyed.
        return FetchPage(source, waiter, cancellation, start);
    };
}

}  // namespace vc::ibkr
