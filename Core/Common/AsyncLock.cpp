/*
 * Hands one slot from holder to holder in the order of asking. The lock and its guards share one
 * State, so a guard can still release after the AsyncLock is gone. Release and a cancellation both
 * take a waiter out of the queue under the mutex, and whichever removes it decides how its wait
 * ends.
 */
#include "Core/Common/AsyncLock.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "Core/Common/Errors.h"
#include "Core/Common/OneShotCompletion.h"

namespace vc::core::common {

struct AsyncLock::State {
    std::mutex Mutex;
    bool Held = false;
    std::deque<std::shared_ptr<OneShotCompletion<>>> Waiters;

    void Release() {
        std::shared_ptr<OneShotCompletion<>> next;
        {
            std::lock_guard lock(Mutex);
            if (Waiters.empty()) {
                Held = false;
                return;
            }
            // Held stays true during the handover, so a newcomer cannot take the slot before the
            // chosen waiter resumes.
            next = std::move(Waiters.front());  // the slot passes to it and stays held
            Waiters.pop_front();
        }
        next->TrySetResult();
    }

    // True when the waiter was still queued (and is now removed).
    bool Withdraw(const std::shared_ptr<OneShotCompletion<>>& waiter) {
        std::lock_guard lock(Mutex);
        const auto it = std::find(Waiters.begin(), Waiters.end(), waiter);
        if (it == Waiters.end()) return false;
        Waiters.erase(it);
        return true;
    }
};

AsyncLock::Guard& AsyncLock::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        Release();
        state_ = std::move(other.state_);
    }
    return *this;
}

void AsyncLock::Guard::Release() noexcept {
    if (auto state = std::move(state_)) state->Release();
}

AsyncLock::AsyncLock() : state_(std::make_shared<State>()) {}

boost::asio::awaitable<AsyncLock::Guard> AsyncLock::LockAsync(std::stop_token cancellation) {
    if (cancellation.stop_requested()) throw OperationCanceledError();
    auto state = state_;
    auto waiter = std::make_shared<OneShotCompletion<>>();
    {
        std::lock_guard lock(state->Mutex);
        if (!state->Held) {
            state->Held = true;
            co_return Guard(state);
        }
        state->Waiters.push_back(waiter);
    }
    // Registered after queueing and outside the mutex: when stop is already requested the callback
    // runs right here, and Withdraw locks that mutex and must find the waiter.
    const std::stop_callback withdraw(cancellation, [state, waiter] {
        if (state->Withdraw(waiter)) waiter->TrySetCanceled();
    });
    co_await waiter->WaitAsync();
    co_return Guard(state);
}

}  // namespace vc::core::common
