#pragma once
// Runs one asynchronous operation on the program's worker pool and waits for its value (or
// raises its error), as a plain caller of the I/O code does.

#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "Core/Common/WorkerPool.h"

namespace vc::test {

template <class T>
T RunOnPool(boost::asio::awaitable<T> operation) {
    return boost::asio::co_spawn(core::common::WorkerPool::Shared(), std::move(operation), boost::asio::use_future).get();
}

}  // namespace vc::test
