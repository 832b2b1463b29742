/*
 * Moves and releases a registration, an id kept with the state it belongs to; Dispose empties
 * both, so repeating it does nothing.
 */
#include "Core/Common/CancellationRegistration.h"

#include "Core/Common/CancellationState.h"

namespace vc::core::common {

CancellationRegistration& CancellationRegistration::operator=(CancellationRegistration&& other) noexcept {
    if (this != &other) {
        // Released first: once state_ and id_ are overwritten, the old callback could no longer be
        // removed through them.
        Dispose();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void CancellationRegistration::Dispose() noexcept {
    if (state_) state_->Remove(id_);
    state_.reset();
    id_ = 0;
}

}  // namespace vc::core::common
