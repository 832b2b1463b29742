/*
 * Tracks, under one lock, which router holds each order id: the first to try gets it, and a plain
 * claim replaces the holder.
 */
#include "Core/Brokers/Ib/IbExitClaims.h"

namespace vc::core::brokers {

void IbExitClaims::Claim(std::int32_t orderId, const void* router) {
    std::lock_guard lock(mutex_);
    owners_[orderId] = router;
}

bool IbExitClaims::TryClaim(std::int32_t orderId, const void* router) {
    std::lock_guard lock(mutex_);
    return router && owners_.try_emplace(orderId, router).first->second == router;
}

void IbExitClaims::Finished(std::int32_t orderId) {
    std::lock_guard lock(mutex_);
    // The null entry stays, so a later try_emplace finds it and no router matches it.
    owners_[orderId] = nullptr;
}

void IbExitClaims::ReleaseAll(const void* router) {
    std::lock_guard lock(mutex_);
    std::erase_if(owners_, [router](const auto& entry) { return entry.second == router; });
}

}  // namespace vc::core::brokers
