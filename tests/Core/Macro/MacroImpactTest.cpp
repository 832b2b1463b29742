/*
 * Checks the colour for each impact name; the match depends on case, so "high" gets the grey of
 * "Low".
 */
#include <gtest/gtest.h>

#include "Core/Macro/MacroImpact.h"

using vc::core::macro::MacroImpact;

TEST(MacroImpactTest, ColourByImpact) {
    EXPECT_EQ(MacroImpact::ColorOf("High"), "#f85149");
    EXPECT_EQ(MacroImpact::ColorOf("Medium"), "#d29922");
    EXPECT_EQ(MacroImpact::ColorOf("Holiday"), "#58a6ff");
    EXPECT_EQ(MacroImpact::ColorOf("Low"), "#8b949e");
    EXPECT_EQ(MacroImpact::ColorOf("high"), "#8b949e");
}
