#pragma once
// The process's pool of worker threads for timers and background work (Boost.Asio): connection
// attempts, reconnection checks, time limits of broker requests. Made on first use; its threads
// end when the process ends.

#include <chrono>

#include <boost/asio/thread_pool.hpp>

namespace vc::core::common {

class WorkerPool {
public:
    static constexpr int Threads = 4;

    static boost::asio::thread_pool& Shared();

    // For the end of the process: stops the pool (work not started is dropped) and waits at most
    // `limit` for its threads. False when one is still busy then (a write or a call that never
    // returns): the process must then end without running the pool's destructor, which would
    // wait for it without bound.
    static bool EndWithin(std::chrono::milliseconds limit);
};

}  // namespace vc::core::common
