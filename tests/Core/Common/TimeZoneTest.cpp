/*
 * Checks TimeZone lookups by name and conversion both ways between UTC and local time, daylight
 * saving included. Expected instants come from the Utc test helper and pass through At, which
 * turns its seconds into the type the zone methods take.
 */
#include <gtest/gtest.h>

#include "Core/Common/TimeZones.h"
#include "Support/UtcTime.h"

using vc::core::common::TimeZone;
using vc::test::Utc;
using namespace std::chrono;

namespace {

// The cast drops any fraction of a second.
sys_seconds At(double t) { return sys_seconds{seconds{static_cast<long long>(t)}}; }

TEST(TimeZoneTest, OffsetsFollowDaylightSaving) {
    const auto ny = TimeZone::Find("America/New_York");
    ASSERT_TRUE(ny.has_value());
    EXPECT_EQ(ny->OffsetAt(At(Utc(2024, 7, 1))), hours{-4});
    EXPECT_EQ(ny->OffsetAt(At(Utc(2024, 1, 1))), hours{-5});
    EXPECT_EQ(TimeZone::Utc().OffsetAt(At(Utc(2024, 7, 1))), seconds{0});
}

TEST(TimeZoneTest, ToUtcResolvesGapsAndOverlaps) {
    const auto ny = *TimeZone::Find("America/New_York");
    auto local = [](int y, unsigned m, unsigned d, int h, int mi) {
        return local_seconds{local_days{year{y} / month{m} / day{d}}.time_since_epoch()} + hours{h} + minutes{mi};
    };
    // Plain summer case: 18:00 at four hours behind UTC is 22:00.
    EXPECT_EQ(ny.ToUtc(local(2024, 7, 15, 18, 0)), At(Utc(2024, 7, 15, 22, 0)));
    // 02:30 does not exist on 2024-03-10: read with the offset before the change (-5)
    EXPECT_EQ(ny.ToUtc(local(2024, 3, 10, 2, 30)), At(Utc(2024, 3, 10, 7, 30)));
    // 01:30 happens twice on 2024-11-03: the earlier instant (-4)
    EXPECT_EQ(ny.ToUtc(local(2024, 11, 3, 1, 30)), At(Utc(2024, 11, 3, 5, 30)));
}

// Names are tried in the order given and unknown ones are skipped without an error. With no known
// name, or an empty list, the result is UTC, so the caller gets a usable zone in either case.
TEST(TimeZoneTest, FirstKnownFallsBackToUtc) {
    EXPECT_EQ(TimeZone::FirstKnown({"Bad Name", "Nowhere/City"}).Name(), "UTC");
    EXPECT_TRUE(TimeZone::FirstKnown({}).IsUtc());
    EXPECT_EQ(TimeZone::FirstKnown({"Bad Name", "Europe/Madrid"}).Name(), "Europe/Madrid");
}

}  // namespace
