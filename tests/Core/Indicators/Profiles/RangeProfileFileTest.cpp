/*
 * Tests the file of saved profile ranges, a JSON object from symbol to lists of start, end and
 * live flag, and the store that shares it between windows. Load is tolerant within a readable
 * file, dropping single bad ranges, but a file it cannot trust as a whole is renamed with a stamp,
 * so that a later Save cannot overwrite it. ProfileRangeStore hands out one object per file, and
 * its Replace changes one symbol while keeping the others and announces the change.
 */
#include <gtest/gtest.h>

#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Indicators/Profiles/ProfileRangeStore.h"
#include "Core/Indicators/Profiles/RangeProfile.h"
#include "Support/FileText.h"
#include "Support/FilesIn.h"
#include "Support/Saved.h"
#include "Support/TempFolder.h"

using namespace vc::core::indicators;
using vc::test::ReadAll;
using vc::test::ReadSaved;
using vc::test::TempFolder;
using vc::test::WriteAll;
namespace fs = std::filesystem;

namespace {

// The files kept aside beside "profile_ranges.json", each named with a yyyyMMdd-HHmmss stamp.
std::vector<fs::path> KeptAside(const fs::path& folder) {
    std::vector<fs::path> found;
    const std::string prefix = "profile_ranges.json.corrupt-";
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Skips the ranges file itself, which may have been written again by the time this is
        // called.
        if (!name.starts_with(prefix)) continue;
        const std::string stamp = name.substr(prefix.size());
        // Eight digits, a dash and six digits make 15 characters.
        EXPECT_EQ(stamp.size(), 15u) << name;
        EXPECT_EQ(stamp.find_first_not_of("0123456789-"), std::string::npos) << name;
        EXPECT_EQ(stamp[8], '-') << name;
        found.push_back(entry.path());
    }
    // Directory order is not defined, so callers first check that there is exactly one file before
    // they use the first.
    return found;
}

// One symbol with a live range, a reversed range, a non-numeric bound and a plain range; a second
// symbol whose value is not an array.
const char* const ExampleFile = R"({
  "ES": [[100, 200, true], [300, 250], [5, "a string"], [1, 2]],
  "NQ": 7
})";

// What a save of the example writes: the readable ranges only, NQ left out for its empty list.
const char* const ExampleSaved =
    "{\n"
    "  \"ES\": [\n"
    "    [\n"
    "      100,\n"
    "      200,\n"
    "      true\n"
    "    ],\n"
    "    [\n"
    "      1,\n"
    "      2,\n"
    "      false\n"
    "    ]\n"
    "  ]\n"
    "}";

// The first load cleans the file up and later rounds must not change it any more. In ES the
// reversed range and the one with a text bound are dropped, while the others keep their order.
TEST(RangeProfileFileTest, TheExampleLoadsSavesAndReadsBackByteForByte) {
    TempFolder dir;
    const fs::path file = dir / "profile_ranges.json";
    WriteAll(file, ExampleFile);

    const ProfileRangeMap loaded = RangeProfile::Load(file);
    // NQ is not an array, yet its key stays in memory with an empty list. Save leaves empty lists
    // out, so the second load no longer has it.
    const ProfileRangeMap expected{{"ES", {{100, 200, true}, {1, 2, false}}}, {"NQ", {}}};
    EXPECT_EQ(loaded, expected);

    RangeProfile::Save(file, loaded);
    EXPECT_EQ(ReadSaved(file), ExampleSaved);
    // No temporary file may stay behind after a save.
    EXPECT_FALSE(fs::exists(dir / "profile_ranges.tmp"));

    const ProfileRangeMap again = RangeProfile::Load(file);
    EXPECT_EQ(again, (ProfileRangeMap{{"ES", {{100, 200, true}, {1, 2, false}}}}));
    RangeProfile::Save(file, again);
    EXPECT_EQ(ReadSaved(file), ExampleSaved);
}

