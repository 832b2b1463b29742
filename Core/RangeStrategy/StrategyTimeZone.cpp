/*
 * Converts instants to wall-clock time and hours, in a named zone or, when the lookup finds none,
 * in the machine's own. An empty zone_ is the only mark of that fallback, and HourAt goes through
 * WallClock so that both follow the same zone.
 */
#include "Core/RangeStrategy/StrategyTimeZone.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/Numeric.h"

namespace vc::core::rangestrategy {

const StrategyTimeZone& StrategyTimeZone::Madrid() {
    static const StrategyTimeZone zone = Resolve(MadridName);
    return zone;
}

StrategyTimeZone StrategyTimeZone::Resolve(std::string_view name) {
    std::optional<common::TimeZone> zone = common::TimeZone::Find(name);
    if (!zone)
        common::AppLog::Warning(fmt::format(
            "No se encontró la zona horaria \"{}\": el horario de las estrategias automáticas, su cambio de día y "
            "su límite de pérdida diaria siguen la hora de este equipo.",
            name));
    return StrategyTimeZone(std::move(zone));
}

common::LocalDateTime StrategyTimeZone::WallClock(std::chrono::system_clock::time_point instant) const {
    if (!zone_) return common::LocalTimeOf(instant);
    return zone_->ToLocal(instant);
}

int StrategyTimeZone::HourAt(double epochSeconds) const {
    // Kept within the clock's range (about ±292 years), beyond which nanoseconds overflow.
    constexpr double Limit = 9e9;
    // NaN counts as second 0, since std::clamp cannot order it.
    const double clamped = std::isnan(epochSeconds) ? 0 : std::clamp(std::trunc(epochSeconds), -Limit, Limit);
    const std::chrono::system_clock::time_point instant{std::chrono::seconds(common::SaturateToInt64(clamped))};
    const common::LocalDateTime local = WallClock(instant);
    // Flooring keeps the hour within 0-23 before 1970 too: a local 23:30 on 31 December 1969 is
    // -30 minutes, floors to day -1 and gives 23.
    const auto day = std::chrono::floor<std::chrono::days>(local);
    return static_cast<int>(std::chrono::duration_cast<std::chrono::hours>(local - day).count());
}

}  // namespace vc::core::rangestrategy
