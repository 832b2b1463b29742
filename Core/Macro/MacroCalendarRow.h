#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Core/Macro/MacroEvent.h"

namespace vc::core::macro {

// One row of the calendar list: the event, its time "ddd HH:mm" (Spanish day names) in the
// impact's colour, and its figures "forecast / previous" in the result's colour (the default
// colour when none). A past row is shown faded.
struct MacroCalendarRow {
    MacroEvent Event;
    std::string TimeText;
    std::string_view TimeColor;
    std::string FiguresText;
    std::optional<std::string_view> FiguresColor;
    bool Past = false;

    bool operator==(const MacroCalendarRow&) const = default;
};

}  // namespace vc::core::macro
