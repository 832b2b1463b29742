/*
 * Exercises `CopyGroupStore` against real files: each test creates a temporary folder, puts a
 * `copy_groups.json` there by hand or through `Save`, and then compares what `Load` returns with
 * what is left on disk. Three outcomes are kept apart: a file read in full, a file where single
 * groups are refused but preserved, and a file that is unusable as a whole and moved aside. The 5
 * given to the store is the highest multiplier a slave may have. Notices and the log are reached
 * through static calls rather than through the store, so the tests that check them take a mark or
 * configure a folder before loading.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/FileNotices.h"
#include "Core/Copy/CopyGroupStore.h"
#include "Support/FileText.h"
#include "Support/FilesIn.h"
#include "Support/Saved.h"
#include "Support/TempFolder.h"

using namespace vc::core::copy;
using vc::test::FilesIn;
using vc::test::ReadAll;
using vc::test::WriteAll;

namespace {

// The slave list sits behind a shared pointer to const, so the tests dereference `Slaves` to
// compare contents; comparing the pointers would compare identity.
CopyGroup Group(std::string name, std::string master, std::vector<CopyLink> slaves) {
    return {std::move(name), std::move(master), std::make_shared<const std::vector<CopyLink>>(std::move(slaves))};
}

std::vector<std::string> Names(const std::vector<CopyGroup>& groups) {
    std::vector<std::string> names;
    for (const CopyGroup& g : groups) names.push_back(g.Name);
    return names;
}

TEST(CopyGroupStoreTest, RoundTripWithKeysInOrder) {
    vc::test::TempFolder dir;
    // The test does not create "sub" itself: loading from a path that is not there yet gives no
    // groups, and the save has to make the folder.
    CopyGroupStore store(dir / "sub" / "copy_groups.json", 5);
    EXPECT_TRUE(store.Load().empty());
    store.Save({Group("Fondo \"A\"", "U1", {{"U2", 2}, {"U3", 1}}), Group("Año", "U4", {{"U5", 5}})});
    EXPECT_EQ(vc::test::ReadSaved(store.Path()),
              "{\n"
              "  \"groups\": [\n"
              "    {\n"
              "      \"name\": \"Fondo \\u0022A\\u0022\",\n"
              "      \"master\": \"U1\",\n"
              "      \"slaves\": [\n"
              "        {\n"
              "          \"account\": \"U2\",\n"
              "          \"multiplier\": 2\n"
              "        },\n"
              "        {\n"
              "          \"account\": \"U3\",\n"
              "          \"multiplier\": 1\n"
              "        }\n"
              "      ]\n"
              "    },\n"
              "    {\n"
              "      \"name\": \"A\\u00F1o\",\n"
              "      \"master\": \"U4\",\n"
              "      \"slaves\": [\n"
              "        {\n"
              "          \"account\": \"U5\",\n"
              "          \"multiplier\": 5\n"
              "        }\n"
              "      ]\n"
              "    }\n"
              "  ]\n"
              "}");
    const std::vector<CopyGroup> loaded = store.Load();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].Name, "Fondo \"A\"");
    EXPECT_EQ(loaded[0].Master, "U1");
    EXPECT_EQ(*loaded[0].Slaves, (std::vector<CopyLink>{{"U2", 2}, {"U3", 1}}));
    EXPECT_EQ(loaded[1].Name, "Año");
    EXPECT_EQ(FilesIn(dir / "sub", ""), std::vector<std::string>{"copy_groups.json"});  // nothing to back up yet
}

TEST(CopyGroupStoreTest, TheFirstVersionIsKeptOnce) {
    vc::test::TempFolder dir;
    const std::filesystem::path file = dir / "copy_groups.json";
    // The extra "note" key is not something a save of groups would write, so finding it in the
    // backup proves that the file was copied as it stood.
    const std::string original = R"({"groups": [], "note": "hand-made"})";
    WriteAll(file, original);
    CopyGroupStore store(file, 5);
    store.Save({Group("A", "M", {{"S", 1}})});
    store.Save({Group("B", "M", {{"S", 1}})});
    // Two saves ran, so a backup taken on each of them would now hold group A instead of the
    // hand-written text.
    EXPECT_EQ(vc::test::ReadSaved(dir / "copy_groups.json.bak-original"), original);
    EXPECT_EQ(Names(store.Load()), std::vector<std::string>{"B"});
    EXPECT_EQ(FilesIn(dir.Path(), ""), (std::vector<std::string>{"copy_groups.json", "copy_groups.json.bak-original"}));
}

TEST(CopyGroupStoreTest, ReadingKeepsTheValidGroupsAndSkipsWhatItMay) {
    vc::test::TempFolder dir;
    const std::filesystem::path file = dir / "copy_groups.json";
    // The text opens with a UTF-8 byte order mark, which the reader has to accept.
    WriteAll(file, "\xEF\xBB\xBF" R"({"groups": [
        7,
        {"name": "sin multiplicador", "master": "M", "slaves": [{"account": "S"}, 3]},
        {"name": "sin cuenta", "master": "M", "slaves": [{"multiplier": 2}]},
        {"name": "dos vacías", "master": "M", "slaves": [{"multiplier": 2}, {}]},
        {"name": "multiplicador alto", "master": "M", "slaves": [{"account": "S", "multiplier": 6}]},
        {"name": "esclavas no lista", "master": "M", "slaves": {"account": "S"}},
        {"name": null, "master": "M", "slaves": [{"account": "S"}]},
        {"name": "con \u00f1", "master": "M", "slaves": [{"account": "S", "multiplier": 5}], "extra": true}
    ]})");
    CopyGroupStore store(file, 5);
    const std::vector<CopyGroup> groups = store.Load();
    // A missing multiplier becomes 1, a missing account becomes an empty string, and a slave entry
    // that is not an object (the 3) is dropped. "dos vacías" is left out because both its slaves
    // end up with the same empty account, and "multiplicador alto" because 6 is above 5. A null
    // name or a `slaves` that is not a list also costs only that group.
    EXPECT_EQ(Names(groups), (std::vector<std::string>{"sin multiplicador", "sin cuenta", "con ñ"}));
    EXPECT_EQ(*groups[0].Slaves, (std::vector<CopyLink>{{"S", 1}}));
    EXPECT_EQ(*groups[1].Slaves, (std::vector<CopyLink>{{"", 2}}));
    // Skipped groups do not make the file unusable: no warning is set and nothing is moved aside.
    EXPECT_TRUE(store.Warning().empty());
    EXPECT_EQ(FilesIn(dir.Path(), ""), std::vector<std::string>{"copy_groups.json"});
}

TEST(CopyGroupStoreTest, ARefusedGroupIsToldOnceNamingItsValueAndStaysInTheFile) {
    vc::test::TempFolder dir;
    const std::filesystem::path file = dir / "copy_groups.json";
    WriteAll(file, R"({"groups": [
        {"name": "Cobertura", "master": "M", "slaves": [{"account": "U1", "multiplier": 2}, {"account": "U2", "multiplier": -2}]},
        {"name": "Buena", "master": "M", "slaves": [{"account": "S"}]},
        "suelto"]})");
    CopyGroupStore store(file, 5);
    // The mark is taken before the first load, so `Since` returns only the notices raised from
    // here on.
    std::size_t mark = vc::core::common::FileNotices::Mark();
    EXPECT_EQ(Names(store.Load()), std::vector<std::string>{"Buena"});
    EXPECT_EQ(Names(store.Load()), std::vector<std::string>{"Buena"});
    EXPECT_EQ(vc::core::common::FileNotices::Since(mark),
              (std::vector<std::string>{
                  "«copy_groups.json»: el grupo «Cobertura» no se carga: la cuenta «U2» tiene el multiplicador -2 y va "
                  "de 1 a 5; se conserva en el fichero sin usarlo.",
                  "«copy_groups.json»: un elemento de «groups» no es un grupo (\"suelto\"); se conserva en el fichero "
                  "sin usarlo."}));  // once, though read twice
    // A save of the groups in use keeps the refused ones as they were.
    store.Save({Group("Buena", "M", {{"S", 3}})});
    // The saved groups come first and the refused elements follow in their earlier order:
    // Cobertura moves from index 0 to 1, while "suelto" stays at 2.
    const auto root = nlohmann::json::parse(vc::test::ReadSaved(file));
    ASSERT_EQ(root["groups"].size(), 3u);
    EXPECT_EQ(root["groups"][0]["slaves"][0]["multiplier"], 3);
    EXPECT_EQ(root["groups"][1]["name"], "Cobertura");
    EXPECT_EQ(root["groups"][1]["slaves"][1]["multiplier"], -2);
    EXPECT_EQ(root["groups"][2], "suelto");
    EXPECT_EQ(Names(store.Load()), std::vector<std::string>{"Buena"});
}

TEST(CopyGroupStoreTest, AnUnusableFileReadsAsNoGroupsAndIsKeptAside) {
    // A value of the wrong type (a numeric name or account, a multiplier of 2.5 or "2") condemns
    // the whole file, unlike a null name or an integer out of range, which costs one group. The
    // other texts have the wrong outer shape, are cut short or are not valid UTF-8.
    const char* const texts[] = {
        R"([{"name": "A", "master": "M", "slaves": [{"account": "S"}]}])",
        R"({"groups": {"name": "A"}})",
        R"({"other": []})",
        R"({"groups": [{"name": "A", "master": "M", "slaves": [{"account": "S"}]},)",
        R"({"groups": [{"name": 5, "master": "M", "slaves": [{"account": "S"}]}]})",
        R"({"groups": [{"name": "A", "master": "M", "slaves": [{"account": 7}]}]})",
        R"({"groups": [{"name": "A", "master": "M", "slaves": [{"account": "S", "multiplier": 2.5}]}]})",
        R"({"groups": [{"name": "A", "master": "M", "slaves": [{"account": "S", "multiplier": "2"}]}]})",
        "\xFF\xFE",
    };
    for (const char* text : texts) {
        // A new folder for each text keeps the count of files set aside at one.
        vc::test::TempFolder dir;
        const std::filesystem::path file = dir / "copy_groups.json";
        WriteAll(file, text);
        CopyGroupStore store(file, 5);
        EXPECT_TRUE(store.Load().empty()) << text;
        EXPECT_NE(store.Warning().find("grupos de copia"), std::string::npos) << text;
        // Only the start of the name is fixed here, so the file is looked up by prefix.
        const std::vector<std::string> aside = FilesIn(dir.Path(), "copy_groups.json.corrupt-");
        ASSERT_EQ(aside.size(), 1u) << text;
        EXPECT_EQ(ReadAll(dir / aside[0]), text);

        // The next save writes a fresh file and leaves the kept one alone.
        store.Save({Group("A", "M", {{"S", 1}})});
        EXPECT_EQ(Names(store.Load()), std::vector<std::string>{"A"});
        EXPECT_EQ(vc::test::ReadSaved(dir / aside[0]), text);
    }
}

TEST(CopyGroupStoreTest, AnUnusableFileIsLoggedAsAnError) {
    vc::test::TempFolder dir;
    vc::test::TempFolder logs;
    WriteAll(dir / "copy_groups.json", "{");
    // The log gets its own folder and must be configured before the load that writes to it; it is
    // shut down before its file is read.
    vc::core::common::AppLog::Configure(logs.Path());
    CopyGroupStore(dir / "copy_groups.json", 5).Load();
    vc::core::common::AppLog::Shutdown();
    const std::string log = ReadAll(vc::core::common::AppLog::CurrentFile().value());
    const std::size_t line = log.find("No se pudieron leer los grupos de copia");
    ASSERT_NE(line, std::string::npos) << log;
    // Searches backwards from the message to the previous line break, so `entry` holds what
    // precedes the message on its own line, where the level stands. An ERROR on another line
    // cannot satisfy the check. Without an earlier line break the entry starts at 0.
    const std::size_t newline = log.rfind('\n', line);
    const std::size_t start = newline == std::string::npos ? 0 : newline;
    const std::string entry = log.substr(start, line - start);
    EXPECT_NE(entry.find(" ERROR "), std::string::npos) << entry;
}

}  // namespace
