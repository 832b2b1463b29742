#pragma once
// A read-only view of the first Count items of a list, without copying. Reading an index at or
// beyond Count is an ArgumentOutOfRangeError naming "index".

#include <cstddef>
#include <span>

#include "Core/Common/Errors.h"

namespace vc::core::indicators {

namespace list_prefix_detail {
[[noreturn]] void ThrowIndexOutOfRange(std::size_t index, std::size_t count);
}  // namespace list_prefix_detail

template <class T>
class ListPrefix {
public:
    ListPrefix() noexcept = default;

    // Count is at most the source's size.
    ListPrefix(std::span<const T> source, std::size_t count) noexcept
        : items_(source.first(count < source.size() ? count : source.size())) {}

    std::size_t Count() const noexcept { return items_.size(); }
    std::size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }

    const T& operator[](std::size_t index) const {
        if (index >= items_.size()) list_prefix_detail::ThrowIndexOutOfRange(index, items_.size());
        return items_[index];
    }

    auto begin() const noexcept { return items_.begin(); }
    auto end() const noexcept { return items_.end(); }

    // The same items as a span, for loops that index without checks.
    std::span<const T> Span() const noexcept { return items_; }

private:
    std::span<const T> items_;
};

}  // namespace vc::core::indicators
