/*
 * The kind decides a wave group's line colour in the overlay.
 */
#pragma once

namespace vc::core::indicators {

enum class ElliottKind {
    Impulse = 0,
    Correction = 1,
    InProgress = 2,
};

}  // namespace vc::core::indicators
