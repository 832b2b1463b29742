/*
 * Polls, subscribes to or throws on a cancellation by asking the shared state; a token without one
 * never counts as cancelled.
 */
#include "Core/Common/CancellationToken.h"

#include "Core/Common/CancellationState.h"
#include "Core/Common/Errors.h"

namespace vc::core::common {

bool CancellationToken::IsCancellationRequested() const noexcept { return state_ && state_->IsCancelled(); }

CancellationRegistration CancellationToken::Register(std::function<void()> callback) const {
    if (!state_) return {};
    const std::uint64_t id = state_->Add(std::move(callback));
    // With id 0 the callback has already run inside Add, so nothing is left to remove.
    return id == 0 ? CancellationRegistration() : CancellationRegistration(state_, id);
}

void CancellationToken::ThrowIfCancellationRequested() const {
    if (IsCancellationRequested()) throw OperationCanceledError();
}

}  // namespace vc::core::common
