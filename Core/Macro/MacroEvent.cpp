/*
 * Writes an event's fields as one line of text; the doubled braces in the format string print as
 * single ones.
 */
#include "Core/Macro/MacroEvent.h"

#include <fmt/format.h>

#include "Core/Common/NumberFormat.h"

namespace vc::core::macro {

std::string MacroEvent::ToString() const {
    return fmt::format("MacroEvent {{ Title = {}, Currency = {}, Time = {}, Impact = {}, Forecast = {}, Previous = {} }}",
                       Title, Currency, common::FormatNumber(Time, "R"), Impact, Forecast, Previous);
}

}  // namespace vc::core::macro
