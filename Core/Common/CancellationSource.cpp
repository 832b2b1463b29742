/*
 * Cancels one shared state from three sides: a direct call, a linked token's callback or a timer.
 * The link and the timer reach the state through weak pointers, so neither keeps it alive.
 */
#include "Core/Common/CancellationSource.h"

#include <boost/asio/steady_timer.hpp>

#include "Core/Common/CancellationState.h"

namespace vc::core::common {

CancellationSource::CancellationSource() : state_(std::make_shared<CancellationState>()) {}

CancellationSource::CancellationSource(const CancellationToken& linkedTo) : CancellationSource() {
    // When linkedTo is already cancelled, this runs inside Register and the source starts out
    // cancelled.
    link_ = linkedTo.Register([weak = std::weak_ptr<CancellationState>(state_)] {
        if (auto state = weak.lock()) state->Cancel();
    });
}

CancellationSource::~CancellationSource() {
    // Waits here if another thread is running the link's callback.
    link_.Dispose();
    timer_.reset();  // a pending wait ends as aborted and finds the state gone or already released
}

bool CancellationSource::IsCancellationRequested() const noexcept { return state_->IsCancelled(); }

void CancellationSource::Cancel() { state_->Cancel(); }

void CancellationSource::CancelAfter(const boost::asio::any_io_executor& executor,
                                     std::chrono::steady_clock::duration delay) {
    auto timer = std::make_shared<boost::asio::steady_timer>(executor, delay);
    timer->async_wait([weak = std::weak_ptr<CancellationState>(state_)](const boost::system::error_code& error) {
        // A wait aborted because its timer was replaced or destroyed must not cancel.
        if (error) return;
        if (auto state = weak.lock()) state->Cancel();
    });
    timer_ = std::move(timer);
}

}  // namespace vc::core::common
