#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "Core/Hedge/HedgePlace.h"

namespace hedge_place_test {

using namespace std::chrono;
using vc::core::hedge::HedgePlace;

// A contract label names the third Friday of its quarterly month; a one-digit year is read in the
// decade that puts it at most two years ahead of today.
TEST(HedgePlaceTest, AContractLabelNamesItsExpiryDay) {
    constexpr year_month_day Dec2026{year{2026}, December, day{1}};
    const struct {
        const char* Contract;
        year_month_day Today;
        std::optional<year_month_day> Expiry;
    } cases[] = {
        {"MESZ6", Dec2026, year{2026} / December / 18},
        {"MESZ6", year{2027} / January / 4, year{2026} / December / 18},
        {"MESH7", Dec2026, year{2027} / March / 19},
        {"MESH27", Dec2026, year{2027} / March / 19},
        {"MESU28", Dec2026, year{2028} / September / 15},
        {"MESZ5", Dec2026, year{2025} / December / 19},
        {"MESH8", Dec2026, year{2028} / March / 17},
        {"MESH9", Dec2026, year{2019} / March / 15},
        {"MESM0", year{2029} / November / 1, year{2030} / June / 21},
        // No quarterly month and year of MES: never expires.
        {"MES", Dec2026, std::nullopt},
        {"", Dec2026, std::nullopt},
        {"MESX6", Dec2026, std::nullopt},
        {"MESZ", Dec2026, std::nullopt},
        {"MESZ626", Dec2026, std::nullopt},
        {"MESZ6 ", Dec2026, std::nullopt},
        {"MES Z6", Dec2026, std::nullopt},
        {"MESZ-6", Dec2026, std::nullopt},
        {"mesz6", Dec2026, std::nullopt},
        {"ESZ6", Dec2026, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Contract);
        EXPECT_EQ((HedgePlace{"DU777", c.Contract}.ExpiryDay(c.Today)), c.Expiry);
    }
}

}  // namespace hedge_place_test
