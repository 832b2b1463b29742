#pragma once
// Indicators by catalogue key (exact, case-sensitive), enumerated in the order they were given.

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Core/Indicators/Framework/Indicator.h"

namespace vc::core::indicators {

class IndicatorMap {
public:
    using Entry = std::shared_ptr<const Indicator>;

    // An ArgumentOutOfRangeError when two indicators share a key.
    explicit IndicatorMap(std::vector<Entry> indicators);

    // The indicator of that key, or null.
    const Indicator* Find(std::string_view key) const noexcept;
    bool Contains(std::string_view key) const noexcept { return Find(key) != nullptr; }
    // A KeyNotFoundError for a key that is not present.
    const Indicator& At(std::string_view key) const;

    std::size_t size() const noexcept { return entries_.size(); }
    auto begin() const noexcept { return entries_.begin(); }
    auto end() const noexcept { return entries_.end(); }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string_view, const Indicator*> byKey_;
};

}  // namespace vc::core::indicators
