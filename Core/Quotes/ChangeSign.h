/*
 * Tells a change's sign, with None kept apart from Zero.
 */
#pragma once

namespace vc::core::quotes {

enum class ChangeSign {
    None = 0,
    Positive = 1,
    Negative = 2,
    Zero = 3,
};

}  // namespace vc::core::quotes
