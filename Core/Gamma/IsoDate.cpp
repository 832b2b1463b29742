/*
 * Converts calendar dates to and from a fixed ten-character text, checking each position by hand
 * and reporting bad input as an empty result.
 */
#include "Core/Gamma/IsoDate.h"

#include <fmt/format.h>

namespace vc::core::gamma {

std::optional<std::chrono::year_month_day> IsoDate::Parse(std::string_view text) noexcept {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (std::size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            // Checked before the digit is accumulated, so signs and spaces are refused too.
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            parts[p] = parts[p] * 10 + (text[i] - '0');
        }
    const std::chrono::year_month_day date{std::chrono::year{parts[0]}, std::chrono::month{static_cast<unsigned>(parts[1])},
                                           std::chrono::day{static_cast<unsigned>(parts[2])}};
    // ok() refuses days such as 2023-02-29 but accepts year 0, which needs its own test.
    if (!date.ok() || parts[0] < 1) return std::nullopt;
    return date;
}

// Zero padding keeps years 1 to 9999 readable by Parse.
std::string IsoDate::Format(std::chrono::year_month_day date) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

}  // namespace vc::core::gamma
