/*
 * Maps prices in ticks to PriceLevel records kept in creation order. FindOrAdd first tries last_,
 * the position answered last, and otherwise goes through FindOrAddSlow, which searches with
 * IndexOf and calls Append when the price is absent. Volumes and keys share one block whose key
 * area starts after capacity_ volumes, so a change of capacity moves both. The index holds
 * positions, not pointers, and hashes full ticks, so it survives a reallocation and a widening of
 * the keys.
 */
#include "Core/Market/PriceLevelTable.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace vc::core::market {

PriceLevelTable::PriceLevelTable(const PriceLevelTable& other)
    : count_(other.count_), capacity_(other.count_), base_(other.base_), wide_(other.wide_) {
    // An empty source needs no block; the first Append allocates one. The copy's capacity equals
    // its count, so its next new level reallocates.
    if (count_ == 0) return;
    block_ = std::make_unique_for_overwrite<std::byte[]>(static_cast<std::size_t>(count_) *
                                                         (sizeof(PriceLevel) + KeyWidth()));
    std::memcpy(block_.get(), other.block_.get(), static_cast<std::size_t>(count_) * sizeof(PriceLevel));
    std::memcpy(KeyBytes(), other.KeyBytes(), static_cast<std::size_t>(count_) * KeyWidth());
}

