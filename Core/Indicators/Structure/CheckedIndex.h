#pragma once
// Reading a list at an index that settings may push out of it: outside the list is the
// ArgumentOutOfRangeError of ListPrefix, never a read out of bounds.

#include <cstdint>
#include <span>

#include <fmt/format.h>

#include "Core/Common/Errors.h"

namespace vc::core::indicators {

template <class T>
const T& CheckedAt(std::span<const T> items, std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(items.size()))
        throw common::ArgumentOutOfRangeError(
            fmt::format("El índice {} está fuera de la lista de {} elementos (argumento index)", index, items.size()));
    return items[static_cast<std::size_t>(index)];
}

}  // namespace vc::core::indicators
