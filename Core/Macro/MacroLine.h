#pragma once

#include <string>

#include "Core/Common/Numeric.h"
#include "Core/Macro/MacroEvent.h"

namespace vc::core::macro {

// The vertical line of one macro event on a chart: its x in plot pixels and the short label
// drawn beside it, in the label row the frame found room in (0 the top one; below 0 none).
struct MacroLine {
    double X = 0;
    MacroEvent Event;
    std::string Label;
    int Row = 0;

    // "MacroLine { X = …, Event = MacroEvent { … }, Label = … }".
    std::string ToString() const;

    bool operator==(const MacroLine& o) const noexcept {
        return common::SameDouble(X, o.X) && Event == o.Event && Label == o.Label && Row == o.Row;
    }
};

}  // namespace vc::core::macro
