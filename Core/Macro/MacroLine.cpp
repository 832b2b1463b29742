/*
 * Formats a macro event's chart line as text; Row is left out, so two unequal lines can print
 * alike.
 */
#include "Core/Macro/MacroLine.h"

#include <fmt/format.h>

#include "Core/Common/NumberFormat.h"

namespace vc::core::macro {

std::string MacroLine::ToString() const {
    return fmt::format("MacroLine {{ X = {}, Event = {}, Label = {} }}", common::FormatNumber(X, "R"), Event.ToString(),
                       Label);
}

}  // namespace vc::core::macro
