#include "Core/Indicators/Framework/ListPrefix.h"

#include <fmt/format.h>

namespace vc::core::indicators::list_prefix_detail {

// Builds the error for ListPrefix's checked indexing; being out of line, it keeps the formatting
// library out of the header.
void ThrowIndexOutOfRange(std::size_t index, std::size_t count) {
    throw common::ArgumentOutOfRangeError(
        fmt::format("El índice {} está fuera de la lista de {} elementos (argumento index)", index, count));
}

}  // namespace vc::core::indicators::list_prefix_detail
