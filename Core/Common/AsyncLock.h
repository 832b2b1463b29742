#pragma once
// An asynchronous lock with one slot: coroutines take it in the order they ask for it and wait
// without blocking a thread. A waiter resumes on its own executor, never inside the release that
// hands the lock over. Leaving the guard's scope releases the lock.

#include <memory>
#include <stop_token>

#include <boost/asio/awaitable.hpp>

namespace vc::core::common {

class AsyncLock {
    struct State;

public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(std::shared_ptr<State> state) noexcept : state_(std::move(state)) {}
        Guard(Guard&&) noexcept = default;
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { Release(); }

        bool OwnsLock() const noexcept { return state_ != nullptr; }
        void Release() noexcept;

    private:
        std::shared_ptr<State> state_;
    };

    AsyncLock();

    // Waits for the slot. A cancellation while waiting raises OperationCanceledError and leaves the
    // queue; a token that is already cancelled raises it without taking the slot.
    boost::asio::awaitable<Guard> LockAsync(std::stop_token cancellation = {});

private:
    std::shared_ptr<State> state_;
};

}  // namespace vc::core::common