// The plus sign is written as an escape and must come back as the same key, or the ranges of such
// a symbol would be lost at the next load. Fractions of a second are kept.
TEST(RangeProfileFileTest, WritesNumbersAndKeysInTheProgramsJsonForms) {
    TempFolder dir;
    const fs::path file = dir / "sub" / "profile_ranges.json";  // the folder is created
    RangeProfile::Save(file, {{"6E+", {{1700000000.5, 1700003600.25, false}}}, {"empty", {}}});
    EXPECT_EQ(ReadSaved(file),
              "{\n"
              "  \"6E\\u002B\": [\n"
              "    [\n"
              "      1700000000.5,\n"
              "      1700003600.25,\n"
              "      false\n"
              "    ]\n"
              "  ]\n"
              "}");
    EXPECT_EQ(RangeProfile::Load(file), (ProfileRangeMap{{"6E+", {{1700000000.5, 1700003600.25, false}}}}));

    // A map holding only empty lists still writes a valid empty object, not an empty file, which
    // Load would set aside as unreadable.
    RangeProfile::Save(file, {{"empty", {}}});
    EXPECT_EQ(ReadSaved(file), "{}");
}

// Two finite numbers with the end after the start make a range. The third element matters only if
// it is the literal true, and further elements are ignored.
TEST(RangeProfileFileTest, ParseRangeKeepsOnlyWellFormedRanges) {
    struct Case {
        const char* json;
        std::optional<ProfileRange> expected;
    };
    const Case cases[] = {
        {"[100, 200, true]", ProfileRange{100, 200, true}},
        {"[100, 200]", ProfileRange{100, 200, false}},
        {"[100.5, 200, false, \"extra\"]", ProfileRange{100.5, 200, false}},
        {"[100, 200, 1]", ProfileRange{100, 200, false}},       // only the literal true is live
        {"[100, 200, \"true\"]", ProfileRange{100, 200, false}},
        {"[-5, 0]", ProfileRange{-5, 0, false}},
        {"[300, 250]", std::nullopt},  // end not after start
        {"[100, 100]", std::nullopt},
        {"[5, \"a string\"]", std::nullopt},
        {"[\"5\", 6]", std::nullopt},
        {"[5]", std::nullopt},
        {"[]", std::nullopt},
        {"{\"StartTime\": 1, \"EndTime\": 2}", std::nullopt},
        {"7", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps a file set aside by one from being seen by the next.
        TempFolder dir;
        // With a well-formed range beside it, the file is a ranges file whatever the case holds.
        WriteAll(dir / "r.json", std::string("{\"k\": [") + c.json + "], \"other\": [[1, 2]]}");
        const auto loaded = RangeProfile::Load(dir / "r.json");
        std::vector<ProfileRange> expected;
        // A refused range leaves an empty list under the key. The key must still exist, as at()
        // throws for a missing one.
        if (c.expected) expected.push_back(*c.expected);
        EXPECT_EQ(loaded.at("k"), expected) << c.json;
    }
}

// Its last list would drop the ranges of the earlier one: the whole file is kept aside.
TEST(RangeProfileFileTest, ARepeatedSymbolSetsTheWholeFileAside) {
    TempFolder dir;
    const std::string text = "\xEF\xBB\xBF{\"ES\": [[1, 2]], \"NQ\": [], \"ES\": [[3, 4]]}";  // with a byte-order mark
    WriteAll(dir / "r.json", text);
    // The load gives nothing at all, not even NQ, because keeping a part would let the next save
    // drop the rest for good.
    EXPECT_TRUE(RangeProfile::Load(dir / "r.json").empty());
    EXPECT_FALSE(fs::exists(dir / "r.json"));
    // The name of the kept file is built from the original name, here r.json.
    const auto aside = vc::test::FilesIn(dir.Path(), "r.json.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    // The bytes are the same, byte-order mark included, so the user can still recover the ranges
    // by hand.
    EXPECT_EQ(ReadAll(dir / aside[0]), text);
}

// A missing file is the normal first start and not an error: nothing is set aside, and the missing
// folder is not created by a load.
TEST(RangeProfileFileTest, AMissingFileOrFolderLoadsEmptyAndTouchesNothing) {
    TempFolder dir;
    EXPECT_TRUE(RangeProfile::Load(dir / "profile_ranges.json").empty());
    EXPECT_TRUE(RangeProfile::Load(dir / "missing" / "profile_ranges.json").empty());
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// Each text is refused as a whole, for its syntax, its encoding or its outer type. Strict parsing
// matters here: a tolerant reader would accept the comment and the trailing comma, and a save
// would then remove them.
TEST(RangeProfileFileTest, AnUnreadableFileIsKeptAsideAndTheNextSaveCannotDestroyIt) {
    const char* const cases[] = {
        "{\"ES\": [[1, 2]",         // cut short
        "",                         // empty
        "[[1, 2, true]]",           // valid JSON, but not an object
        "{\"ES\": [[1, 2]],}",      // trailing comma
        "{\"ES\": [[1, 2]]} // x",  // comment
        "{\"E\xFF\": [[1, 2]]}",    // invalid UTF-8
    };
    for (const char* text : cases) {
        TempFolder dir;
        const fs::path file = dir / "profile_ranges.json";
        WriteAll(file, text);
        EXPECT_TRUE(RangeProfile::Load(file).empty()) << text;
        // The original name has to be free again, so the next save writes a new file and does not
        // meet the bad one.
        EXPECT_FALSE(fs::exists(file)) << text;
        const auto aside = KeptAside(dir.Path());
        ASSERT_EQ(aside.size(), 1u) << text;
        EXPECT_EQ(ReadAll(aside[0]), text);

        // Saving after the failed load must leave the kept copy alone and give a file that loads
        // normally.
        RangeProfile::Save(file, {{"ES", {{1, 2, false}}}});
        EXPECT_EQ(ReadAll(aside[0]), text);
        EXPECT_EQ(RangeProfile::Load(file), (ProfileRangeMap{{"ES", {{1, 2, false}}}}));
    }
}

// When the bad file cannot be moved, refusing to save is the only way to keep its content, so Save
// throws.
TEST(RangeProfileFileTest, SaveDoesNotOverwriteAnUnreadableFileItCannotMoveAside) {
    // The root user is not held back by folder permissions, so the move would succeed and the case
    // would not arise.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempFolder dir;
    const fs::path folder = dir / "ro";
    fs::create_directory(folder);
    WriteAll(folder / "profile_ranges.json", "{ roto");
    // Read and execute let the file be opened, but renaming or creating an entry needs write
    // permission on the folder.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(RangeProfile::Load(folder / "profile_ranges.json").empty());
    EXPECT_THROW(RangeProfile::Save(folder / "profile_ranges.json", {{"ES", {{1, 2, false}}}}),
                 vc::core::common::Error);
    // Write permission is given back so that the folder can be emptied and removed afterwards.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(ReadAll(folder / "profile_ranges.json"), "{ roto");
}

// A value the file cannot hold reaches the caller; a write that fails is told by the file's writer.
TEST(RangeProfileFileTest, SaveErrorsAreToldAndKeepTheFile) {
    TempFolder dir;
    // JSON has no form for infinity, so this map cannot be written at all.
    const ProfileRangeMap bad{{"ES", {{1, std::numeric_limits<double>::infinity(), false}}}};
    WriteAll(dir / "profile_ranges.json", ExampleSaved);
    // The error must come before the file is touched: the good content written above has to
    // survive.
    EXPECT_THROW(RangeProfile::Save(dir / "profile_ranges.json", bad), vc::core::common::Error);
    EXPECT_EQ(ReadSaved(dir / "profile_ranges.json"), ExampleSaved);

    // A plain file stands where the folder should be, so the folder cannot be created. Unlike the
    // bad value above, this failure does not throw; it shows in the save's outcome and in a
    // notice.
    WriteAll(dir / "file", "x");
    // Taken before the save, so that notices left by earlier tests are not counted.
    std::size_t mark = vc::core::common::FileNotices::Mark();
    RangeProfile::Save(dir / "file" / "profile_ranges.json", {});
    EXPECT_NE(vc::test::SaveOutcome(dir / "file" / "profile_ranges.json").find("No se pudo crear la carpeta"),
              std::string::npos);
    EXPECT_EQ(vc::test::NoticesWith(mark, "No se pudieron guardar los rangos de perfil").size(), 1u);
    EXPECT_EQ(ReadAll(dir / "file"), "x");
}

// Stores are compared by address. Two spellings of one path must lead to the same object, or two
// windows could each write their own view of the file over the other's.
TEST(ProfileRangeStoreTest, OneStorePerFile) {
    TempFolder dir;
    auto& a = ProfileRangeStore::For(dir / "profile_ranges.json");
    auto& b = ProfileRangeStore::For(dir.Path() / "sub" / ".." / "profile_ranges.json");
    auto& c = ProfileRangeStore::For(dir / "other.json");
    EXPECT_EQ(&a, &b);
    EXPECT_NE(&a, &c);
}

// Eight threads each replace their own key 20 times. Replace reads the map, changes one key and
// writes it back, so without one shared store keeping these steps together, a thread could write
// back a map that lacks another's key.
TEST(ProfileRangeStoreTest, ConcurrentReplacesOfDifferentKeysAllSurvive) {
    TempFolder dir;
    const fs::path file = dir / "profile_ranges.json";
    constexpr int Windows = 8;
    constexpr int Saves = 20;
    std::vector<std::thread> threads;
    for (int w = 0; w < Windows; ++w) {
        // The window number is copied because the loop variable changes while the threads run; the
        // file path outlives them and is taken by reference.
        threads.emplace_back([&, w] {
            auto& store = ProfileRangeStore::For(file);  // each window looks its store up itself
            // Counting starts at 1, since a range from 0 to 0 would not be well formed.
            for (int s = 1; s <= Saves; ++s) store.Replace("S" + std::to_string(w), {{0, double(s), false}});
        });
    }
    for (auto& t : threads) t.join();
    vc::test::AllSaved();

    const ProfileRangeMap all = ProfileRangeStore::For(file).Load();
    ASSERT_EQ(all.size(), std::size_t(Windows));
    // Each key must hold the last of its thread's saves, which ended at 20.
    for (int w = 0; w < Windows; ++w) EXPECT_EQ(all.at("S" + std::to_string(w)), (std::vector<ProfileRange>{{0, Saves, false}}));
    EXPECT_FALSE(fs::exists(dir / "profile_ranges.tmp"));

    ProfileRangeStore::For(file).Replace("S0", {});  // an empty list removes the key
    EXPECT_EQ(ProfileRangeStore::For(file).Load().count("S0"), 0u);
}

// Listeners get the key, the new ranges and the source pointer, by which a window can recognise
// and skip its own change.
TEST(ProfileRangeStoreTest, AReplaceIsAnnouncedWithItsSource) {
    TempFolder dir;
    auto& store = ProfileRangeStore::For(dir / "profile_ranges.json");
    std::vector<std::tuple<std::string, std::size_t, const void*>> heard;
    const auto connection = store.Replaced.connect([&](const std::string& key, const std::vector<ProfileRange>& ranges,
                                                       const void* source) { heard.emplace_back(key, ranges.size(), source); });
    // Only the address of this value is used, as the identity of the sender.
    const int chart = 0;
    store.Replace("ES", {{0, 60, false}, {120, 180, true}}, &chart);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], std::make_tuple(std::string("ES"), std::size_t{2}, static_cast<const void*>(&chart)));
}

// The same protection as in RangeProfile::Load, reached through the store: Replace has to read the
// file first, finds it unreadable, keeps it aside and goes on from an empty map.
TEST(ProfileRangeStoreTest, ReplaceOnACorruptFileKeepsItAsideLogsItAndStartsEmpty) {
    TempFolder dir;
    const fs::path file = dir / "profile_ranges.json";
    WriteAll(file, "{ roto");
    // The log is set up before the store reads the file, so that the message lands in this folder.
    const fs::path log = vc::core::common::AppLog::Configure(dir / "logs");
    ProfileRangeStore::For(file).Replace("ES", {{1, 2, true}});
    // The log is shut down before its text is read.
    vc::core::common::AppLog::Shutdown();
    EXPECT_NE(ReadAll(log).find("No se pudieron leer los rangos de perfil de \"profile_ranges.json\""), std::string::npos);
    // Only the replaced key is in the new file, as nothing could be read from the old one.
    EXPECT_EQ(RangeProfile::Load(file), (ProfileRangeMap{{"ES", {{1, 2, true}}}}));
    const auto aside = KeptAside(dir.Path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadAll(aside[0]), "{ roto");
}

}  // namespace
