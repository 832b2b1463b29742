#pragma once
// Times in the gateway's texts.

#include <chrono>
#include <optional>
#include <string_view>

#include "Core/Brokers/Ib/TimeWithOffset.h"
#include "Core/Common/TimeZones.h"

namespace vc::ibkr {

class TwsTime {
public:
    // The moment of an execution. "yyyyMMdd-HH:mm:ss…" is UTC; "yyyyMMdd HH:mm:ss [zone id]" is a
    // local time of the named zone, or of `zone` when the id names none. A TwsFormatError for a
    // text of fewer than two pieces ("Hora de ejecucion no reconocida: '<text>'") or a date or time
    // that does not read.
    static core::brokers::TimeWithOffset ParseExecution(std::string_view text, const core::common::TimeZone& zone);

    // The zone of that id in the system's zone database; never a file path.
    static std::optional<core::common::TimeZone> FindZone(std::string_view id);

    // The zone of this machine's clock; UTC when it cannot be told.
    static core::common::TimeZone LocalZone();

    // "yyyyMMdd" exactly (a real date of the years 1 to 9999), else none.
    static std::optional<std::chrono::sys_days> ParseDate(std::string_view text) noexcept;
};

}  // namespace vc::ibkr
