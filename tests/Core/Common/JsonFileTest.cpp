/*
 * Covers loading a JSON file from disk and the fate of one that cannot be used. Load then gives a
 * null Root and a warning, and the file is renamed with a ".corrupt-" suffix, its contents
 * unchanged, so nothing the user had is lost. Milder trouble, such as a setting written twice,
 * leaves the file in place and only adds a notice. Notices pile up in a list shared through static
 * functions, so a test takes a mark before Load and looks only at what came after it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Common/FileNotices.h"
#include "Core/Common/JsonFile.h"
#include "Support/FileText.h"
#include "Support/FilesIn.h"
#include "Support/TempFolder.h"

using namespace vc::core::common;
using vc::test::ReadAll;
using vc::test::TempFolder;
using vc::test::WriteAll;
namespace fs = std::filesystem;

namespace json_file_test {
namespace {

// Text and kind must match in the same notice; the right text under another kind does not count.
bool AnyNotice(const std::vector<FileNotices::Notice>& notices, const std::string& part, NoticeKind kind) {
    for (const auto& n : notices)
        if (n.Text.find(part) != std::string::npos && n.Kind == kind) return true;
    return false;
}

TEST(JsonFileTest, AFileFarLargerThanTheProgramWritesIsSetAsideUnreadAndTold) {
    TempFolder dir;
    const fs::path file = dir / "favorites.json";
    // Valid JSON followed by a hole that takes no disk: the file is one byte over the limit.
    WriteAll(file, R"({"favorites": ["ES"]})");
    // The added bytes read as NUL, which would be refused as content too. Only the size wording in
    // the warning, checked below, shows that the length was the reason.
    fs::resize_file(file, JsonFile::DefaultMaxBytes + 1);
    std::size_t mark = FileNotices::Mark();
    const JsonFile::Loaded loaded = JsonFile::Load(file, "los favoritos", JsonFile::IsObject);
    EXPECT_EQ(loaded.Root, nullptr);
    EXPECT_FALSE(loaded.StillInPlace);
    EXPECT_NE(loaded.Warning.find("bytes, más de los 16777216 que puede tener"), std::string::npos) << loaded.Warning;
    EXPECT_FALSE(fs::exists(file));
    // Searched by prefix because the rest of the new name is not known here.
    const auto aside = vc::test::FilesIn(dir.Path(), "favorites.json.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    // The size shows that the file was moved whole and not cut down to the limit.
    EXPECT_EQ(fs::file_size(dir / aside[0]), JsonFile::DefaultMaxBytes + 1);
    EXPECT_TRUE(AnyNotice(FileNotices::NoticesSince(mark), "favorites.json", NoticeKind::SetAside));

    // At the limit it is read; a bound of a store's own holds for its file.
    WriteAll(file, R"({"a": 1})");
    // The text is 8 bytes long, so a bound of 8 admits it and 7 does not: the limit is inclusive.
    // The refused load has to come last, since a refusal moves the file away.
    EXPECT_NE(JsonFile::Load(file, "x", JsonFile::IsObject, LogLevel::Warning, {.MaxBytes = 8}).Root, nullptr);
    EXPECT_EQ(JsonFile::Load(file, "x", JsonFile::IsObject, LogLevel::Warning, {.MaxBytes = 7}).Root, nullptr);
}

TEST(JsonFileTest, ANulByteMakesAFileInvalidJsonAndItIsSetAside) {
    // With explicit lengths the NUL is part of the text. Read as C strings, the first two would
    // look like a complete {"a": 1}, and whatever follows the NUL would be dropped silently.
    for (const std::string& text : {std::string("{\"a\": 1}\0{\"b\": 2}", 17), std::string("{\"a\": 1}\0", 9),
                                   std::string("\0{\"a\": 1}", 9)}) {
        // A new folder for each text, so that exactly one file set aside can be expected below.
        TempFolder dir;
        const fs::path file = dir / "hotkeys.json";
        WriteAll(file, text);
        const JsonFile::Loaded loaded = JsonFile::Load(file, "los atajos", JsonFile::IsObject);
        EXPECT_EQ(loaded.Root, nullptr);
        // The warning must name the NUL byte itself, which an editor may not show, rather than
        // report a general syntax error.
        EXPECT_NE(loaded.Warning.find("byte nulo"), std::string::npos) << loaded.Warning;
        const auto aside = vc::test::FilesIn(dir.Path(), "hotkeys.json.corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        // Compared byte for byte, including what stands after the NUL.
        EXPECT_EQ(ReadAll(dir / aside[0]), text);
    }
}

TEST(JsonFileTest, ARepeatedMemberIsToldUnlessItHoldsRecordsThenTheFileIsSetAside) {
    struct Case {
        const char* name;
        std::string text;
        JsonFile::Rules rules;
        bool setAside;
        std::string told;  // in a notice; empty: none
    };
    // Marks the members of the root as holding records. Using the last of two `ES` lists would
    // drop the trades of the first without a trace, so the whole file is set aside; a repetition
    // deeper down, as in ES › 1 › id, costs one value and is only told.
    const JsonFile::Rules lists{.HoldsRecords = JsonFile::RootMember};
    // The notice counts occurrences, not extra ones: `z` written three times is "3 veces",
    // although the parser reports two repetitions. The 2 in w › 2 › z is the second element,
    // counted from 1.
    const Case cases[] = {
        {"a setting twice", R"({"stop": 4, "other": 1, "stop": 9})", {}, false,
         "«prefs.json»: «stop» aparece 2 veces; se usa la última."},
        {"deep, three times", R"({"w": [{"z": 1}, {"z": 1, "z": 2, "z": 3}]})", {}, false,
         "«prefs.json»: «w › 2 › z» aparece 3 veces; se usa la última."},
        {"a symbol's list twice", R"({"ES": [{"id": 1}], "NQ": [], "ES": []})", lists, true, ""},
        {"a value inside a record twice", R"({"ES": [{"id": 1, "id": 2}]})", lists, false,
         "«prefs.json»: «ES › 1 › id» aparece 2 veces; se usa la última."},
        {"no repetition", R"({"ES": [{"id": 1}], "NQ": []})", lists, false, ""},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const fs::path file = dir / "prefs.json";
        WriteAll(file, c.text);
        // Taken anew for each case; otherwise the notices of earlier cases would break the check
        // that a clean file causes none.
        std::size_t mark = FileNotices::Mark();
        const JsonFile::Loaded loaded = JsonFile::Load(file, "las preferencias", JsonFile::IsObject,
                                                       LogLevel::Warning, c.rules);
        const auto notices = FileNotices::NoticesSince(mark);
        EXPECT_EQ(loaded.Root == nullptr, c.setAside) << c.name;
        EXPECT_EQ(fs::exists(file), !c.setAside) << c.name;
        if (c.setAside) {
            EXPECT_NE(loaded.Warning.find("«ES» aparece más de una vez"), std::string::npos) << loaded.Warning;
            const auto aside = vc::test::FilesIn(dir.Path(), "prefs.json.corrupt-");
            ASSERT_EQ(aside.size(), 1u) << c.name;
            // The copy must still hold both lists, as it is the only place where the user can
            // recover the first.
            EXPECT_EQ(ReadAll(dir / aside[0]), c.text) << c.name;
        }
        // A case that is set aside has no expected text, and its notices are not compared. In the
        // other branch the failure message is built only when the check fails, so front() is
        // called on a list that has an element.
        if (!c.told.empty()) EXPECT_TRUE(AnyNotice(notices, c.told, NoticeKind::LeftInPlace)) << c.name;
        else if (!c.setAside) EXPECT_TRUE(notices.empty()) << c.name << ": " << notices.front().Text;
    }
    // The last occurrence is the one used.
    TempFolder dir;
    WriteAll(dir / "p.json", R"({"stop": 4, "stop": 9})");
    EXPECT_EQ((*JsonFile::Load(dir / "p.json", "x", JsonFile::IsObject).Root)["stop"].get<int>(), 9);
}

}  // namespace
}  // namespace json_file_test
