#pragma once
// A result that some thread sets once and a coroutine awaits, with a time limit and a stop token:
// the answer to a broker request, the outcome of a connection attempt. Copies share one result.
// The awaiting coroutine always resumes through its own executor, never inline on the thread
// that sets the result. One coroutine awaits at a time.

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "Core/Common/Errors.h"

namespace vc::core::common {

template <class T>
class AsyncResult {
public:
    using Duration = std::chrono::steady_clock::duration;

    AsyncResult() : state_(std::make_shared<State>()) {}

    // The first of SetValue and SetError counts; the later ones return false.
    bool SetValue(T value) const { return state_->Set(std::move(value), nullptr); }
    bool SetError(std::exception_ptr error) const { return state_->Set(std::nullopt, std::move(error)); }
    bool IsSet() const {
        std::lock_guard lock(state_->mutex);
        return state_->done;
    }

    // The value, or none when `timeout` passes first. Raises the error that was set, and an
    // OperationCanceledError when `stop` is requested first.
    boost::asio::awaitable<std::optional<T>> WaitFor(Duration timeout, std::stop_token stop = {}) const {
        const std::shared_ptr<State> state = state_;
        std::stop_callback onStop(stop, [state] {
            state->ResumeWaiter(std::make_exception_ptr(OperationCanceledError()), std::nullopt);
        });
        // The wait's timer goes with the wait, on the waiter's executor: the result may outlive it
        // (and the executor).
        const TimerRelease release{state.get()};
        co_return co_await Outcome(state, timeout, std::move(stop));
    }

    // Without a time limit.
    boost::asio::awaitable<T> Wait(std::stop_token stop = {}) const {
        std::optional<T> value = co_await WaitFor(Duration::max(), std::move(stop));
        co_return std::move(*value);
    }

private:
    using Handler = boost::asio::any_completion_handler<void(std::exception_ptr, std::optional<T>)>;
    struct State;
    struct TimerRelease {
        State* state;
        ~TimerRelease() {
            std::lock_guard lock(state->mutex);
            state->timer.reset();
        }
    };

    // The operation a waiter awaits. Built in a plain function: GCC 12 destroys a lambda made inside
    // a co_await expression of a coroutine twice.
    static auto Outcome(std::shared_ptr<State> state, Duration timeout, std::stop_token stop) {
        return boost::asio::async_initiate<decltype(boost::asio::use_awaitable),
                                           void(std::exception_ptr, std::optional<T>)>(
            [state = std::move(state), timeout, stop = std::move(stop)](auto handler) {
                const boost::asio::any_io_executor ex = boost::asio::get_associated_executor(handler);
                state->AddWaiter(Handler(std::move(handler)), ex, timeout, stop);
            },
            boost::asio::use_awaitable);
    }

    struct State : std::enable_shared_from_this<State> {
        std::mutex mutex;
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::optional<Handler> handler;
        boost::asio::any_io_executor executor;
        std::unique_ptr<boost::asio::steady_timer> timer;

        bool Set(std::optional<T> v, std::exception_ptr e) {
            std::unique_lock lock(mutex);
            if (done) return false;
            done = true;
            value = std::move(v);
            error = std::move(e);
            if (handler) ResumeLocked(lock, error, value);
            return true;
        }

        void AddWaiter(Handler h, const boost::asio::any_io_executor& ex, Duration timeout,
                       const std::stop_token& stop) {
            std::unique_lock lock(mutex);
            if (done) {
                lock.unlock();
                Deliver(ex, std::move(h), error, value);
                return;
            }
            if (stop.stop_requested()) {
                lock.unlock();
                Deliver(ex, std::move(h), std::make_exception_ptr(OperationCanceledError()), std::nullopt);
                return;
            }
            handler.emplace(std::move(h));
            executor = ex;
            if (timeout == Duration::max()) return;
            timer = std::make_unique<boost::asio::steady_timer>(ex, timeout);
            timer->async_wait([self = this->shared_from_this()](const boost::system::error_code& ec) {
                if (!ec) self->ResumeWaiter(nullptr, std::nullopt);
            });
        }

        // The waiter resumes without the result being set (time-out or stop).
        void ResumeWaiter(std::exception_ptr e, std::optional<T> v) {
            std::unique_lock lock(mutex);
            if (handler) ResumeLocked(lock, std::move(e), std::move(v));
        }

        void ResumeLocked(std::unique_lock<std::mutex>& lock, std::exception_ptr e, std::optional<T> v) {
            Handler h = std::move(*handler);
            handler.reset();
            if (timer) timer->cancel();
            const boost::asio::any_io_executor ex = executor;
            lock.unlock();
            Deliver(ex, std::move(h), std::move(e), std::move(v));
        }

        static void Deliver(const boost::asio::any_io_executor& ex, Handler h, std::exception_ptr e,
                            std::optional<T> v) {
            boost::asio::post(ex, [h = std::move(h), e = std::move(e), v = std::move(v)]() mutable {
                std::move(h)(e, std::move(v));
            });
        }
    };

    std::shared_ptr<State> state_;
};

}  // namespace vc::core::common
