/*
 * Tells whether an instant falls within a daily window of local time in a fixed zone. The start is
 * included and the end is not; equal times give an empty window.
 */
#include "Core/Engine/RthWindow.h"

#include <cmath>

#include "Core/Common/Calendar.h"
#include "Core/Indicators/Valhalla.h"

namespace vc::core::engine {

using namespace std::chrono;
using indicators::Valhalla;

RthWindow::RthWindow(std::string_view startText, std::string_view endText)
    : zone_(Valhalla::ZoneInfo(ZoneName)),
      start_(Valhalla::TimeOfDay(startText, hours{9} + minutes{30})),
      end_(Valhalla::TimeOfDay(endText, hours{16})) {}

bool RthWindow::Contains(double t) const {
    const double ms = std::nearbyint(t * 1000.0);
    common::CheckCalendarSeconds(ms / 1000.0);
    const sys_time<milliseconds> utc{milliseconds{static_cast<long long>(ms)}};
    const auto local = zone_.ToLocal(utc);
    const milliseconds tod = local - floor<days>(local);
    // A window past midnight is two pieces: for 18:00 to 02:00, 01:00 passes the second test.
    if (end_ < start_) return tod >= start_ || tod < end_;
    return tod >= start_ && tod < end_;
}

}  // namespace vc::core::engine
