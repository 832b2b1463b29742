#pragma once
// An in-memory transport: frames sent are recorded and handed to a hook (the test's gateway); frames
// delivered are received in order. Stands in for the WebSocket where the core is tested without one.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "Core/Common/Errors.h"
#include "Rithmic/IRithmicTransport.h"

namespace vc::test {

class MemoryTransport final : public rithmic::IRithmicTransport {
public:
    explicit MemoryTransport(boost::asio::any_io_executor executor) : inbox_(executor, 4096) {}

    // Called with every frame sent, on the sending thread.
    std::function<void(const std::vector<std::uint8_t>&)> OnSend;
    // When set, sends fail with it.
    std::exception_ptr SendFailure;

    void Deliver(std::vector<std::uint8_t> frame) { inbox_.try_send(boost::system::error_code(), std::move(frame)); }
    void CloseInbox() { inbox_.close(); }

    std::vector<std::vector<std::uint8_t>> Sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

    boost::asio::awaitable<void> ConnectAsync(std::string, std::stop_token cancellation) override {
        if (cancellation.stop_requested()) throw core::common::OperationCanceledError();
        co_return;
    }

    boost::asio::awaitable<void> SendAsync(std::span<const std::uint8_t> frame,
                                           std::stop_token cancellation) override {
        if (cancellation.stop_requested()) throw core::common::OperationCanceledError();
        if (SendFailure) std::rethrow_exception(SendFailure);
        std::vector<std::uint8_t> copy(frame.begin(), frame.end());
        {
            std::lock_guard lock(mutex_);
            sent_.push_back(copy);
        }
        if (OnSend) OnSend(copy);
        // As the WebSocket does, a write cancelled while under way ends the connection.
        if (cancellation.stop_requested()) {
            CloseInbox();
            writeCutShort_ = true;
            throw core::common::OperationCanceledError();
        }
        co_return;
    }

    // Whether a cancelled write ended the connection.
    bool WriteCutShort() const noexcept { return writeCutShort_; }

    boost::asio::awaitable<std::optional<std::vector<std::uint8_t>>> ReceiveAsync(
        std::stop_token cancellation) override {
        const std::stop_callback cancel(cancellation, [this] { inbox_.cancel(); });
        auto [error, frame] = co_await inbox_.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
        if (error) {
            if (cancellation.stop_requested()) throw core::common::OperationCanceledError();
            co_return std::nullopt;
        }
        co_return std::move(frame);
    }

    boost::asio::awaitable<void> CloseAsync() override {
        CloseInbox();
        co_return;
    }

    boost::asio::awaitable<void> DisposeAsync() override {
        CloseInbox();
        co_return;
    }

private:
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code, std::vector<std::uint8_t>)> inbox_;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> sent_;
    std::atomic<bool> writeCutShort_{false};
};

}  // namespace vc::test
