#include <gtest/gtest.h>

#include "Core/Market/Timeframes.h"
#include "Core/Rendering/TimeAxisLabel.h"
#include "Support/UtcTime.h"

namespace time_axis_label_test {

using vc::core::common::LocalTimeFormat;
using vc::core::market::Timeframe;
using vc::core::market::Timeframes;
using vc::core::rendering::TimeAxisLabel;
using vc::test::Utc;

// A time outside the axis (TZ=UTC): below D1 the local clock, from D1 up the trading date of the
// candle it lies in, also for a slot counted in whole days that lands in the hour before a session
// open once the clocks went back.
TEST(TimeAxisLabel, PointTextsReadTheLocalClockBelowOneDayAndTheTradingDateFromThere) {
    struct Case {
        const Timeframe& Frame;
        double Time;
        const char* Text;
    };
    for (const Case& c : {
             Case{Timeframes::H4, Utc(2025, 3, 13, 22), "22:00"},
             Case{Timeframes::D1, Utc(2025, 3, 13, 22), "14/03/2025"},     // the session open, 18:00 New York
             Case{Timeframes::D1, Utc(2025, 3, 14, 20, 59), "14/03/2025"}, // its last minute before the halt
             // Four days after the open of Friday 31/10 (Thursday 22:00 UTC), once the clocks went back:
             // 17:00 New York on Monday 03/11, the slot of 04/11.
             Case{Timeframes::D1, Utc(2025, 10, 30, 22) + 4 * 86400.0, "04/11/2025"},
             Case{Timeframes::W1, Utc(2025, 3, 9, 22), "10/03/2025"},  // Sunday 18:00: the week of Monday 10/03
         }) {
        EXPECT_EQ(TimeAxisLabel::PointText(c.Frame, c.Time, LocalTimeFormat::HourMinute), c.Text) << c.Frame.Code;
    }
}

}  // namespace time_axis_label_test
