/*
 * Checks that ISO and Spanish day-first texts are read as UTC instants and written back in one ISO
 * form.
 */
#include <gtest/gtest.h>

#include "Core/Common/UtcTimeText.h"

using vc::core::common::UtcTimeText;

namespace {

TEST(UtcTimeTextTest, ReadsIsoAndSpanishFormsAsUtc) {
    const auto base = UtcTimeText::Parse("2026-11-02T09:05:07Z");
    ASSERT_TRUE(base.has_value());
    EXPECT_EQ(UtcTimeText::Format(*base), "2026-11-02T09:05:07Z");
    // 10:05:07+01:00 and 04:05:07-0500 both come to 09:05:07 UTC, and 2/11 is 2 November.
    const struct {
        const char* text;
        bool same;
    } cases[] = {
        {"2026-11-02T09:05:07", true},         {"2026-11-02 09:05:07.123Z", true}, {"2026-11-02T10:05:07+01:00", true},
        {"2026-11-02T04:05:07-0500", true},    {"2/11/2026 9:05:07", true},       {"02/11/2026 09:05:07Z", true},
    };
    for (const auto& c : cases) EXPECT_EQ(UtcTimeText::Parse(c.text), base) << c.text;
    // Impossible dates such as 30 February are refused, not rolled over.
    for (const char* bad : {"", "ayer", "2026-13-02T09:05:07Z", "2026-02-30", "2026-11-02T25:00:00Z", "2026-11-02T09:05:07Zx",
                            "31/02/2026"})
        EXPECT_FALSE(UtcTimeText::Parse(bad).has_value()) << bad;
    // A date alone means midnight UTC.
    EXPECT_EQ(UtcTimeText::Format(*UtcTimeText::Parse("2026-11-02")), "2026-11-02T00:00:00Z");
}

}  // namespace
