#pragma once

#include <string>

namespace vc::app::alerts {

// One entry of a sound selector: the label shown and the choice stored.
struct SoundChoice {
    std::string Label;
    std::string Value;

    bool operator==(const SoundChoice&) const = default;
};

}  // namespace vc::app::alerts
