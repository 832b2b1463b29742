/*
 * Looks up Spanish day and month names in fixed tables, so the result depends on no installed
 * locale. Each lookup first turns the chrono value into a table index that is in range even for an
 * invalid value. The views returned point to string literals and stay valid for the whole run.
 */
#include "Core/Common/SpanishDateNames.h"

#include <array>

namespace vc::core::common {

namespace {

// Monday first, as the culture's week.
constexpr std::array<std::string_view, 7> Weekdays = {"lunes", "martes", "miércoles", "jueves",
                                                      "viernes", "sábado", "domingo"};
constexpr std::array<std::string_view, 7> WeekdaysShort = {"lun", "mar", "mié", "jue", "vie", "sáb", "dom"};
constexpr std::array<std::string_view, 12> Months = {"enero", "febrero", "marzo",     "abril",   "mayo",      "junio",
                                                     "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
// The short forms differ in length ("sept" has four letters), so callers cannot count on a fixed
// width.
constexpr std::array<std::string_view, 12> MonthsShort = {"ene", "feb", "mar", "abr", "may", "jun",
                                                          "jul", "ago", "sept", "oct", "nov", "dic"};

// iso_encoding runs from 1 for Monday to 7 for Sunday, so Sunday gives index 6, "domingo". An
// invalid day gives 0, Monday.
std::size_t MondayIndex(std::chrono::weekday day) noexcept { return day.ok() ? (day.iso_encoding() - 1) : 0; }
std::size_t MonthIndex(std::chrono::month month) noexcept {
    // chrono months count from 1, so December gives 11; an invalid month such as 13 gives 0,
    // "enero".
    return month.ok() ? static_cast<unsigned>(month) - 1 : 0;
}

}  // namespace

std::string_view SpanishDateNames::Weekday(std::chrono::weekday day) noexcept { return Weekdays[MondayIndex(day)]; }
std::string_view SpanishDateNames::WeekdayShort(std::chrono::weekday day) noexcept {
    return WeekdaysShort[MondayIndex(day)];
}
std::string_view SpanishDateNames::Month(std::chrono::month month) noexcept { return Months[MonthIndex(month)]; }
std::string_view SpanishDateNames::MonthShort(std::chrono::month month) noexcept {
    return MonthsShort[MonthIndex(month)];
}

}  // namespace vc::core::common
