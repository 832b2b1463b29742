#pragma once
// A transport that passes everything to a real one, except that sending a frame of a chosen
// template can fail with a chosen exception: a connection that breaks while writing, or a fault
// of another kind.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Rithmic/IRithmicTransport.h"
#include "Rithmic/IRithmicTransportFactory.h"
#include "Rithmic/RithmicFields.h"
#include "Rithmic/RithmicFraming.h"

namespace vc::test {

// Shared by every transport of a factory: which template's next send fails, and with what.
class SendFaults {
public:
    // The next `times` sends of `templateId` fail with `failure`.
    void FailNext(int templateId, std::exception_ptr failure, int times = 1) {
        std::lock_guard lock(mutex_);
        templateId_ = templateId;
        failure_ = std::move(failure);
        times_ = times;
    }

    // The failure for a frame about to be sent, taken once.
    std::exception_ptr Take(std::span<const std::uint8_t> frame) {
        std::lock_guard lock(mutex_);
        if (!failure_) return nullptr;
        const auto message = rithmic::RithmicFraming::Decode(frame);
        if (!message || rithmic::RithmicFields::TemplateId(*message) != templateId_) return nullptr;
        return --times_ > 0 ? failure_ : std::exchange(failure_, nullptr);
    }

private:
    std::mutex mutex_;
    int templateId_ = 0;
    std::exception_ptr failure_;
    int times_ = 0;
};

class FaultyTransport final : public rithmic::IRithmicTransport {
public:
    FaultyTransport(std::shared_ptr<rithmic::IRithmicTransport> inner, std::shared_ptr<SendFaults> faults)
        : inner_(std::move(inner)), faults_(std::move(faults)) {}

    boost::asio::awaitable<void> ConnectAsync(std::string address, std::stop_token cancellation) override {
        co_await inner_->ConnectAsync(std::move(address), std::move(cancellation));
    }
    boost::asio::awaitable<void> SendAsync(std::span<const std::uint8_t> frame, std::stop_token cancellation) override {
        if (const std::exception_ptr failure = faults_->Take(frame)) std::rethrow_exception(failure);
        co_await inner_->SendAsync(frame, std::move(cancellation));
    }
    boost::asio::awaitable<std::optional<std::vector<std::uint8_t>>> ReceiveAsync(std::stop_token cancellation) override {
        co_return co_await inner_->ReceiveAsync(std::move(cancellation));
    }
    boost::asio::awaitable<void> CloseAsync() override { co_await inner_->CloseAsync(); }
    boost::asio::awaitable<void> DisposeAsync() override { co_await inner_->DisposeAsync(); }

private:
    std::shared_ptr<rithmic::IRithmicTransport> inner_;
    std::shared_ptr<SendFaults> faults_;
};

class FaultyTransportFactory final : public rithmic::IRithmicTransportFactory {
public:
    FaultyTransportFactory(std::shared_ptr<rithmic::IRithmicTransportFactory> inner, std::shared_ptr<SendFaults> faults)
        : inner_(std::move(inner)), faults_(std::move(faults)) {}
    std::shared_ptr<rithmic::IRithmicTransport> Create() override {
        return std::make_shared<FaultyTransport>(inner_->Create(), faults_);
    }

private:
    std::shared_ptr<rithmic::IRithmicTransportFactory> inner_;
    std::shared_ptr<SendFaults> faults_;
};

}  // namespace vc::test
