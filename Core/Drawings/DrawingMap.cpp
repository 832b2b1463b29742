/*
 * Looks up and replaces drawing lists by a linear scan, which keeps symbols unique and in
 * insertion order. A pointer from Find may dangle once Set appends an entry.
 */
#include "Core/Drawings/DrawingMap.h"

namespace vc::core::drawings {

const DrawingList* DrawingMap::Find(std::string_view symbol) const noexcept {
    for (const Entry& entry : entries_)
        if (entry.first == symbol) return &entry.second;
    return nullptr;
}

void DrawingMap::Set(std::string symbol, DrawingList drawings) {
    for (Entry& entry : entries_)
        if (entry.first == symbol) {
            entry.second = std::move(drawings);
            return;
        }
    entries_.emplace_back(std::move(symbol), std::move(drawings));
}

}  // namespace vc::core::drawings
