#pragma once
// The cancelling side: owns a cancellation that its tokens observe. A linked source is also
// cancelled when the token it was linked to is, and CancelAfter cancels it after a delay on an
// I/O context's timer. Destroying the source releases the link and the timer; its tokens stay
// valid and keep the state they had.

#include <chrono>
#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "Core/Common/CancellationRegistration.h"
#include "Core/Common/CancellationToken.h"

namespace vc::core::common {

class CancellationState;

class CancellationSource {
public:
    CancellationSource();
    explicit CancellationSource(const CancellationToken& linkedTo);
    CancellationSource(const CancellationSource&) = delete;
    CancellationSource& operator=(const CancellationSource&) = delete;
    ~CancellationSource();

    CancellationToken Token() const noexcept { return CancellationToken(state_); }
    bool IsCancellationRequested() const noexcept;

    // Cancels now, running the tokens' callbacks on this thread.
    void Cancel();

    // Cancels when `delay` has passed, on a timer of `executor` (replacing an earlier delay).
    void CancelAfter(const boost::asio::any_io_executor& executor, std::chrono::steady_clock::duration delay);

private:
    std::shared_ptr<CancellationState> state_;
    CancellationRegistration link_;
    std::shared_ptr<void> timer_;
};

}  // namespace vc::core::common
