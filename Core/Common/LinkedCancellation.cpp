/*
 * Joins two triggers, a caller's token and an optional timer, into one stop source.
 */
#include "Core/Common/LinkedCancellation.h"

#include <boost/asio/steady_timer.hpp>

namespace vc::core::common {

LinkedCancellation::LinkedCancellation(std::stop_token linkedTo) {
    // The callback holds its own copy of the source, which shares the stop state. A token already
    // stopped runs it at once, inside this constructor.
    link_.emplace(std::move(linkedTo), std::function<void()>([source = source_]() mutable { source.request_stop(); }));
}

LinkedCancellation::~LinkedCancellation() {
    link_.reset();
    timer_.reset();  // a pending wait ends as aborted
}

void LinkedCancellation::CancelAfter(const boost::asio::any_io_executor& executor,
                                     std::chrono::steady_clock::duration delay) {
    auto timer = std::make_shared<boost::asio::steady_timer>(executor, delay);
    timer->async_wait([source = source_](const boost::system::error_code& error) mutable {
        // A cancelled wait arrives with an error and must not cancel the source.
        if (!error) source.request_stop();
    });
    timer_ = std::move(timer);
}

}  // namespace vc::core::common
