#pragma once
// A read-only list of frozen candles held by shared pointers, over any container that holds them
// (a vector, or a chart's closed candles with its live one), without copying; like a span it does
// not own the container. A candle's pointer is its identity: caches of painted columns keep it.
// The list is also a PriceBarList container for the geometry.

#include <concepts>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>

#include "Core/Engine/FrozenCandle.h"

namespace vc::core::rendering {

using FrozenCandlePtr = std::shared_ptr<const engine::FrozenCandle>;

template <class C>
concept FrozenCandleContainer = requires(const C& c, std::size_t i) {
    { std::size(c) } -> std::convertible_to<std::size_t>;
    { c[i] } -> std::convertible_to<const FrozenCandlePtr&>;
};

class FrozenCandleView {
public:
    FrozenCandleView() noexcept = default;

    template <FrozenCandleContainer C>
        requires(!std::same_as<std::remove_cvref_t<C>, FrozenCandleView>)
    FrozenCandleView(const C& container) noexcept  // NOLINT: converts like a span
        : container_(&container), count_(std::size(container)), at_(&ElementOf<C>) {}

    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    const FrozenCandlePtr& operator[](std::size_t i) const noexcept { return at_(container_, i); }

private:
    template <class C>
    static const FrozenCandlePtr& ElementOf(const void* container, std::size_t i) noexcept {
        return (*static_cast<const C*>(container))[i];
    }

    const void* container_ = nullptr;
    std::size_t count_ = 0;
    const FrozenCandlePtr& (*at_)(const void*, std::size_t) noexcept = nullptr;
};

}  // namespace vc::core::rendering
