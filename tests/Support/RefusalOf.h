#pragma once
// The Spanish refusal an order operation raises, for tests that check what a trader is told.

#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "Core/Brokers/OrderRefusedException.h"
#include "Support/RunOnPool.h"

namespace vc::test {

// The message of the refusal the operation raises on the worker pool, or "" when it raises none.
template <class T>
std::string RefusalOf(boost::asio::awaitable<T> operation) {
    try {
        RunOnPool(std::move(operation));
    } catch (const core::brokers::OrderRefusedException& e) {
        return e.what();
    }
    return {};
}

}  // namespace vc::test
