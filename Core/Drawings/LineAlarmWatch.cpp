/*
 * Compares each armed drawing's distance from the price with the near or far state left by the
 * previous check, and returns those that went from far to near. The states live in the object, so
 * successive checks need the same LineAlarmWatch.
 */
#include "Core/Drawings/LineAlarmWatch.h"

#include <unordered_set>

namespace vc::core::drawings {

DrawingList LineAlarmWatch::Check(const DrawingList& drawings, int nearTicks, double price, double time,
                                  double tickSize) {
    // The extra thousandth of a tick absorbs rounding: 4 ticks of 0.25 give 1.00025, so a distance
    // of 1.0 is near.
    const double threshold = nearTicks * tickSize + tickSize / 1000;
    DrawingList fired;
    for (const DrawingRef& drawing : drawings) {
        if (!drawing || !drawing->Alarm || drawing->AlarmFired) continue;
        const auto distance = drawing->AlarmDistance(price, time);
        if (!distance) continue;
        const bool near = *distance <= threshold;
        auto it = inside_.find(drawing.get());
        // An entry left by a freed drawing at the same address belongs to another drawing.
        if (it != inside_.end() && it->second.Seen.lock() != drawing) {
            inside_.erase(it);
            it = inside_.end();
        }
        // Must be read before the entry is overwritten below.
        const bool wasFar = it != inside_.end() && !it->second.Near;
        if (it == inside_.end())
            inside_.emplace(drawing.get(), Entry{drawing, near});
        else
            it->second.Near = near;
        if (wasFar && near) fired.push_back(drawing);
    }
    // Pruning waits for slack: 2 drawings allow 24 entries.
    if (inside_.size() > 4 * drawings.size() + 16) {
        std::unordered_set<const Drawing*> shown;
        for (const DrawingRef& drawing : drawings) shown.insert(drawing.get());
        std::erase_if(inside_, [&](const auto& entry) {
            return !shown.contains(entry.first) || entry.second.Seen.expired();
        });
    }
    return fired;
}

}  // namespace vc::core::drawings
