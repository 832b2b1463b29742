#pragma once
// The process's pool of worker threads for timers and background work (Boost.Asio): connection
// attempts, reconnection checks, time limits of broker requests. Made on first use; its threads
// end when the process ends.

#include <boost/asio/thread_pool.hpp>

namespace vc::core::common {

class WorkerPool {
public:
    static constexpr int Threads = 4;

    static boost::asio::thread_pool& Shared();
};

}  // namespace vc::core::common
