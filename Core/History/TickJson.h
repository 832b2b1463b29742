#pragma once
// The tick server's answer: one JSON array of rows, or null. A row is an array of numbers or
// nulls (a number may also come as a string holding it): time in epoch seconds, price, size, then
// the best bid and ask when known; further elements are ignored.
// Rows are checked before they become ticks: a row shorter than three elements or with a null
// among them is dropped; time, price and size must be finite, price and size above 0, and the
// time neither before the requested start nor after `now`, or the row is rejected; a bid or ask
// that is not a finite number becomes absent.

#include <string_view>
#include <vector>

#include "Core/Market/Tick.h"

namespace vc::core::history {

struct TickJsonRows {
    std::vector<market::Tick> Ticks;  // in the answer's order
    int Dropped = 0;                  // rows without time, price or size
    int Rejected = 0;                 // rows whose values fail the checks

    int Discarded() const noexcept { return Dropped + Rejected; }
};

class TickJson {
public:
    // The ticks of a body. A body that is not JSON of that shape (another value at the root, a row
    // that is not an array, an element that is neither a number, a numeric string nor null) is a
    // JsonError with a Spanish message.
    static TickJsonRows Read(std::string_view body, double from, double now);
};

}  // namespace vc::core::history
