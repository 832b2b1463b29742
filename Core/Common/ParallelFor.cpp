/*
 * Hands out the indexes through one shared atomic counter, so a slow body delays only its own
 * thread while the others go on taking work. The caller's thread works beside the helpers and then
 * joins them before any error is raised.
 */
#include "Core/Common/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "Core/Common/Errors.h"

namespace vc::core::common {

std::int32_t DefaultParallelWorkers() noexcept {
    // hardware_concurrency may return 0 when the count is unknown; the max below then still gives
    // one worker.
    const auto processors = static_cast<std::int32_t>(std::thread::hardware_concurrency());
    return std::max(1, processors - 1);
}

void ParallelFor(std::int32_t count, std::int32_t maxWorkers, std::stop_token stop,
                 const std::function<void(std::int32_t)>& body) {
    std::atomic<std::int32_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::exception_ptr firstError;
    const auto work = [&] {
        while (!stop.stop_requested() && !failed.load(std::memory_order_relaxed)) {
            const std::int32_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count) return;
            try {
                body(i);
            } catch (...) {
                std::lock_guard lock(errorMutex);
                if (!firstError) firstError = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
            }
        }
    };
    // A count of 3 with maxWorkers 8 gives 3 workers: two helpers and the caller. A zero or
    // negative count gives none.
    const std::int32_t workers = std::clamp(count, 0, std::max(1, maxWorkers));
    {
        // The helpers join when this block ends, so firstError can be read below without the lock.
        std::vector<std::jthread> helpers;
        helpers.reserve(static_cast<std::size_t>(std::max(0, workers - 1)));
        for (std::int32_t w = 1; w < workers; ++w) helpers.emplace_back(work);
        if (workers > 0) work();
    }
    if (firstError) std::rethrow_exception(firstError);
    if (stop.stop_requested()) throw OperationCanceledError();
}

}  // namespace vc::core::common
