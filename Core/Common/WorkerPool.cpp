#include "Core/Common/WorkerPool.h"

namespace vc::core::common {

boost::asio::thread_pool& WorkerPool::Shared() {
    static boost::asio::thread_pool pool(Threads);
    return pool;
}

}  // namespace vc::core::common
