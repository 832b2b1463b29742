/*
 * Tests whether an instant, converted to the window's zone, has a time of day from the start up to
 * but not including the end.
 */
#include "Core/Market/RthWindow.h"

#include "Core/Market/SessionTime.h"

namespace vc::core::market {

using namespace std::chrono;

RthWindow::RthWindow(std::string_view startText, std::string_view endText)
    : zone_(SessionTime::ZoneInfo(ZoneName)),
      start_(SessionTime::TimeOfDay(startText, hours{9} + minutes{30})),
      end_(SessionTime::TimeOfDay(endText, hours{16})) {}

bool RthWindow::Contains(double t) const {
    const auto local = SessionTime::LocalTime(zone_, t);
    const milliseconds tod = local - floor<days>(local);
    // Across midnight either side suffices: 18:00 to 09:00 contains 20:00 and 03:00.
    if (end_ < start_) return tod >= start_ || tod < end_;
    return tod >= start_ && tod < end_;
}

}  // namespace vc::core::market
