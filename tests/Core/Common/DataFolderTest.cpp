/*
 * Checks where the data folder lies and which file names it accepts, with the environment
 * variables set by each test so that the machine's own do not decide the result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "Core/Common/DataFolder.h"
#include "Core/Common/Errors.h"
#include "Support/ScopedVariable.h"

using vc::core::common::DataFolder;
using vc::test::ScopedVariable;
namespace fs = std::filesystem;

namespace {

TEST(DataFolderTest, RootFollowsXdgConfigHomeElseHomeConfig) {
    ScopedVariable home("HOME", "/home/ana");
    {
        ScopedVariable xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(DataFolder::Root(), fs::path("/cfg/VeltranoCharts"));
    }
    {
        // No value stands for a variable that is not set, which makes the root fall back to
        // .config under HOME.
        ScopedVariable xdg("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(DataFolder::Root(), fs::path("/home/ana/.config/VeltranoCharts"));
    }
    {
        ScopedVariable xdg("XDG_CONFIG_HOME", "relative/cfg");  // not absolute: ignored
        EXPECT_EQ(DataFolder::Root(), fs::path("/home/ana/.config/VeltranoCharts"));
    }
}

TEST(DataFolderTest, FileNamesMustStayInsideTheFolder) {
    ScopedVariable xdg("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(DataFolder::File("preferences.json"), fs::path("/cfg/VeltranoCharts/preferences.json"));
    // Names with a separator are refused even when they would stay inside, as "a/b.json", and so
    // is the backslash, which Linux allows in names.
    for (const char* bad : {"", ".", "..", "../x.json", "a/b.json", "/etc/passwd", "a\\b"})
        EXPECT_THROW(DataFolder::File(bad), vc::core::common::ArgumentOutOfRangeError) << bad;
}

}  // namespace