// Leaves the source an empty, narrow table that can be filled again: with count_ 0 and wide_
// false, its next Append sets a new base_, so the old one may stay.
PriceLevelTable::PriceLevelTable(PriceLevelTable&& other) noexcept
    : block_(std::move(other.block_)),
      index_(std::move(other.index_)),
      count_(std::exchange(other.count_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      base_(other.base_),
      last_(std::exchange(other.last_, 0)),
      indexMask_(std::exchange(other.indexMask_, 0)),
      indexShift_(std::exchange(other.indexShift_, 32)),
      wide_(std::exchange(other.wide_, false)) {}

PriceLevelTable& PriceLevelTable::operator=(const PriceLevelTable& other) {
    // The copy is built in full before the move, so a failed allocation leaves this table as it
    // was.
    if (this != &other) *this = PriceLevelTable(other);
    return *this;
}

PriceLevelTable& PriceLevelTable::operator=(PriceLevelTable&& other) noexcept {
    if (this != &other) {
        block_ = std::move(other.block_);
        index_ = std::move(other.index_);
        count_ = std::exchange(other.count_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        base_ = other.base_;
        last_ = std::exchange(other.last_, 0);
        indexMask_ = std::exchange(other.indexMask_, 0);
        indexShift_ = std::exchange(other.indexShift_, 32);
        wide_ = std::exchange(other.wide_, false);
    }
    return *this;
}

int PriceLevelTable::IndexOf(std::int32_t ticks) const noexcept {
    if (index_) {
        // Linear probing from the hashed slot, wrapping by the mask. It ends because Append keeps
        // the index at most half full, so a probe meets a zero slot.
        for (std::uint32_t slot = SlotOf(ticks);; slot = (slot + 1) & indexMask_) {
            const std::uint32_t entry = index_[slot];
            if (entry == 0) return -1;
            if (TicksAt(static_cast<int>(entry - 1)) == ticks) return static_cast<int>(entry - 1);
        }
    }
    if (wide_) {
        const std::int32_t* keys = WideKeys();
        for (int i = 0; i < count_; ++i)
            if (keys[i] == ticks) return i;
        return -1;
    }
    // Subtracted in 64 bits, since two distant 32-bit prices could overflow. A price outside the
    // 16-bit range cannot be in a narrow table; without the range check the cast would wrap and
    // could match another level.
    const std::int64_t offset = static_cast<std::int64_t>(ticks) - base_;
    if (count_ == 0 || offset < std::numeric_limits<std::int16_t>::min() ||
        offset > std::numeric_limits<std::int16_t>::max())
        return -1;
    const auto key = static_cast<std::int16_t>(offset);
    const std::int16_t* keys = NarrowKeys();
    for (int i = 0; i < count_; ++i)
        if (keys[i] == key) return i;
    return -1;
}

int PriceLevelTable::FindOrAddSlow(std::int32_t ticks) {
    // A copied or compacted table may have many levels and no index; it is rebuilt here before the
    // search.
    if (!index_ && count_ > LinearScanLimit) BuildIndex(IndexSlotsFor(count_));
    int i = IndexOf(ticks);
    if (i < 0) i = Append(ticks);
    last_ = i;
    return i;
}

int PriceLevelTable::Append(std::int32_t ticks) {
    // The first level fixes the base of a narrow table. With base 20000, ticks 52767 still fit
    // (offset 32767) and 52768 widen the keys.
    if (count_ == 0 && !wide_) base_ = ticks;
    const std::int64_t offset = static_cast<std::int64_t>(ticks) - base_;
    const bool needsWide = !wide_ && (offset < std::numeric_limits<std::int16_t>::min() ||
                                      offset > std::numeric_limits<std::int16_t>::max());
    // Widening with room to spare keeps the capacity; a full block doubles (0, 8, 16, 32), capped
    // at the int maximum.
    if (needsWide || count_ == capacity_) {
        const int capacity = count_ < capacity_ ? capacity_
                             : capacity_ == 0   ? FirstCapacity
                             : capacity_ > std::numeric_limits<std::int32_t>::max() / 2
                                 ? std::numeric_limits<std::int32_t>::max()
                                 : capacity_ * 2;
        Reallocate(capacity, wide_ || needsWide);
    }
    const int position = count_;
    Volumes()[position] = PriceLevel{};
    if (wide_)
        WideKeys()[position] = ticks;
    else
        NarrowKeys()[position] = static_cast<std::int16_t>(offset);
    // Counted before the index is touched, because BuildIndex inserts the first count_ levels and
    // must include this one.
    ++count_;
    if (index_) {
        // A 64-slot index holds 32 levels; the 33rd rebuilds it with 128 slots.
        if (static_cast<std::uint64_t>(count_) * 2 > static_cast<std::uint64_t>(indexMask_) + 1)
            BuildIndex((indexMask_ + 1) * 2);
        else
            IndexInsert(position);
    } else if (count_ > LinearScanLimit) {
        BuildIndex(IndexSlotsFor(count_));
    }
    return position;
}

void PriceLevelTable::Reallocate(int capacity, bool wide) {
    if (capacity == 0) {
        block_.reset();
        capacity_ = 0;
        wide_ = wide;
        return;
    }
    const std::size_t width = wide ? sizeof(std::int32_t) : sizeof(std::int16_t);
    auto block = std::make_unique_for_overwrite<std::byte[]>(static_cast<std::size_t>(capacity) *
                                                             (sizeof(PriceLevel) + width));
    if (count_ > 0) {
        std::memcpy(block.get(), block_.get(), static_cast<std::size_t>(count_) * sizeof(PriceLevel));
        std::byte* keys = block.get() + static_cast<std::size_t>(capacity) * sizeof(PriceLevel);
        if (wide == wide_) {
            std::memcpy(keys, KeyBytes(), static_cast<std::size_t>(count_) * width);
        } else {  // narrow -> wide
            // TicksAt still reads the old block here, as block_, capacity_ and wide_ change only
            // after the copying.
            auto* wideKeys = reinterpret_cast<std::int32_t*>(keys);
            for (int i = 0; i < count_; ++i) wideKeys[i] = TicksAt(i);
        }
    }
    block_ = std::move(block);
    capacity_ = capacity;
    wide_ = wide;
}

void PriceLevelTable::BuildIndex(std::uint32_t slots) {
    index_ = std::make_unique<std::uint32_t[]>(slots);  // zeroed
    indexMask_ = slots - 1;
    // Keeps the top bits of the hash: 64 slots give a shift of 26, hence slots 0 to 63. This and
    // the mask need a power of two.
    indexShift_ = static_cast<std::uint8_t>(32 - std::countr_zero(slots));
    for (int i = 0; i < count_; ++i) IndexInsert(i);
}

// Does not look for duplicates: the price must not be in the index yet.
void PriceLevelTable::IndexInsert(int position) noexcept {
    std::uint32_t slot = SlotOf(TicksAt(position));
    while (index_[slot] != 0) slot = (slot + 1) & indexMask_;
    index_[slot] = static_cast<std::uint32_t>(position) + 1;
}

void PriceLevelTable::Compact() {
    index_.reset();
    indexMask_ = 0;
    indexShift_ = 32;
    // Positions do not change, so last_ remains usable.
    if (capacity_ != count_) Reallocate(count_, wide_);
}

}  // namespace vc::core::market
