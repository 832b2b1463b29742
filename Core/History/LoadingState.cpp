/*
 * Keeps the veil's flag, texts and load baseline behind one mutex. Cover raises the veil and sets
 * the rule by which DataArrived may lower it; Release lowers it unconditionally.
 */
#include "Core/History/LoadingState.h"

#include <utility>

namespace vc::core::history {

bool LoadingState::IsCovering() const {
    std::lock_guard lock(mutex_);
    return isCovering_;
}

std::string LoadingState::Title() const {
    std::lock_guard lock(mutex_);
    return title_;
}

std::string LoadingState::Detail() const {
    std::lock_guard lock(mutex_);
    return detail_;
}

bool LoadingState::Cover(std::string title, std::string detail, std::optional<std::int64_t> historyLoadsBeforeCover) {
    std::lock_guard lock(mutex_);
    const bool wasCovering = isCovering_;
    isCovering_ = true;
    title_ = std::move(title);
    detail_ = std::move(detail);
    historyLoadsBeforeCover_ = historyLoadsBeforeCover;
    return wasCovering;
}

bool LoadingState::DataArrived(int candleCount, std::int64_t historyLoads) {
    std::lock_guard lock(mutex_);
    // With the veil already down the answer is false, so one cover yields at most one true.
    if (!isCovering_) return false;
    // With a baseline of 4, a count of 4 keeps the veil up and 5 lowers it.
    const bool stays = historyLoadsBeforeCover_ ? historyLoads <= *historyLoadsBeforeCover_ : candleCount <= 0;
    if (stays) return false;
    isCovering_ = false;
    return true;
}

void LoadingState::Release() {
    std::lock_guard lock(mutex_);
    isCovering_ = false;
}

}  // namespace vc::core::history
