/*
 * Checks the short lists of timeframes offered for quick choice and the extraction of one
 * version's release notes as plain text. The first two tests turn lists into short strings so that
 * contents and order are compared together. The notes test feeds one small changelog through the
 * reading functions and then checks the byte format made for the installer.
 */
#include <gtest/gtest.h>

#include "Core/Market/Timeframes.h"
#include "Core/Settings/QuickTimeframes.h"
#include "Core/Settings/ReleaseNotes.h"

using namespace vc::core::settings;
using vc::core::market::Timeframe;
using vc::core::market::Timeframes;

namespace {

std::string Codes(const QuickTimeframes::List& list) { return QuickTimeframes::Serialize(list); }

// Joins the codes itself instead of using Serialize, so a fault in Serialize cannot hide one in
// the lists.
std::string Joined(const QuickTimeframes::List& list) {
    std::string out;
    for (const Timeframe* t : list) out += (out.empty() ? "" : " ") + std::string(t->Code);
    return out;
}

// The default is the current timeframe and the next step up the ladder, so M2 gives M5 and H8
// gives D1. W1 has no step above it and is paired with D1 below.
TEST(QuickTimeframesTest, DefaultListsFollowTheClassicLadder) {
    const struct {
        const Timeframe& current;
        const char* expected;
    } cases[] = {
        {Timeframes::M5, "M5 M15"}, {Timeframes::H4, "H4 D1"},  {Timeframes::W1, "D1 W1"}, {Timeframes::M2, "M2 M5"},
        {Timeframes::M30, "M30 H1"}, {Timeframes::H8, "H8 D1"}, {Timeframes::H1, "H1 H4"}, {Timeframes::M1, "M1 M5"},
    };
    for (const auto& c : cases) EXPECT_EQ(Joined(QuickTimeframes::Default(c.current)), c.expected) << c.current.Code;
}

TEST(QuickTimeframesTest, ResolveSerializeAddAndRemove) {
    EXPECT_EQ(Joined(QuickTimeframes::Resolve("", Timeframes::H1)), "H1 H4");
    // The result is sorted by length and always includes the current timeframe: "H4,M1" on M5
    // gives M1 M5 H4.
    EXPECT_EQ(Joined(QuickTimeframes::Resolve("H4,M1", Timeframes::M5)), "M1 M5 H4");
    // Codes are case-sensitive, so neither part is recognised and the default list is used.
    EXPECT_EQ(Joined(QuickTimeframes::Resolve("m5, x", Timeframes::M5)), "M5 M15");
    EXPECT_EQ(Joined(QuickTimeframes::Resolve(" H1 ,,D1", Timeframes::M5)), "M5 H1 D1");
    EXPECT_EQ(Codes({&Timeframes::H4, &Timeframes::M1, &Timeframes::H4}), "M1,H4");
    EXPECT_EQ(QuickTimeframes::Add("M1,M5", Timeframes::M5, Timeframes::D1), "M1,M5,D1");
    EXPECT_EQ(QuickTimeframes::Remove("M1,M5", Timeframes::M5, Timeframes::M1), "M5");
    EXPECT_EQ(QuickTimeframes::Remove("M5", Timeframes::M5, Timeframes::M5), "");
    EXPECT_EQ(Joined(QuickTimeframes::Resolve("", Timeframes::M5)), "M5 M15");
}

TEST(ReleaseNotesTest, ExtractsOneVersionAsPlainText) {
    const std::string log =
        "# Cambios\r\n\r\n## **Versión** 1.2.0 (1.2.0)  \r\n- Nuevo `gráfico`\n\n\n\n- **Más** rápido\n"
        "## Versión 1.1.0 (1.1.0)\n- Arreglos\n## Nota (1.3.0) final\n- nada\n";
    // The version is matched in parentheses at the end of a heading, so "(1.3.0) final" is not
    // found. The next heading ends the section, markup is removed and a run of blank lines shrinks
    // to one.
    EXPECT_EQ(ReleaseNotes::ForVersion(log, "1.2.0"), "Versión 1.2.0 (1.2.0)  \n- Nuevo gráfico\n\n- Más rápido");
    EXPECT_EQ(ReleaseNotes::ForVersion(log, "1.1.0"), "Versión 1.1.0 (1.1.0)\n- Arreglos");
    EXPECT_EQ(ReleaseNotes::ForVersion(log, "1.0.0"), ReleaseNotes::Unavailable);
    EXPECT_EQ(ReleaseNotes::ForVersion(log, "1.3.0"), ReleaseNotes::Unavailable);
    EXPECT_EQ(ReleaseNotes::PlainText("## A\n###\n  B\ntext # not\n#C"), "A\nB\ntext # not\nC");

    const std::string installer = ReleaseNotes::ForInstaller(log, "1.2.0");
    ASSERT_GE(installer.size(), 3u);
    // The three bytes are the UTF-8 byte order mark. They also keep index i - 1 in the loop below
    // from going under zero.
    EXPECT_EQ(installer.substr(0, 3), "\xEF\xBB\xBF");
    for (size_t i = 0; i < installer.size(); ++i) {
        if (installer[i] == '\n') {
            EXPECT_EQ(installer[i - 1], '\r');
        }
    }
    EXPECT_NE(installer.find("rápido"), std::string::npos);
}

}  // namespace
