/*
 * Turns a load stage and the seconds spent in it into an estimated fraction. The ceiling of each
 * stage before the last is the floor of the next, so the estimate does not fall back when loading
 * moves on.
 */
#include "Core/History/LoadProgress.h"

#include <cmath>

namespace vc::core::history {

double LoadProgress::Floor(LoadStage stage) noexcept {
    switch (stage) {
        case LoadStage::WaitingForConnection: return 0;
        case LoadStage::ResolvingContract: return 0.15;
        default: return 0.35;
    }
}

double LoadProgress::Ceiling(LoadStage stage) noexcept {
    switch (stage) {
        case LoadStage::WaitingForConnection: return 0.15;
        case LoadStage::ResolvingContract: return 0.35;
        default: return 0.95;
    }
}

double LoadProgress::TypicalSeconds(LoadStage stage) noexcept {
    switch (stage) {
        case LoadStage::WaitingForConnection: return 3;
        case LoadStage::ResolvingContract: return 2;
        default: return 8;
    }
}

double LoadProgress::Fraction(LoadStage stage, double secondsInStage) noexcept {
    const double t = secondsInStage > 0 ? secondsInStage : 0;
    const double floor = Floor(stage);
    // ResolvingContract after 2 s: 0.15 + 0.20 * (1 - e^-1), about 0.276.
    return floor + (Ceiling(stage) - floor) * (1 - std::exp(-t / TypicalSeconds(stage)));
}

}  // namespace vc::core::history
