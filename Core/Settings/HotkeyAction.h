#pragma once

#include <string>

#include "Core/Settings/HotkeySection.h"

namespace vc::core::settings {

// A chart action that a key sequence can trigger.
struct HotkeyAction {
    std::string Id;       // stable identifier, used in the file
    std::string Label;    // shown to the user
    HotkeySection Section = HotkeySection::Trading;
    std::string Default;  // default key sequence; empty: no default key

    bool operator==(const HotkeyAction&) const = default;
};

}  // namespace vc::core::settings
