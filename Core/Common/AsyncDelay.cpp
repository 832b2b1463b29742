/*
 * Waits on an AsyncResult that nobody sets, so only the time limit or the stop token ends it.
 */
#include "Core/Common/AsyncDelay.h"

#include <variant>

#include "Core/Common/AsyncResult.h"

namespace vc::core::common {

boost::asio::awaitable<void> AsyncDelay(std::chrono::steady_clock::duration duration, std::stop_token stop) {
    const AsyncResult<std::monostate> never;
    co_await never.WaitFor(duration, std::move(stop));
}

}  // namespace vc::core::common
