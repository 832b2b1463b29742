#include "Core/Common/WorkerPool.h"

#include <future>
#include <memory>
#include <thread>

namespace vc::core::common {

boost::asio::thread_pool& WorkerPool::Shared() {
    static boost::asio::thread_pool pool(Threads);
    return pool;
}

bool WorkerPool::EndWithin(std::chrono::milliseconds limit) {
    boost::asio::thread_pool& pool = Shared();
    pool.stop();
    auto joined = std::make_shared<std::promise<void>>();
    std::future<void> done = joined->get_future();
    // Left to itself when the limit passes: the process ends under it.
    std::thread([&pool, joined] {
        pool.join();
        joined->set_value();
    }).detach();
    return done.wait_for(limit) == std::future_status::ready;
}

}  // namespace vc::core::common
