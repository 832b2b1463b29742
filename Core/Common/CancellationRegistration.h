#pragma once
// A callback registered on a cancellation token; releasing it (Dispose or destruction) removes the
// callback, waiting for it when it is running on another thread.

#include <cstdint>
#include <memory>
#include <utility>

namespace vc::core::common {

class CancellationState;

class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(std::shared_ptr<CancellationState> state, std::uint64_t id) noexcept
        : state_(std::move(state)), id_(id) {}
    CancellationRegistration(CancellationRegistration&& other) noexcept
        : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;
    ~CancellationRegistration() { Dispose(); }

    void Dispose() noexcept;

private:
    std::shared_ptr<CancellationState> state_;
    std::uint64_t id_ = 0;
};

}  // namespace vc::core::common
