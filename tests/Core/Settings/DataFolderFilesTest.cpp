// The settings and state files of the data folder under valid JSON that is not theirs, or that
// holds odd values: each file of another shape is kept aside and told; an odd value is told with
// the file, the value and what is used instead, and the file stays as it is.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Core/Common/FileNotices.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Drawings/DrawingStore.h"
#include "Core/Hedge/HedgeSettingsStore.h"
#include "Core/Indicators/Averages/MovingAverageSettings.h"
#include "Core/Indicators/Framework/ActiveIndicatorsStore.h"
#include "Core/Indicators/Profiles/RangeProfile.h"
#include "Core/Macro/MacroCalendarFeed.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Core/Settings/HotkeyStore.h"
#include "Core/Settings/PreferencesStore.h"
#include "Support/FileText.h"
#include "Support/Saved.h"
#include "Support/FilesIn.h"
#include "Support/TempFolder.h"

namespace fs = std::filesystem;
using vc::core::common::FileNotices;
using vc::test::ReadSaved;
using vc::test::WriteAll;

namespace {

using namespace vc::core;

// Pairs a file name with the call that loads it, so one test body can go through stores whose
// interfaces differ. What was loaded is thrown away: the tests look at the notices and at the
// files left on disk.
struct DataFile {
    const char* Name;
    std::function<void(const fs::path&)> Load;  // the store's own loading path
};

// Built once and kept for the whole run, because File() hands out references into the list.
const std::vector<DataFile>& DataFiles() {
    static const std::vector<DataFile> files = {
        {"preferences.json", [](const fs::path& p) { (void)settings::PreferencesStore(p).Load(); }},
        {"hotkeys.json", [](const fs::path& p) { settings::HotkeyStore(p).Load(); }},
        {"indicators.json", [](const fs::path& p) { (void)indicators::ActiveIndicatorsStore::For(p).LoadOrDefaults(); }},
        {"drawings.json", [](const fs::path& p) { (void)drawings::DrawingStore::LoadWithWarning(p); }},
        {"profile_ranges.json", [](const fs::path& p) { (void)indicators::RangeProfile::Load(p); }},
        {"connections.json", [](const fs::path& p) { connections::ConnectionStore store(p); }},
        {"hedge.json", [](const fs::path& p) { (void)hedge::HedgeSettingsStore(p).Load(); }},
        {"favorites.json", [](const fs::path& p) { (void)quotes::FavoritesStore(p).Load(); }},
        {"macro_calendar.json",
         [](const fs::path& p) { (void)macro::MacroCalendarFeed({.KeptFile = p}).ReadKept(); }},
    };
    return files;
}

// The name must be one from the list above: the result of the search is used without checking that
// it was found.
const DataFile& File(std::string_view name) {
    return *std::find_if(DataFiles().begin(), DataFiles().end(), [&](const DataFile& f) { return f.Name == name; });
}

// The mark has to be taken just before the load, so that notices from earlier files are not mixed
// in.
std::vector<std::string> Told(std::size_t& mark) { return FileNotices::Since(mark); }

// Compares whole notices, not parts of them, and lets others stand beside the expected one, since
// a file can hold more than one odd value.
bool Contains(const std::vector<std::string>& told, const std::string& text) {
    return std::find(told.begin(), told.end(), text) != told.end();
}

// Both contents are valid JSON, so it is the shape that gives them away and not a parsing error.
// In files keyed by symbol, such as drawings.json, "unexpected" could even pass for a symbol with
// a list.
TEST(DataFolderFilesTest, AFileOfAnotherShapeIsKeptAsideWhole_AndTold) {
    for (const DataFile& file : DataFiles()) {
        for (const std::string content : {R"({"unexpected":[1,2,3]})", R"({"otro": "x"})"}) {
            SCOPED_TRACE(std::string(file.Name) + " " + content);
            // A new folder for each round, so that a copy set aside by an earlier load is not
            // counted.
            vc::test::TempFolder folder;
            const fs::path path = folder / file.Name;
            WriteAll(path, content);
            std::size_t mark = FileNotices::Mark();
            file.Load(path);
            // The end of the name is chosen when the file is set aside, so the copy is looked up
            // by its prefix and its full name is then expected in the notice.
            const auto aside = vc::test::FilesIn(folder.Path(), std::string(file.Name) + ".corrupt-");
            // aside[0] is used below and needs an entry. ASSERT would leave the whole test,
            // whereas this reports the failure and goes on with the other files.
            if (aside.size() != 1u) {
                ADD_FAILURE() << "not kept aside";
                continue;
            }
            // The copy must hold the same text, so nothing the user wrote is lost.
            EXPECT_EQ(ReadSaved(folder / aside[0]), content);
            const auto told = Told(mark);
            EXPECT_TRUE(Contains(told, "«" + std::string(file.Name) + "» no se podía leer y se ha guardado aparte como «" +
                                           aside[0] + "»."))
                << (told.empty() ? "nothing told" : told.front());
        }
    }
}

TEST(DataFolderFilesTest, AnOddValueIsToldWithTheFileAndTheValueUsedAndTheFileStaysAsItIs) {
    // A line that can be drawn, placed beside a refused one, so that the notice has to come from
    // the bad entry alone.
    const std::string line = R"({"kind": "HORIZONTAL_LINE", "points": [[1700000000, 5000]]})";
    // Likewise a calendar entry that can be read, so the file is recognised and only the other two
    // are counted.
    const std::string macroRow = R"({"title": "CPI m/m", "country": "USD", "date": "2026-12-10T08:30:00-05:00"})";
    struct Case {
        const char* Name;
        std::string Content;
        std::string Told;  // after "«<name>»: "
    };
    // A whole number out of range goes to the nearest limit: a Period of -5 becomes 1 and a
    // repaint interval of -5 becomes 16. One that is not a whole number gets a fixed value
    // instead: a Period of 1e308 becomes 20. A hotkey of the wrong type goes back to "Q", but a
    // text that is no valid shortcut leaves the action without one. Entries that cannot be used at
    // all, such as a drawing with a time of -1, stay in the file unused. Values are told as the
    // program prints them, so 1e308 appears as 1E+308.
    const std::vector<Case> cases = {
        {"preferences.json", R"({"alarm_distance_ticks": 1e308, "cross_trading": false})",
         "«alarm_distance_ticks» vale 1E+308, que no es un número entero; se usa 2."},
        {"preferences.json", R"({"repaint_interval_ms": -5})", "«repaint_interval_ms» vale -5, fuera de 16 a 2000; se usa 16."},
        {"preferences.json", R"({"sounds": {"order_placed": 3}})",
         "«sounds › order_placed» vale 3, que no es un texto; se usa \"builtin:Pulso\"."},
        {"hotkeys.json", R"({"bindings": {"close_all": 5, "buy_at_bid": "Ctrl+"}})",
         "«bindings › close_all» vale 5, que no es un texto; se usa \"Q\"."},
        {"hotkeys.json", R"({"bindings": {"buy_at_bid": "Ctrl+"}})",
         "«bindings › buy_at_bid» vale \"Ctrl+\", que no es un atajo válido; queda sin atajo."},
        {"indicators.json", R"({"sma": {"visible": true, "settings": {"Period": -5, "LineWidth": 3}}})",
         "el indicador «sma»: «Period» vale -5, fuera de 1 a 1000; se usa 1."},
        {"indicators.json", R"({"sma": {"visible": true, "settings": {"Period": 1e308}}})",
         "el indicador «sma»: «Period» vale 1E+308, que no es un número entero; se usa 20."},
        {"indicators.json", R"({"vwap": {"visible": true}, "retired_indicator": {"visible": true}})",
         "«retired_indicator» no es un indicador conocido; se conserva en el fichero sin usarlo."},
        {"drawings.json", R"({"ES": [)" + line + R"(, {"kind": "HORIZONTAL_LINE", "points": [[1700000000, 1e308]]}]})",
         "un dibujo de «ES» tiene el punto [1700000000,1E+308], fuera de las fechas y precios de un gráfico; se "
         "conserva en el fichero sin usarlo."},
        {"drawings.json", R"({"ES": [{"kind": "HORIZONTAL_LINE", "points": [[-1, 5000]]}]})",
         "un dibujo de «ES» tiene el punto [-1,5000], fuera de las fechas y precios de un gráfico; se conserva en el "
         "fichero sin usarlo."},
        {"drawings.json", R"({"ES": [{"kind": "HORIZONTAL_LINE", "points": [[1700000000, 5000]], "style": {"width": -3}}]})",
         "un dibujo de «ES»: «style › width» vale -3, fuera de 1 a 8; se usa 1."},
        {"profile_ranges.json", R"({"ES": [[1700003600, 1700000000], [1700000000, 1700003600, true]]})",
         "un rango de «ES» vale [1700003600,1700000000], que no es [inicio, fin] con el inicio antes del fin; se "
         "conserva en el fichero sin usarlo."},
        {"hedge.json", R"({"Contracts": -5, "SwingLength": 80})", "«Contracts» vale -5; se usa 1."},
        {"hedge.json", R"({"Contracts": 2, "EntryTimeframe": "H2"})", "«EntryTimeframe» vale \"H2\"; se usa \"H4\"."},
        {"favorites.json", R"({"watchlist": "ES", "favorites": ["NQ", 5]})",
         "«watchlist» vale \"ES\", que no es una lista; se usa la lista por defecto."},
        {"favorites.json", R"({"favorites": ["NQ", 5]})", "«favorites» incluye 5, que no es un símbolo; se omite."},
        {"macro_calendar.json", "[" + macroRow + R"(, {"title": "PPI", "country": "USD", "date": "ayer"}, 7])",
         "2 entradas del calendario no se pudieron leer (no son un objeto, no dicen su país o no tienen una fecha "
         "válida) y se omiten."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " " + c.Content);
        vc::test::TempFolder folder;
        const fs::path path = folder / c.Name;
        WriteAll(path, c.Content);
        std::size_t mark = FileNotices::Mark();
        // Looks the loader up by name, as several cases share one file.
        File(c.Name).Load(path);
        const auto told = Told(mark);
        EXPECT_TRUE(Contains(told, "«" + std::string(c.Name) + "»: " + c.Told))
            << (told.empty() ? "nothing told" : told.front());
        // Loading must not write the corrected value back: the text on disk stays exactly as it
        // was, odd value included.
        EXPECT_EQ(ReadSaved(path), c.Content);
        // One odd value is no reason to set the whole file aside, in contrast to the test above.
        EXPECT_TRUE(vc::test::FilesIn(folder.Path(), std::string(c.Name) + ".corrupt-").empty());
    }
}

// Guards against a flood of notices from one file: ten are told one by one and the rest are summed
// up in a last line.
TEST(DataFolderFilesTest, AFileOfManyOddEntriesIsToldInTenLinesAndACount) {
    vc::test::TempFolder folder;
    // This name is not in DataFiles(), so the store is called directly, and the notice has to
    // carry the name of the file actually loaded.
    const fs::path path = folder / "drawings_pane_top.json";
    std::string drawings;
    // Counting from i + 1 gives the times -1 to -30, all of them before the dates a chart accepts;
    // the comma goes before each drawing but the first.
    for (int i = 0; i < 30; ++i)
        drawings += (i ? "," : "") + std::string(R"({"kind": "HORIZONTAL_LINE", "points": [[-)") + std::to_string(i + 1) +
                    ", 5000]]}";
    WriteAll(path, R"({"ES": [)" + drawings + "]}");
    std::size_t mark = FileNotices::Mark();
    EXPECT_TRUE(drawings::DrawingStore::LoadWithWarning(path).Drawings.empty());
    const auto told = Told(mark);
    // 30 refused drawings make 10 lines and one count of the other 20, so 11 in all. ASSERT keeps
    // back() from being called on an empty list.
    ASSERT_EQ(told.size(), 11u);
    EXPECT_EQ(told.back(), "«drawings_pane_top.json»: y otros 20 valores que no se usan como están escritos.");
}

// What a load could not use must survive the next save, or opening and saving would silently
// delete it. Each part loads a file with such an entry, saves, and looks at the text on disk.
TEST(DataFolderFilesTest, OddEntriesAreKeptInTheFileByTheNextSave) {
    vc::test::TempFolder folder;
    // An indicator this program does not know survives a save of the pane's set.
    const fs::path indicatorsFile = folder / "indicators.json";
    WriteAll(indicatorsFile, R"({"vwap": {"visible": true, "settings": {}}, "retired": {"visible": false, "settings": {"X": 1}}})");
    indicators::ActiveIndicatorsStore& store = indicators::ActiveIndicatorsStore::For(indicatorsFile);
    // Add gives back the set with "sma" in it, and that result is what gets saved; "retired" is
    // not mentioned here.
    store.Save(store.Load().Add("sma"));
    const std::string saved = ReadSaved(indicatorsFile);
    // The entry must come back whole, with its hidden state and its own settings, though the
    // program knows nothing of what X means.
    EXPECT_NE(saved.find("\"retired\": {\n    \"visible\": false,\n    \"settings\": {\n      \"X\": 1"), std::string::npos)
        << saved;
    const indicators::ActiveIndicators back = store.Load();
    // Kept in the file does not mean loaded: the set holds vwap and sma, without "retired". The
    // size is asserted because the second item is read next.
    ASSERT_EQ(back.Items().size(), 2u);
    EXPECT_EQ(back.Items()[1].Key, "sma");

    // A refused drawing and a refused range stay in their files when the symbol's list is saved.
    const fs::path drawingsFile = folder / "drawings.json";
    // Two kinds of refusal in one file: a drawing of an unknown kind, and a symbol whose value is
    // not a list.
    WriteAll(drawingsFile, R"({"ES": [{"kind": "CIRCLE", "points": [[1, 2]]}], "NQ": 5})");
    const drawings::DrawingStore::Loaded loaded = drawings::DrawingStore::LoadWithWarning(drawingsFile);
    EXPECT_TRUE(loaded.Drawings.empty());
    // Unread carries the refused entries from the load to the save. With no usable drawings at
    // all, everything expected in the file below comes from it.
    drawings::DrawingStore::Save(drawingsFile, loaded.Drawings, loaded.Unread);
    EXPECT_EQ(ReadSaved(drawingsFile),
              "{\n  \"ES\": [\n    {\n      \"kind\": \"CIRCLE\",\n      \"points\": [\n        [\n          1,\n"
              "          2\n        ]\n      ]\n    }\n  ],\n  \"NQ\": 5\n}");

    const fs::path rangesFile = folder / "profile_ranges.json";
    // The range [5, 1] ends before it starts and is refused. [1, 2] is accepted without its third
    // value, which counts as false and is written out by the save.
    WriteAll(rangesFile, R"({"ES": [[5, 1], [1, 2]]})");
    indicators::RangeProfile::LoadedRanges ranges = indicators::RangeProfile::LoadWithUnread(rangesFile);
    // A new range is added to the same symbol, so the save has to join usable and refused entries
    // in one list.
    ranges.Ranges["ES"].push_back({3, 4, false});
    indicators::RangeProfile::Save(rangesFile, ranges.Ranges, ranges.Unread);
    // The usable ranges come first, in their order, and the refused one follows: [5, 1] was first
    // in the file and is now last.
    EXPECT_EQ(ReadSaved(rangesFile), "{\n  \"ES\": [\n    [\n      1,\n      2,\n      false\n    ],\n    [\n      3,\n"
                                   "      4,\n      false\n    ],\n    [\n      5,\n      1\n    ]\n  ]\n}");
}

}  // namespace
