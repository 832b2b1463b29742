#pragma once
// A cancellation of its own that follows a caller's token and, once CancelAfter is called, also
// fires when a delay has passed on an I/O context's timer. Destroying it releases the link and the
// timer; tokens taken from it keep the state they had.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include <boost/asio/any_io_executor.hpp>

namespace vc::core::common {

class LinkedCancellation {
public:
    explicit LinkedCancellation(std::stop_token linkedTo = {});
    LinkedCancellation(const LinkedCancellation&) = delete;
    LinkedCancellation& operator=(const LinkedCancellation&) = delete;
    ~LinkedCancellation();

    std::stop_token Token() const noexcept { return source_.get_token(); }
    bool IsCancellationRequested() const noexcept { return source_.stop_requested(); }

    // Cancels now, running the token's callbacks on this thread.
    void Cancel() noexcept { source_.request_stop(); }

    // Cancels when `delay` has passed, on a timer of `executor` (replacing an earlier delay).
    void CancelAfter(const boost::asio::any_io_executor& executor, std::chrono::steady_clock::duration delay);

private:
    std::stop_source source_;
    std::optional<std::stop_callback<std::function<void()>>> link_;
    std::shared_ptr<void> timer_;
};

}  // namespace vc::core::common
