#pragma once
// Spanish ("es-ES") names of months and weekdays for dates shown to the user.

#include <array>
#include <chrono>
#include <string_view>

namespace vc::core::common {

class SpanishDates {
public:
    static constexpr std::array<std::string_view, 12> MonthNames = {
        "enero", "febrero", "marzo", "abril", "mayo", "junio",
        "julio", "agosto", "septiembre", "octubre", "noviembre", "diciembre",
    };
    // Monday first.
    static constexpr std::array<std::string_view, 7> WeekdayNames = {"lunes",   "martes", "miércoles", "jueves",
                                                                     "viernes", "sábado", "domingo"};
    static constexpr std::array<std::string_view, 7> WeekdayAbbreviations = {"lun", "mar", "mié", "jue",
                                                                             "vie", "sáb", "dom"};

    static constexpr std::string_view MonthName(std::chrono::month m) { return MonthNames[static_cast<unsigned>(m) - 1]; }
    // The first three letters of the month's name: "ene", "feb", …
    static constexpr std::string_view MonthAbbreviation(std::chrono::month m) { return MonthName(m).substr(0, 3); }
    static constexpr std::string_view WeekdayName(std::chrono::weekday d) { return WeekdayNames[d.iso_encoding() - 1]; }
    static constexpr std::string_view WeekdayAbbreviation(std::chrono::weekday d) {
        return WeekdayAbbreviations[d.iso_encoding() - 1];
    }
};

}  // namespace vc::core::common
