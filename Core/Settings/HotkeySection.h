/*
 * Names the two groups that chart actions are sorted into.
 */
#pragma once

namespace vc::core::settings {

enum class HotkeySection {
    Trading = 0,
    Drawing = 1,
};

}  // namespace vc::core::settings
