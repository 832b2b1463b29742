#pragma once
// Day and month names of the Spanish culture ("es-ES"), lower case as the culture writes them.

#include <chrono>
#include <string_view>

namespace vc::core::common {

class SpanishDateNames {
public:
    // "lunes" … "domingo".
    static std::string_view Weekday(std::chrono::weekday day) noexcept;
    // "lun", "mar", "mié", "jue", "vie", "sáb", "dom".
    static std::string_view WeekdayShort(std::chrono::weekday day) noexcept;
    // "enero" … "diciembre".
    static std::string_view Month(std::chrono::month month) noexcept;
    // "ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sept", "oct", "nov", "dic".
    static std::string_view MonthShort(std::chrono::month month) noexcept;
};

}  // namespace vc::core::common
