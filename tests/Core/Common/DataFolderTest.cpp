#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "Core/Common/DataFolder.h"
#include "Core/Common/Errors.h"

using vc::core::common::DataFolder;
namespace fs = std::filesystem;

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataFolderTest, RootFollowsXdgConfigHomeElseHomeConfig) {
    ScopedEnv home("HOME", "/home/ana");
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(DataFolder::Root(), fs::path("/cfg/VeltranoCharts"));
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(DataFolder::Root(), fs::path("/home/ana/.config/VeltranoCharts"));
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/cfg");  // not absolute: ignored
        EXPECT_EQ(DataFolder::Root(), fs::path("/home/ana/.config/VeltranoCharts"));
    }
}

TEST(DataFolderTest, FileNamesMustStayInsideTheFolder) {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(DataFolder::File("preferences.json"), fs::path("/cfg/VeltranoCharts/preferences.json"));
    for (const char* bad : {"", ".", "..", "../x.json", "a/b.json", "/etc/passwd", "a\\b"})
        EXPECT_THROW(DataFolder::File(bad), vc::core::common::ArgumentOutOfRangeError) << bad;
}

}  // namespace
