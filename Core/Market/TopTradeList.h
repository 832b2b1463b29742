/*
 * Keeps a candle's largest trades in a fixed inline array with a count, so copies need no heap
 * memory. Readers see only the filled part, while adding is left to the befriended candle class.
 */
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "Core/Market/TopTrade.h"

namespace vc::core::market {

class FootprintCandle;

// The largest trades of a candle as a small value: at most eight, by size descending.
class TopTradeList {
public:
    static constexpr std::size_t Capacity = 8;

    TopTradeList() noexcept = default;

    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    // No bounds check: i must be below size().
    const TopTrade& operator[](std::size_t i) const noexcept { return items_[i]; }
    const TopTrade* begin() const noexcept { return items_.data(); }
    const TopTrade* end() const noexcept { return items_.data() + count_; }
    std::span<const TopTrade> Span() const noexcept { return {items_.data(), count_}; }

    // Slots past the count are ignored.
    bool operator==(const TopTradeList& o) const noexcept {
        if (count_ != o.count_) return false;
        for (std::size_t i = 0; i < count_; ++i)
            if (!(items_[i] == o.items_[i])) return false;
        return true;
    }

private:
    friend class FootprintCandle;
    // Does not sort, so the caller must add in descending size; once eight are held, further
    // trades are dropped silently.
    void PushBack(const TopTrade& trade) noexcept {
        if (count_ < Capacity) items_[count_++] = trade;
    }

    std::array<TopTrade, Capacity> items_{};
    std::size_t count_ = 0;
};

}  // namespace vc::core::market
