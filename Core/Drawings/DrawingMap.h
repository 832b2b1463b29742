#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Drawings/Drawing.h"

namespace vc::core::drawings {

// The drawings of a file: symbol (ordinal, case-sensitive) to list, in file order.
class DrawingMap {
public:
    using Entry = std::pair<std::string, DrawingList>;

    const std::vector<Entry>& Entries() const noexcept { return entries_; }
    bool empty() const noexcept { return entries_.empty(); }
    std::size_t size() const noexcept { return entries_.size(); }

    // Null when the symbol has no entry.
    const DrawingList* Find(std::string_view symbol) const noexcept;

    // Replaces the symbol's list, or appends a new entry at the end.
    void Set(std::string symbol, DrawingList drawings);

private:
    std::vector<Entry> entries_;
};

}  // namespace vc::core::drawings
