#pragma once

#include <string>
#include <vector>

#include "Core/Analysis/HudCell.h"

namespace vc::core::analysis {

// A labelled row of the heads-up display; each segment is a group of cells drawn together.
struct HudRow {
    std::string Label;
    std::vector<std::vector<HudCell>> Segments;

    bool operator==(const HudRow&) const = default;
};

}  // namespace vc::core::analysis
