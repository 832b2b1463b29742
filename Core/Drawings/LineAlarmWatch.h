#pragma once
// Decides at each periodic check which alarm drawings fire: a line or rectangle sounds once when
// the price comes within the alarm distance after a check that found it farther away.

#include <unordered_map>

#include "Core/Drawings/Drawing.h"

namespace vc::core::drawings {

class LineAlarmWatch {
public:
    // The drawings whose alarm fires now, in list order. A drawing seen for the first time never
    // fires; a price exactly nearTicks ticks away counts as near.
    DrawingList Check(const DrawingList& drawings, int nearTicks, double price, double time, double tickSize);

    std::size_t TableSize() const noexcept { return inside_.size(); }

private:
    struct Entry {
        std::weak_ptr<const Drawing> Seen;  // tells a live drawing from a freed one at the same address
        bool Near = false;
    };

    // Keyed by identity: a changed copy of a drawing is a new drawing here.
    std::unordered_map<const Drawing*, Entry> inside_;
};

}  // namespace vc::core::drawings
