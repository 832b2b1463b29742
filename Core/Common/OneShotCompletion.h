#pragma once
// A result that is set once (a value, a failure or a cancellation) and awaited by coroutines. A
// waiter never resumes inside the call that completes it: its continuation is posted to the
// executor it awaited on, so a producer (a read loop) never runs a consumer's code. Setting a
// completion that has already finished has no effect.

#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/append.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "Core/Common/Errors.h"

namespace vc::core::common {

namespace detail {
template <class T>
struct CompletionSignature {
    using Type = void(std::exception_ptr, T);
};
template <>
struct CompletionSignature<void> {
    using Type = void(std::exception_ptr);
};
}  // namespace detail

template <class T = void>
class OneShotCompletion {
public:
    OneShotCompletion() = default;
    OneShotCompletion(const OneShotCompletion&) = delete;
    OneShotCompletion& operator=(const OneShotCompletion&) = delete;

    template <class U = T>
        requires(!std::is_void_v<U>)
    bool TrySetResult(U value) {
        return Finish(nullptr, Stored(std::move(value)));
    }

    template <class U = T>
        requires std::is_void_v<U>
    bool TrySetResult() {
        return Finish(nullptr, Stored());
    }

    bool TrySetException(std::exception_ptr error) { return Finish(std::move(error), std::nullopt); }

    // Finishes with OperationCanceledError.
    bool TrySetCanceled() { return TrySetException(std::make_exception_ptr(OperationCanceledError())); }

    bool IsCompleted() const {
        std::lock_guard lock(mutex_);
        return done_;
    }

    // Waits for the result (raising the failure). Any number of coroutines may wait; each gets a
    // copy of the value.
    boost::asio::awaitable<T> WaitAsync() {
        const boost::asio::any_io_executor executor = co_await boost::asio::this_coro::executor;
        auto initiation = [this, executor](auto handler) {
            std::unique_lock lock(mutex_);
            if (done_) {
                lock.unlock();
                Post({Handler(std::move(handler)), executor});
            } else {
                waiters_.push_back({Handler(std::move(handler)), executor});
            }
        };
        if constexpr (std::is_void_v<T>) {
            co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, Signature>(
                std::move(initiation), boost::asio::use_awaitable);
        } else {
            co_return co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, Signature>(
                std::move(initiation), boost::asio::use_awaitable);
        }
    }

private:
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using Signature = typename detail::CompletionSignature<T>::Type;
    using Handler = boost::asio::any_completion_handler<Signature>;

    struct Waiter {
        Handler Resume;
        boost::asio::any_io_executor Executor;
    };

    bool Finish(std::exception_ptr error, std::optional<Stored> value) {
        std::vector<Waiter> waiters;
        {
            std::lock_guard lock(mutex_);
            if (done_) return false;
            done_ = true;
            error_ = std::move(error);
            value_ = std::move(value);
            waiters.swap(waiters_);
        }
        for (Waiter& waiter : waiters) Post(std::move(waiter));
        return true;
    }

    // After done_: error_ and value_ no longer change.
    void Post(Waiter waiter) {
        if constexpr (std::is_void_v<T>) {
            boost::asio::post(waiter.Executor, boost::asio::append(std::move(waiter.Resume), error_));
        } else if (error_) {
            boost::asio::post(waiter.Executor, boost::asio::append(std::move(waiter.Resume), error_, T{}));
        } else {
            boost::asio::post(waiter.Executor, boost::asio::append(std::move(waiter.Resume), error_, *value_));
        }
    }

    mutable std::mutex mutex_;
    bool done_ = false;
    std::exception_ptr error_;
    std::optional<Stored> value_;
    std::vector<Waiter> waiters_;
};

}  // namespace vc::core::common
