#pragma once
// The price levels of one footprint candle: price in whole ticks -> PriceLevel, iterated in the
// order in which the levels were first created.
//
// One block holds the volumes followed by the keys, stored as 16-bit offsets from the first
// level's price (widened to plain 32-bit ticks once a level lies farther away). While a candle is
// being built an open-addressing index finds a level in constant time; Compact drops the index and
// the spare capacity when the candle is closed, leaving about 18 bytes per level.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>

#include "Core/Market/PriceLevel.h"

namespace vc::core::market {

class FootprintCandle;

class PriceLevelTable {
public:
    // Yields (price in ticks, level) pairs in creation order.
    class Iterator {
    public:
        using value_type = std::pair<std::int32_t, const PriceLevel&>;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::input_iterator_tag;

        Iterator() noexcept = default;
        value_type operator*() const noexcept { return {table_->TicksAt(i_), table_->At(i_)}; }
        Iterator& operator++() noexcept {
            ++i_;
            return *this;
        }
        Iterator operator++(int) noexcept {
            Iterator old = *this;
            ++i_;
            return old;
        }
        bool operator==(const Iterator& o) const noexcept { return i_ == o.i_; }

    private:
        friend class PriceLevelTable;
        Iterator(const PriceLevelTable* table, int i) noexcept : table_(table), i_(i) {}
        const PriceLevelTable* table_ = nullptr;
        int i_ = 0;
    };

    PriceLevelTable() noexcept = default;
    PriceLevelTable(const PriceLevelTable& other);  // compact copy, without the index
    PriceLevelTable(PriceLevelTable&& other) noexcept;
    PriceLevelTable& operator=(const PriceLevelTable& other);
    PriceLevelTable& operator=(PriceLevelTable&& other) noexcept;
    ~PriceLevelTable() = default;

    int Count() const noexcept { return count_; }
    bool IsEmpty() const noexcept { return count_ == 0; }

    // The level created i-th (0-based) and its price in ticks; i must be below Count.
    std::int32_t TicksAt(int i) const noexcept {
        return wide_ ? WideKeys()[i] : base_ + static_cast<std::int32_t>(NarrowKeys()[i]);
    }
    const PriceLevel& At(int i) const noexcept { return Volumes()[i]; }

    // Creation position of the level at this price, or -1.
    int IndexOf(std::int32_t ticks) const noexcept;
    const PriceLevel* Find(std::int32_t ticks) const noexcept {
        const int i = IndexOf(ticks);
        return i < 0 ? nullptr : &Volumes()[i];
    }
    bool Contains(std::int32_t ticks) const noexcept { return IndexOf(ticks) >= 0; }

    Iterator begin() const noexcept { return {this, 0}; }
    Iterator end() const noexcept { return {this, count_}; }

    // The level at this price, created empty at the end of the order when absent. Allocates only
    // when a level is created.
    PriceLevel& FindOrAdd(std::int32_t ticks) {
        const int i = FindOrAddPosition(ticks);  // may move the block
        return Volumes()[i];
    }

    // Frees the lookup index and the spare capacity; read lookups then scan the keys, and the index
    // comes back on the next FindOrAdd that needs it.
    void Compact();

private:
    friend class FootprintCandle;

    // FindOrAdd answered with the level's creation position, which stays valid while levels are
    // only added.
    int FindOrAddPosition(std::int32_t ticks) {
        if (last_ < count_ && TicksAt(last_) == ticks) return last_;
        return FindOrAddSlow(ticks);
    }
    PriceLevel& MutableAt(int i) noexcept { return Volumes()[i]; }

    static constexpr int LinearScanLimit = 8;  // up to this many levels no index is kept
    static constexpr int FirstCapacity = 8;

    PriceLevel* Volumes() const noexcept { return reinterpret_cast<PriceLevel*>(block_.get()); }
    std::byte* KeyBytes() const noexcept {
        return block_.get() + static_cast<std::size_t>(capacity_) * sizeof(PriceLevel);
    }
    std::int16_t* NarrowKeys() const noexcept { return reinterpret_cast<std::int16_t*>(KeyBytes()); }
    std::int32_t* WideKeys() const noexcept { return reinterpret_cast<std::int32_t*>(KeyBytes()); }
    std::size_t KeyWidth() const noexcept { return wide_ ? sizeof(std::int32_t) : sizeof(std::int16_t); }

    // A quarter full when built; rebuilt twice as large when it passes half full.
    static std::uint32_t IndexSlotsFor(int count) noexcept {
        std::uint32_t slots = 32;
        while (slots < static_cast<std::uint32_t>(count) * 4) slots *= 2;
        return slots;
    }
    std::uint32_t SlotOf(std::int32_t ticks) const noexcept {
        return (static_cast<std::uint32_t>(ticks) * 0x9E3779B1u) >> indexShift_;
    }
    int FindOrAddSlow(std::int32_t ticks);
    int Append(std::int32_t ticks);
    void Reallocate(int capacity, bool wide);
    void BuildIndex(std::uint32_t slots);
    void IndexInsert(int position) noexcept;

    std::unique_ptr<std::byte[]> block_;      // capacity_ volumes, then capacity_ keys
    std::unique_ptr<std::uint32_t[]> index_;  // position + 1 per slot, 0 when free
    std::int32_t count_ = 0;
    std::int32_t capacity_ = 0;
    std::int32_t base_ = 0;  // price of the first level; narrow keys are offsets from it
    std::int32_t last_ = 0;  // position of the level found last
    std::uint32_t indexMask_ = 0;
    std::uint8_t indexShift_ = 32;
    bool wide_ = false;
};

}  // namespace vc::core::market
