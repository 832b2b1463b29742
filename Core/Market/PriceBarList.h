#pragma once
// A read-only list of price bars over any indexable container of candles (footprint or frozen,
// held by value or by pointer), without copying. Like a span, it does not own the container.

#include <concepts>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>

#include "Core/Market/IPriceBar.h"

namespace vc::core::market {

namespace price_bar_list_detail {
inline const IPriceBar& AsBar(const IPriceBar& bar) noexcept { return bar; }
inline const IPriceBar& AsBar(const IPriceBar* bar) noexcept { return *bar; }
template <class T>
const IPriceBar& AsBar(const std::shared_ptr<T>& bar) noexcept { return *bar; }
template <class T>
const IPriceBar& AsBar(const std::unique_ptr<T>& bar) noexcept { return *bar; }
}  // namespace price_bar_list_detail

template <class C>
concept PriceBarContainer = requires(const C& c, std::size_t i) {
    { std::size(c) } -> std::convertible_to<std::size_t>;
    { price_bar_list_detail::AsBar(c[i]) } -> std::same_as<const IPriceBar&>;
};

class PriceBarList {
public:
    PriceBarList() noexcept = default;

    template <PriceBarContainer C>
        requires(!std::same_as<std::remove_cvref_t<C>, PriceBarList>)
    PriceBarList(const C& container) noexcept  // NOLINT: converts like a span
        : container_(&container), count_(std::size(container)), at_(&ElementOf<C>) {}

    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    const IPriceBar& operator[](std::size_t i) const noexcept { return at_(container_, offset_ + i); }
    const IPriceBar& back() const noexcept { return (*this)[count_ - 1]; }

    // The bars [start, start + count) of this list.
    PriceBarList Slice(std::size_t start, std::size_t count) const noexcept {
        PriceBarList slice = *this;
        slice.offset_ = offset_ + start;
        slice.count_ = count;
        return slice;
    }

private:
    template <class C>
    static const IPriceBar& ElementOf(const void* container, std::size_t i) noexcept {
        return price_bar_list_detail::AsBar((*static_cast<const C*>(container))[i]);
    }

    const void* container_ = nullptr;
    std::size_t offset_ = 0;
    std::size_t count_ = 0;
    const IPriceBar& (*at_)(const void*, std::size_t) noexcept = nullptr;
};

}  // namespace vc::core::market
