#pragma once
// A timed wait for coroutines that a stop token can cut short.

#include <chrono>
#include <stop_token>

#include <boost/asio/awaitable.hpp>

namespace vc::core::common {

// Completes after `duration` on the awaiting coroutine's executor; an OperationCanceledError when
// `stop` is requested first.
boost::asio::awaitable<void> AsyncDelay(std::chrono::steady_clock::duration duration, std::stop_token stop = {});

}  // namespace vc::core::common
