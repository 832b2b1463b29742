#pragma once

#include <string>

namespace vc::core::strategies {

// One kind of automatic strategy in the catalogue.
struct StrategyEntry {
    std::string Key;  // "strongob" or "rangos"
    std::string Name;
    std::string Description;

    bool operator==(const StrategyEntry&) const = default;
};

}  // namespace vc::core::strategies
