/*
 * Checks how the gamma settings turn stored choices into working values: an expiry horizon in
 * days, a refresh period in minutes and a text form. The horizon comes from the stored choice or,
 * failing that, from the timeframe, and a resolved copy carries the result in its day limit.
 * Equality is probed by changing one field of a default object.
 */
#include <gtest/gtest.h>

#include "Core/Gamma/GammaLevelsSettings.h"
#include "Core/Market/Timeframes.h"
#include "Support/GammaDocuments.h"

namespace vc::test::gamma {
namespace {

using core::gamma::GammaLevelsSettings;
using core::market::Timeframes;

TEST(GammaLevelsSettingsTest, TheHorizonFollowsTheChoiceOrTheTimeframe) {
    GammaLevelsSettings s;
    const std::pair<const core::market::Timeframe*, int> autoCases[] = {
        {&Timeframes::M1, 1}, {&Timeframes::M5, 1}, {&Timeframes::M15, 1}, {&Timeframes::M30, 7},
        {&Timeframes::H1, 7}, {&Timeframes::H4, 30}, {&Timeframes::H8, 30}, {&Timeframes::D1, 30}};
    for (const auto& [tf, days] : autoCases) EXPECT_EQ(s.EffectiveMaxDays(*tf), days) << tf->Code;
    // An unrecognised choice is no error: it falls back to the timeframe rule, so H1 gives 7 as in
    // the table above.
    s.ExpiryHorizon = "cualquiera";
    EXPECT_EQ(s.EffectiveMaxDays(Timeframes::H1), 7);
    // The 45 shows that "month" reads MaxDaysToExpiry, while "0dte" and "week" give 1 and 7
    // regardless of it.
    s.MaxDaysToExpiry = 45;
    s.ExpiryHorizon = "month";
    EXPECT_EQ(s.EffectiveMaxDays(Timeframes::M1), 45);
    s.ExpiryHorizon = "0dte";
    EXPECT_EQ(s.EffectiveMaxDays(Timeframes::D1), 1);
    s.ExpiryHorizon = "week";
    EXPECT_EQ(s.EffectiveMaxDays(Timeframes::M1), 7);

    const GammaLevelsSettings original;
    const GammaLevelsSettings resolved = original.ResolvedFor(Timeframes::M5);
    EXPECT_EQ(resolved.MaxDaysToExpiry, 1);
    EXPECT_EQ(resolved.HorizonText(), "0DTE");
    EXPECT_EQ(original.MaxDaysToExpiry, 30);
    // Putting the day limit back restores equality, so resolving alters no other compared field.
    GammaLevelsSettings back = resolved;
    back.MaxDaysToExpiry = 30;
    EXPECT_EQ(back, original);
}

TEST(GammaLevelsSettingsTest, TheRefreshPeriodIsJudgedInNewYork) {
    const GammaLevelsSettings s;
    // New York is four hours behind UTC in May, so 02:00 on Saturday is 22:00 on Friday there and
    // 03:00 on Monday is 23:00 on Sunday.
    EXPECT_EQ(s.RefreshMinutesAt(UtcAt(2024, 5, 11, 2)), 5);    // Saturday UTC, Friday evening in New York
    EXPECT_EQ(s.RefreshMinutesAt(UtcAt(2024, 5, 11, 12)), 60);  // Saturday
    EXPECT_EQ(s.RefreshMinutesAt(UtcAt(2024, 5, 13, 3)), 60);   // Monday UTC, Sunday evening in New York
    EXPECT_EQ(s.RefreshMinutesAt(UtcAt(2024, 5, 13, 15)), 5);
}

TEST(GammaLevelsSettingsTest, EqualityCoversEveryStoredValueAndTheTextShowsThem) {
    EXPECT_EQ(GammaLevelsSettings{}, GammaLevelsSettings{});
    GammaLevelsSettings colour;
    colour.VolumeColor = "#dc000000";
    EXPECT_NE(colour, GammaLevelsSettings{});
    GammaLevelsSettings flag;
    flag.ShowGammaFlip = true;
    EXPECT_NE(flag, GammaLevelsSettings{});
    const std::string text = GammaLevelsSettings{}.ToString();
    EXPECT_EQ(text.rfind("GammaLevelsSettings { Underlying = auto, RefreshMinutes = 5,", 0), 0u) << text;
    EXPECT_NE(text.find("MaxDaysToExpiry = 30, HorizonText = 30d, LevelsSource = own"), std::string::npos);
    EXPECT_NE(text.find("NetCarryPercent = 3.55"), std::string::npos);
    EXPECT_NE(text.find("VolumeColor = #dc8d6e63 }"), std::string::npos);
}

}  // namespace
}  // namespace vc::test::gamma
