#pragma once
// A map keyed by tick index, kept as a vector sorted by tick: cheap to build in one pass, to walk
// in price order and to compare.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

template <class T>
class TickMap {
public:
    struct Entry {
        std::int32_t Tick;
        T Value;

        bool operator==(const Entry& o) const noexcept {
            if constexpr (std::is_floating_point_v<T>)
                return Tick == o.Tick && common::SameDouble(Value, o.Value);
            else
                return Tick == o.Tick && Value == o.Value;
        }
    };

    TickMap() = default;

    // Entries in any order; a tick given twice is an argument error.
    TickMap(std::initializer_list<Entry> entries) : TickMap(std::vector<Entry>(entries)) {}
    explicit TickMap(std::vector<Entry> entries) : entries_(std::move(entries)) {
        std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.Tick < b.Tick; });
        for (std::size_t i = 1; i < entries_.size(); ++i)
            if (entries_[i].Tick == entries_[i - 1].Tick)
                throw common::ArgumentOutOfRangeError("Precio repetido en un mapa por ticks");
    }

    // Entries already in strictly ascending tick order (not checked).
    static TickMap FromAscending(std::vector<Entry> entries) {
        TickMap m;
        m.entries_ = std::move(entries);
        return m;
    }

    auto begin() const noexcept { return entries_.begin(); }
    auto end() const noexcept { return entries_.end(); }
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    const Entry& operator[](std::size_t i) const noexcept { return entries_[i]; }

    // Lowest and highest tick; only on a non-empty map.
    std::int32_t LowestTick() const noexcept { return entries_.front().Tick; }
    std::int32_t HighestTick() const noexcept { return entries_.back().Tick; }

    // Position of the first entry at or above `tick`.
    auto LowerBound(std::int32_t tick) const noexcept {
        return std::lower_bound(entries_.begin(), entries_.end(), tick,
                                [](const Entry& e, std::int32_t t) { return e.Tick < t; });
    }

    const T* Find(std::int32_t tick) const noexcept {
        auto it = LowerBound(tick);
        return it != entries_.end() && it->Tick == tick ? &it->Value : nullptr;
    }

    // The value at `tick`, or T{} (zero) where there is none.
    T ValueAt(std::int32_t tick) const noexcept {
        const T* v = Find(tick);
        return v ? *v : T{};
    }

    bool operator==(const TickMap& o) const noexcept { return entries_ == o.entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace vc::core::indicators
