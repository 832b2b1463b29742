/*
 * Every override works in the same order under one mutex: it checks the down flag first and only
 * then records, so a call that throws leaves no trace. Tests steer failures with the two switches
 * and read the record back as copies taken under the same lock, which lets them look while another
 * thread is still sending.
 */
#pragma once
// An IIbGateway that records what the order routing sends, hands out order ids from a counter and,
// while marked down, fails every call with the link's not-connected error. Thread-safe.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Core/Brokers/Ib/IIbGateway.h"
#include "Core/Common/Errors.h"

namespace vc::test {

class RecordingIbGateway final : public core::brokers::IIbGateway {
public:
    explicit RecordingIbGateway(std::int32_t firstOrderId = 100) : nextId_(firstOrderId) {}

    // The id is consumed only when the check passes: starting at 100, a call while down throws and
    // the next one that succeeds still returns 100.
    std::int32_t NextOrderId() override {
        std::lock_guard lock(mutex_);
        CheckUp();
        return nextId_++;
    }
    void PlaceOrder(const core::brokers::IbOrderTicket& ticket) override {
        std::lock_guard lock(mutex_);
        CheckUp();
        // Thrown before the ticket is stored, so Placed() holds only tickets that were accepted.
        // An id taken earlier for the failed ticket is not given back.
        if (failPlacing_) throw core::common::InvalidOperationError("Sin conexión con el IB Gateway");
        placed_.push_back(ticket);
    }
    void CancelOrder(std::int32_t orderId) override {
        std::lock_guard lock(mutex_);
        CheckUp();
        cancelled_.push_back(orderId);
    }
    void RequestAllOpenOrders() override {
        std::lock_guard lock(mutex_);
        CheckUp();
        ++openOrderRequests_;
    }
    void RequestExecutions() override {
        std::lock_guard lock(mutex_);
        CheckUp();
        ++executionRequests_;
    }

    void SetDown(bool down) {
        std::lock_guard lock(mutex_);
        down_ = down;
    }
    // Only PlaceOrder fails (the link dropped while the ticket was written).
    void FailPlacing(bool fail) {
        std::lock_guard lock(mutex_);
        failPlacing_ = fail;
    }
    std::vector<core::brokers::IbOrderTicket> Placed() const {
        std::lock_guard lock(mutex_);
        return placed_;
    }
    std::vector<std::int32_t> Cancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    int OpenOrderRequests() const {
        std::lock_guard lock(mutex_);
        return openOrderRequests_;
    }
    int ExecutionRequests() const {
        std::lock_guard lock(mutex_);
        return executionRequests_;
    }
    // Empties only the two lists. The request counters, both failure switches and the next id
    // carry on, so compare counters with their value before the step.
    void Clear() {
        std::lock_guard lock(mutex_);
        placed_.clear();
        cancelled_.clear();
    }

private:
    // Call with mutex_ held: it reads down_ without locking, and locking here would take a
    // non-recursive mutex twice.
    void CheckUp() const {
        if (down_) throw core::common::InvalidOperationError("Sin conexión con el IB Gateway");
    }

    mutable std::mutex mutex_;
    bool down_ = false;
    bool failPlacing_ = false;
    std::int32_t nextId_;
    std::vector<core::brokers::IbOrderTicket> placed_;
    std::vector<std::int32_t> cancelled_;
    int openOrderRequests_ = 0;
    int executionRequests_ = 0;
};

}  // namespace vc::test
