#pragma once
// Who holds the market-data subscription (trades and best bid and offer) of each contract on a
// ticker plant, so that charts of one contract share one subscription; after every later login
// of the plant it requests every held contract again, one after the other.
//
// Acquire and release pass one gate at a time; the renewal does not take it. The hook installed
// on the plant holds the book weakly.

#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "Core/Common/AsyncLock.h"

namespace vc::rithmic {

class RithmicPlant;

class RithmicSubscriptionBook final : public std::enable_shared_from_this<RithmicSubscriptionBook> {
public:
    // Installs the renewal as the plant's after-login hook, replacing the hook it had.
    static std::shared_ptr<RithmicSubscriptionBook> Create(std::shared_ptr<RithmicPlant> tickerPlant);

    int HoldersOf(const std::string& symbol, const std::string& exchange) const;

    // Subscribes when it is the first holder; a failed subscription leaves the count unchanged.
    boost::asio::awaitable<void> AcquireAsync(std::string symbol, std::string exchange, std::stop_token cancellation = {});
    // Unsubscribes (without awaiting a reply) when it was the last; a broken connection is ignored.
    boost::asio::awaitable<void> ReleaseAsync(std::string symbol, std::string exchange);
    // Requests every held contract again; the first failure ends it (and fails the plant's login).
    boost::asio::awaitable<void> ResubscribeAllAsync();

private:
    explicit RithmicSubscriptionBook(std::shared_ptr<RithmicPlant> tickerPlant);

    const std::shared_ptr<RithmicPlant> plant_;
    core::common::AsyncLock gate_;
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, int> holders_;
};

}  // namespace vc::rithmic
