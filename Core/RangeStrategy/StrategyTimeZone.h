#pragma once
// The zone of the automatic strategies' hours: "Europe/Madrid" from the zone database, or the
// machine's own zone when the database does not have it. The fallback is logged once (as a
// warning) when the zone is resolved, since trading windows, day changes and loss limits then
// follow the machine's clock.

#include <chrono>
#include <optional>
#include <string_view>

#include "Core/Common/LocalTime.h"
#include "Core/Common/TimeZones.h"

namespace vc::core::rangestrategy {

class StrategyTimeZone {
public:
    static constexpr std::string_view MadridName = "Europe/Madrid";

    // The Madrid zone, resolved on first use and kept for the run.
    static const StrategyTimeZone& Madrid();

    // The zone of that name, or the machine's zone (logged) when the database lacks it.
    static StrategyTimeZone Resolve(std::string_view name);

    // The wall-clock date and time at an instant.
    common::LocalDateTime WallClock(std::chrono::system_clock::time_point instant) const;

    // The wall-clock hour (0-23) at the whole second of epoch seconds (fraction dropped).
    int HourAt(double epochSeconds) const;

    bool UsesMachineZone() const noexcept { return !zone_.has_value(); }

private:
    explicit StrategyTimeZone(std::optional<common::TimeZone> zone) : zone_(std::move(zone)) {}

    std::optional<common::TimeZone> zone_;  // none: the machine's zone
};

}  // namespace vc::core::rangestrategy
