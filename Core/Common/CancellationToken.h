#pragma once
// The observing side of a cancellation: cheap to copy; a default token is never cancelled.

#include <functional>
#include <memory>
#include <utility>

#include "Core/Common/CancellationRegistration.h"

namespace vc::core::common {

class CancellationState;

class CancellationToken {
public:
    CancellationToken() = default;
    explicit CancellationToken(std::shared_ptr<CancellationState> state) noexcept : state_(std::move(state)) {}

    bool IsCancellationRequested() const noexcept;
    bool CanBeCanceled() const noexcept { return state_ != nullptr; }

    // Runs `callback` on the cancelling thread when the token is cancelled, or at once on this
    // thread when it already is. A token that cannot be cancelled registers nothing.
    CancellationRegistration Register(std::function<void()> callback) const;

    // Raises OperationCanceledError when the token is cancelled.
    void ThrowIfCancellationRequested() const;

private:
    std::shared_ptr<CancellationState> state_;
};

}  // namespace vc::core::common
