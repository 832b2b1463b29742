#pragma once
// Trading windows written as text, "8:00-21:00" or "9:00-14:00, 15:30-20:00": windows separated
// by ',' or ';', each a start and an end time ("H", "H:MM", any number of minute digits up to 59)
// joined by '-', white space around the parts ignored. A window ends after it starts and cannot
// cross midnight ("22:00-24:00, 0:00-2:00"); windows may touch but not overlap. Pure functions.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/AutoStrategies/SessionWindow.h"

namespace vc::core::autostrategies {

class SessionSchedule {
public:
    // The windows used when a strategy's own text is not a schedule.
    static constexpr std::string_view Default = "8:00-21:00";

    // The windows sorted by start (then end); none for a text that is not a valid schedule (no
    // text, blank, a malformed time, an empty or reversed window, an overlap). Never throws.
    static std::optional<std::vector<SessionWindow>> TryParse(std::optional<std::string_view> text);

    // The canonical text: "H:MM-H:MM" per window, joined by ", ".
    static std::string Format(std::span<const SessionWindow> windows);

    // Whether a window holds the minute of the day.
    static bool IsOpen(std::span<const SessionWindow> windows, std::int32_t minute) noexcept;
};

}  // namespace vc::core::autostrategies
