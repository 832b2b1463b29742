#pragma once
// Estimated progress of the loading veil: each stage runs from its floor towards its ceiling.

#include "Core/History/LoadStage.h"

namespace vc::core::history {

class LoadProgress {
public:
    static double Floor(LoadStage stage) noexcept;
    static double Ceiling(LoadStage stage) noexcept;
    static double TypicalSeconds(LoadStage stage) noexcept;

    // Floor + (Ceiling - Floor) * (1 - e^(-t / TypicalSeconds)), with a negative (or NaN) time
    // taken as 0: quick at the start of a stage, approaching the ceiling without reaching it.
    static double Fraction(LoadStage stage, double secondsInStage) noexcept;
};

}  // namespace vc::core::history
