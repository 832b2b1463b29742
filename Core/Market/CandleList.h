#pragma once
// The candles of a chart snapshot: a prefix of an array of frozen closed candles, shared with the
// engine and with other snapshots, followed by the frozen forming candle when there is one.
// Immutable; read from any thread.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "Core/Market/FrozenCandle.h"

namespace vc::core::market {

class CandleList {
public:
    // The list of no candle.
    static const CandleList& Empty();

    // The first closedCount entries of closed, then live when present. The engine only ever adds
    // entries beyond the closed count of every list it has handed out. An ArgumentOutOfRangeError
    // when closedCount is negative or beyond the array.
    CandleList(std::shared_ptr<const std::vector<FrozenCandle>> closed, std::int32_t closedCount,
               std::shared_ptr<const FrozenCandle> live);

    std::int32_t Count() const noexcept { return closedCount_ + (live_ ? 1 : 0); }
    std::size_t size() const noexcept { return static_cast<std::size_t>(Count()); }

    // The closed candle at the index, or the live one just after them; an ArgumentOutOfRangeError
    // naming "index" otherwise.
    const FrozenCandle& operator[](std::int64_t index) const;

    // The forming candle, or nullptr.
    const FrozenCandle* Live() const noexcept { return live_.get(); }

    // In-order enumeration of the Count() candles.
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = FrozenCandle;
        using difference_type = std::ptrdiff_t;
        using pointer = const FrozenCandle*;
        using reference = const FrozenCandle&;

        Iterator() noexcept = default;
        reference operator*() const { return (*list_)[index_]; }
        pointer operator->() const { return &(*list_)[index_]; }
        Iterator& operator++() noexcept {
            ++index_;
            return *this;
        }
        Iterator operator++(int) noexcept {
            Iterator copy = *this;
            ++index_;
            return copy;
        }
        bool operator==(const Iterator& o) const noexcept { return index_ == o.index_; }

    private:
        friend class CandleList;
        Iterator(const CandleList* list, std::int64_t index) noexcept : list_(list), index_(index) {}
        const CandleList* list_ = nullptr;
        std::int64_t index_ = 0;
    };
    Iterator begin() const noexcept { return Iterator(this, 0); }
    Iterator end() const noexcept { return Iterator(this, Count()); }

    // The shared array the closed candles are taken from (it may hold more than Count() closed).
    const std::shared_ptr<const std::vector<FrozenCandle>>& ClosedArray() const noexcept { return closed_; }

    // Identity: the same shared array, closed count and live candle.
    bool SameAs(const CandleList& o) const noexcept {
        return closed_ == o.closed_ && closedCount_ == o.closedCount_ && live_ == o.live_;
    }

private:
    std::shared_ptr<const std::vector<FrozenCandle>> closed_;
    std::int32_t closedCount_;
    std::shared_ptr<const FrozenCandle> live_;
};

}  // namespace vc::core::market
