// Core's folders form layers that only point down: a file may include its own folder and the
// folders listed before its own, never one listed after it, and nothing in Core includes Qt.
// A new folder has to be given its place here before anything in it builds.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "Support/FileText.h"
#include "Support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Lowest first. Indicators holds its sub-folders as one layer: the catalogue and the settings
// context name every indicator, and every indicator derives from the framework.
constexpr std::string_view Layers[] = {
    "Common",
    "Market",
    "Options",
    "Brokers",
    "Journal",
    "Copy",
    "Analysis",
    "History",
    "Gamma",
    "RangeStrategy",
    "Legal",
    "Sounds",
    "Updates",
    "Connections",
    "Diagnostics",
    "Quotes",
    "Indicators",
    "AutoStrategies",
    "Replay",
    "Hedge",
    "Chart",
    "Rendering",
    "Macro",
    "Drawings",
    "Alerts",
    "Settings",
    "Panel",
    "Strategies",
};

// The index in Layers is the rank, so "Common" gives 0, "Market" 1 and a larger number means a
// higher layer. The match is exact, case included. An unlisted folder gives nullopt, which
// LayerViolations reports instead of comparing.
std::optional<std::size_t> RankOf(std::string_view folder) {
    const auto it = std::find(std::begin(Layers), std::end(Layers), folder);
    if (it == std::end(Layers)) return std::nullopt;
    return static_cast<std::size_t>(it - std::begin(Layers));
}

// Goes by the shape of the name: a Q followed by a capital or a t, so QImage and QtGui/QPainter
// match while Quotes does not. The size test guards header[1], and the cast is needed because
// isupper is undefined for negative char values.
bool IsQt(const std::string& header) {
    return header.size() > 1 && header[0] == 'Q' && (std::isupper(static_cast<unsigned char>(header[1])) || header[1] == 't');
}

// Every include of the files under core that breaks a rule, as "path:line: why".
std::vector<std::string> LayerViolations(const fs::path& core) {
    // Group 1 is the opening bracket or quote, group 2 the header name. The anchor at the line
    // start leaves out an include behind //, while spaces around the # are allowed.
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<std::string> found;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(core)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting keeps the report the same from run to
    // run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const fs::path relative = fs::relative(file, core);
        const std::string where = "Core/" + relative.generic_string();
        // Counts path components: Loose.h has one and is reported, Market/Tick.cpp has two and
        // goes on.
        if (std::distance(relative.begin(), relative.end()) < 2) {
            found.push_back(where + ": a file outside every folder of Core");
            continue;
        }
        // Only the first component decides the rank, so Indicators/Framework/Catalog.cpp ranks as
        // Indicators.
        const std::string folder = relative.begin()->string();
        const std::optional<std::size_t> rank = RankOf(folder);
        // Without a rank there is nothing to compare with, so the file is reported once and its
        // includes are not read.
        if (!rank) {
            found.push_back(where + ": folder " + folder + " has no place in the layers");
            continue;
        }
        std::ifstream in(file);
        std::string line;
        // The count goes up in the loop header, so lines skipped by continue still count and the
        // reported number matches the file.
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const std::string header = m[2].str();
            const std::string at = where + ":" + std::to_string(number) + ": ";
            // Tested before the bracket kind, so Qt is caught in either form; other angle-bracket
            // headers are then passed over.
            if (IsQt(header)) {
                found.push_back(at + "Core includes Qt (" + header + ")");
                continue;
            }
            if (m[1].str() == "<") continue;
            // rfind from position 0 is a prefix test. It also ensures that the path has a second
            // component for std::next below.
            if (header.rfind("Core/", 0) != 0) {
                found.push_back(at + "a local include (" + header + "); name it from Core/");
                continue;
            }
            const std::string target = std::next(fs::path(header).begin())->string();
            // Equal ranks pass, which lets a folder include itself. Market (1) including Chart
            // (20) is reported; Chart including Indicators (16) is not.
            const std::optional<std::size_t> targetRank = RankOf(target);
            if (!targetRank) {
                found.push_back(at + "includes " + header + " from a folder that has no place in the layers");
            } else if (*targetRank > *rank) {
                found.push_back(at + folder + " includes " + header + ", a layer above it");
            }
        }
    }
    return found;
}

// Three parent_path calls climb from tests/Core/LayersTest.cpp to the folder holding tests and
// Core. Moving this file to another depth changes the count needed, and the path from the build
// must still exist when the test runs.
fs::path SourceCore() { return fs::path(__FILE__).parent_path().parent_path().parent_path() / "Core"; }

TEST(LayersTest, EveryIncludeOfCorePointsDown) {
    // Stops here when the folder is missing, since the recursive iterator would throw.
    ASSERT_TRUE(fs::is_directory(SourceCore())) << SourceCore();
    const std::vector<std::string> violations = LayerViolations(SourceCore());
    std::string text;
    for (const std::string& v : violations) text += v + "\n";
    EXPECT_TRUE(violations.empty()) << text;
}

// Runs LayerViolations on small made-up trees, one file per case, so that an empty result on the
// real sources means something.
TEST(LayersTest, TheCheckFindsEachKindOfFault) {
    struct Case {
        const char* file;
        const char* text;
        const char* expected;  // a part of the one violation, or "" for none
    };
    const Case cases[] = {
        {"Market/Candle.h", "#include \"Core/Common/Errors.h\"\n#include \"Core/Market/Tick.h\"\n#include <vector>\n", ""},
        {"Chart/Engine.cpp", "#include \"Core/Indicators/Framework/Overlay.h\"\n", ""},
        {"Market/Candle.h", "#include <cmath>\n  #  include \"Core/Chart/ChartSnapshot.h\"\n",
         "Core/Market/Candle.h:2: Market includes Core/Chart/ChartSnapshot.h, a layer above it"},
        {"Indicators/Framework/Catalog.cpp", "#include \"Core/Chart/ChartEngine.h\"\n", "a layer above it"},
        {"Rendering/View.h", "#include <QImage>\n", "Core includes Qt (QImage)"},
        {"Rendering/View.h", "#include <QtGui/QPainter>\n", "Core includes Qt"},
        {"Market/Tick.cpp", "#include \"Tick.h\"\n", "a local include"},
        {"Shiny/Thing.h", "#include \"Core/Common/Errors.h\"\n", "folder Shiny has no place"},
        {"Market/Tick.cpp", "#include \"Core/Shiny/Thing.h\"\n", "has no place in the layers"},
        {"Loose.h", "", "outside every folder"},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps earlier files out of the result.
        vc::test::TempFolder dir;
        const fs::path path = dir / "Core" / c.file;
        fs::create_directories(path.parent_path());
        vc::test::WriteAll(path, c.text);
        const std::vector<std::string> violations = LayerViolations(dir / "Core");
        // Handled apart because find("") succeeds on any string and would prove nothing.
        if (std::string(c.expected).empty()) {
            EXPECT_TRUE(violations.empty()) << c.file << ": " << (violations.empty() ? "" : violations[0]);
        } else {
            // Exactly one violation is wanted, and the assert also protects violations[0] below.
            ASSERT_EQ(violations.size(), 1u) << c.file << " " << c.text;
            EXPECT_NE(violations[0].find(c.expected), std::string::npos) << violations[0];
        }
    }
}

}  // namespace
