#pragma once
// The page function of the tick backfill over TWS: given a start time it yields the recorded
// trades from that second on, one page of at most 1000, and waits and asks again when the broker
// refuses a request for pacing (10 s times the attempt, at most MaxAttempts requests in all).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "Core/Market/Tick.h"
#include "Ibkr/TwsGateway.h"
#include "Ibkr/TwsTrade.h"

namespace vc::ibkr {

class TradeTickFetcher {
public:
    static constexpr int MaxAttempts = 7;
    static constexpr std::chrono::milliseconds PacingStep{10000};

    // Start time in epoch seconds to the page's trades as ticks (no bid, no ask), in order.
    using Page = std::function<boost::asio::awaitable<std::vector<core::market::Tick>>(double start)>;
    // Start time to one page of trades as the broker sends them.
    using PageSource = std::function<boost::asio::awaitable<std::vector<TwsTrade>>(double start)>;
    // Completes when the duration has passed; fails as cancelled when the token stops first.
    using Waiter = std::function<boost::asio::awaitable<void>(std::chrono::milliseconds, std::stop_token)>;

    // Pages of the link's historical trades of the contract (its id and exchange only), with timed
    // waits. A link that is down fails a call at once ("Sin conexión con el IB Gateway");
    // cancelling ends a call under way as cancelled.
    static Page For(std::shared_ptr<TwsGateway> link, std::int32_t conId, std::string exchange,
                    std::stop_token cancellation = {});

    // The same over any page source and waiter. A pacing refusal (TwsPacingException) is retried
    // after PacingStep × the attempt; the seventh is passed on, as is any other failure.
    static Page Create(PageSource source, Waiter waiter, std::stop_token cancellation = {});
};

}  // namespace vc::ibkr
