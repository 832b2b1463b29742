/*
 * Counts the holders of each contract and talks to the plant only when a count leaves or reaches
 * zero. Acquire and release hold the gate across their network call, so the second chart of a
 * contract waits for the first one's reply and then finds the count already raised. The mutex
 * guards just the map and is never held over a co_await. After a login the plant calls back into
 * the book, which requests the contracts present in the map at that moment.
 */
#include "Rithmic/RithmicSubscriptionBook.h"

#include <vector>

#include "Rithmic/RithmicFailures.h"
#include "Rithmic/RithmicMarketDataRequest.h"
#include "Rithmic/RithmicPlant.h"

namespace vc::rithmic {

std::shared_ptr<RithmicSubscriptionBook> RithmicSubscriptionBook::Create(std::shared_ptr<RithmicPlant> tickerPlant) {
    std::shared_ptr<RithmicSubscriptionBook> book(new RithmicSubscriptionBook(std::move(tickerPlant)));
    // The book owns the plant and the plant owns this hook, so a shared pointer here would form a
    // cycle that keeps both alive.
    book->plant_->SetLoggedIn([weak = std::weak_ptr<RithmicSubscriptionBook>(book)](RithmicPlant&) -> boost::asio::awaitable<void> {
        if (const auto self = weak.lock()) co_await self->ResubscribeAllAsync();
    });
    return book;
}

RithmicSubscriptionBook::RithmicSubscriptionBook(std::shared_ptr<RithmicPlant> tickerPlant)
    : plant_(std::move(tickerPlant)) {}

int RithmicSubscriptionBook::HoldersOf(const std::string& symbol, const std::string& exchange) const {
    std::lock_guard lock(mutex_);
    const auto it = holders_.find({symbol, exchange});
    return it == holders_.end() ? 0 : it->second;
}

boost::asio::awaitable<void> RithmicSubscriptionBook::AcquireAsync(std::string symbol, std::string exchange,
                                                                   std::stop_token cancellation) {
    // Keeps the book alive while the coroutine is suspended, even if the caller drops its pointer.
    const auto self = shared_from_this();
    core::common::AsyncLock::Guard guard = co_await gate_.LockAsync(cancellation);
    if (HoldersOf(symbol, exchange) == 0) {
        rti::RequestMarketDataUpdate request = RithmicMarketDataRequest::Subscribe(symbol, exchange);
        co_await plant_->RequestAsync(request, RithmicMarketDataRequest::ReplyTemplate, cancellation);
    }
    // Reached only after a successful reply; an exception above leaves the map untouched.
    std::lock_guard lock(mutex_);
    ++holders_[{symbol, exchange}];
}

boost::asio::awaitable<void> RithmicSubscriptionBook::ReleaseAsync(std::string symbol, std::string exchange) {
    const auto self = shared_from_this();
    core::common::AsyncLock::Guard guard = co_await gate_.LockAsync();
    {
        std::lock_guard lock(mutex_);
        const auto it = holders_.find({symbol, exchange});
        if (it != holders_.end() && it->second >= 2) {
            --it->second;
            co_return;
        }
        if (it == holders_.end()) co_return;
        // The entry goes before the frame is sent, so a renewal that starts meanwhile no longer
        // includes this contract.
        holders_.erase(it);
    }
    const std::vector<std::uint8_t> frame = RithmicMarketDataRequest::UnsubscribeFrame(symbol, exchange);
    std::exception_ptr failure;
    try {
        co_await plant_->SendFrameAsync(frame);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !RithmicFailures::IsRithmic(failure) && !RithmicFailures::IsConnectionFailure(failure))
        std::rethrow_exception(failure);
}

boost::asio::awaitable<void> RithmicSubscriptionBook::ResubscribeAllAsync() {
    // The keys are copied because the map may change while the requests below are awaited.
    std::vector<std::pair<std::string, std::string>> held;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [pair, count] : holders_) held.push_back(pair);
    }
    for (const auto& [symbol, exchange] : held) {
        rti::RequestMarketDataUpdate request = RithmicMarketDataRequest::Subscribe(symbol, exchange);
        co_await plant_->RequestAsync(request, RithmicMarketDataRequest::ReplyTemplate);
    }
}

}  // namespace vc::rithmic
