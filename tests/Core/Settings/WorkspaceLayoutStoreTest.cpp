/*
 * Checks that a workspace of windows comes back equal from its JSON file, and what loading makes
 * of files with unknown, mistyped or out-of-range values or with no usable content. The fixture
 * ties one store to one path in a temporary folder; its helpers write hand-made text there and
 * load it through the store. What was replaced is told in the store's notes, in its warning or in
 * the file notices, and the tests compare those texts too. A failed write is learned by waiting on
 * the store, not from the save call, so files are checked once the saves have ended.
 */
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/Errors.h"
#include "Core/Common/FileNotices.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Settings/WorkspaceLayoutStore.h"
#include "Support/FileText.h"
#include "Support/Saved.h"
#include "Support/FilesIn.h"
#include "Support/Golden.h"
#include "Support/TempFolder.h"

using namespace vc::core::settings;
using vc::core::common::AtomicFile;
using vc::core::common::JsonDocument;
using vc::test::ReadSaved;
using vc::test::TempFolder;
using vc::test::WriteAll;
namespace fs = std::filesystem;

namespace {

// The values differ from the defaults the tests below expect, so a member lost in writing or
// reading makes the comparison fail instead of passing by luck. The golden file holds these values
// and has to change along with them.
WindowLayout FullWindow() {
    WindowLayout w;
    w.Symbol = "MES";
    w.TimeframeCode = "H1";
    w.X = -20;
    w.Y = 40;
    w.Width = 1280.5;
    w.Height = 720;
    w.IsMaximized = true;
    w.LeftPanelVisible = false;
    // The empty second entry holds its place in the list, just as an unknown code does on reading.
    w.SideTimeframes = {"M1", ""};
    w.SideHistoryDays = {5, 10};
    w.HistoryDays = 30;
    w.ChartZooms = {{1.5, 0.75, true}, {0.26, 2, false}};
    w.DrawingToolbarsCollapsed = {false, true, false};
    w.ChartsSplit = 0.62;
    w.SideSplit = 0.5;
    w.LeftPanelWidth = 320;
    w.FootprintMode = false;
    w.Style = ChartStyle::HeikinAshi;
    w.StrategiesKey = "window_MES_2";
    w.TradingPanelVisible = true;
    w.LegendsUnfolded = {true, false, true};
    // A letter outside ASCII, so the round trip covers the text encoding too.
    w.LeftPanelTab = "Órdenes";
    return w;
}

class WorkspaceLayoutStoreTest : public ::testing::Test {
protected:
    TempFolder dir_;
    // Members are initialised in the order they are declared: the path needs the folder and the
    // store needs the path, so these three lines cannot be swapped.
    fs::path path_ = dir_ / "workspace.net.json";
    WorkspaceLayoutStore store_{path_};

    // Writes past the store, so the file can hold text that a save would not produce.
    WorkspaceLayout LoadText(const std::string& text) {
        WriteAll(path_, text);
        return store_.Load();
    }
    // The single window of a file whose window object is `members` plus a known symbol.
    WindowLayout LoadWindow(const std::string& members) {
        // The known symbol keeps the window from being dropped and adds no note of its own, so
        // what a test sees comes from the members it passed.
        const WorkspaceLayout w = LoadText(R"({"windows": [{"symbol": "ES")" + (members.empty() ? "" : ", " + members) + "}]}");
        EXPECT_EQ(w.Windows.size(), 1u) << members;
        // The failed size check above does not stop the test, so an empty list must not be indexed
        // here.
        return w.Windows.empty() ? WindowLayout{} : w.Windows[0];
    }
};

TEST_F(WorkspaceLayoutStoreTest, AnEmptyWorkspaceOpensTheDefaultWindow) {
    // The empty text stands for no file at all and has to come first, because the later rounds
    // leave one behind. In the last text one entry has a number as its symbol and the other is no
    // object; both are dropped.
    for (const char* text : {"", R"({})", R"({"windows": []})", R"({"windows": [{"symbol": 7}, 5]})"}) {
        WorkspaceLayout w = text[0] ? LoadText(text) : store_.Load();
        EXPECT_TRUE(w.Windows.empty()) << text;
        // The loaded list stays empty; the default window appears only when asking what to open.
        const auto open = w.WindowsToOpen();
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].Symbol, "ES");
        EXPECT_EQ(open[0].TimeframeCode, "M5");
        EXPECT_EQ(open[0].Width, 1100);
        EXPECT_EQ(open[0].Height, 700);
        EXPECT_EQ(open[0].X, 0);
        EXPECT_FALSE(open[0].IsMaximized);
        EXPECT_TRUE(open[0].LeftPanelVisible);
        EXPECT_TRUE(open[0].FootprintMode);
        EXPECT_EQ(open[0].Style, ChartStyle::Candles);
    }
}

TEST_F(WorkspaceLayoutStoreTest, ASavedWorkspaceIsTheGoldenFileAndReadsBackEqual) {
    WorkspaceLayout w;
    w.Windows = {FullWindow(), WindowLayout::DefaultWindow()};
    store_.Save(w);
    // Compared as text, so a change of member order, number format or indentation shows up even
    // where it would still read back equal.
    EXPECT_EQ(ReadSaved(path_), vc::test::Golden(__FILE__, "workspace.net.json"));
    EXPECT_EQ(store_.Load(), w);
    // Unlike an import of settings, a save of the workspace leaves no `.bak-original` beside the
    // file.
    EXPECT_FALSE(fs::exists(AtomicFile::OriginalCopyPathFor(path_)));
    store_.Save(w);  // a rewrite keeps no original copy either
    EXPECT_FALSE(fs::exists(AtomicFile::OriginalCopyPathFor(path_)));
}

TEST_F(WorkspaceLayoutStoreTest, UnknownSymbolsOpenTheirWindowOnTheDefaultChart) {
    // An unknown symbol also loses its timeframe, H1 giving way to M5, but the window keeps its
    // position. A symbol that is not text drops the window. Case matters, so `es` is unknown.
    const auto w = LoadText(
        R"({"windows": [{"symbol": "XYZ", "timeframe": "H1", "x": 40}, {"symbol": "NQ"}, {"symbol": 5}, {"symbol": "es"}]})");
    ASSERT_EQ(w.Windows.size(), 3u);
    EXPECT_EQ(w.Windows[0].Symbol, "ES");
    EXPECT_EQ(w.Windows[0].TimeframeCode, "M5");
    EXPECT_EQ(w.Windows[0].X, 40);
    EXPECT_EQ(w.Windows[1].Symbol, "NQ");
    EXPECT_EQ(w.Windows[2].Symbol, "ES");
    // The notes count windows as the file does: the dropped third one still counts, so `es` is
    // window 4 although it is loaded at index 2.
    EXPECT_EQ(store_.Notes(), (std::vector<std::string>{
                                  R"(ventana 1: instrumento desconocido "XYZ"; se abre en ES M5)",
                                  R"(ventana 4: instrumento desconocido "es"; se abre en ES M5)"}));
    LoadWindow(R"("timeframe": "M7")");
    // Just this one note: each load starts the list anew.
    EXPECT_EQ(store_.Notes(), std::vector<std::string>{R"(ventana 1: temporalidad desconocida "M7"; se abre en M5)"});
    LoadWindow(R"("timeframe": "H4")");
    EXPECT_TRUE(store_.Notes().empty());
}

// Each call rewrites the file with a single window, so no line depends on the one before it.
TEST_F(WorkspaceLayoutStoreTest, MembersOutOfRangeOrOfTheWrongTypeTakeTheirDefaults) {
    EXPECT_EQ(LoadWindow(R"("timeframe": "M7")").TimeframeCode, "M5");
    EXPECT_EQ(LoadWindow(R"("timeframe": "h1")").TimeframeCode, "M5");
    EXPECT_EQ(LoadWindow(R"("width": 250)").Width, 1100);
    EXPECT_EQ(LoadWindow(R"("height": 25000)").Height, 700);
    // The limits of a size belong to the range: 300 and 20000 are kept, while 250 and 25000 above
    // fall back to the default.
    EXPECT_EQ(LoadWindow(R"("width": 300)").Width, 300);
    EXPECT_EQ(LoadWindow(R"("width": 20000)").Width, 20000);
    EXPECT_EQ(LoadWindow(R"("x": -150000)").X, 0);
    // The fraction is cut towards zero; rounding down would give -21.
    EXPECT_EQ(LoadWindow(R"("x": -20.7)").X, -20);
    EXPECT_EQ(LoadWindow(R"("y": "5")").Y, 0);
    EXPECT_EQ(LoadWindow(R"("historyDays": 99999.9)").HistoryDays, 99999);
    // Here the limits are outside the range: exactly 0.05 or 0.95 is refused, and 0 stands for a
    // split that was not recorded.
    EXPECT_EQ(LoadWindow(R"("chartsSplit": 0.05)").ChartsSplit, 0);
    EXPECT_EQ(LoadWindow(R"("chartsSplit": 0.95)").ChartsSplit, 0);
    EXPECT_EQ(LoadWindow(R"("sideSplit": 0.5)").SideSplit, 0.5);
    EXPECT_EQ(LoadWindow(R"("leftPanelWidth": 200)").LeftPanelWidth, 0);
    EXPECT_FALSE(LoadWindow(R"("isMaximized": 1)").IsMaximized);
    // Text is not taken for a boolean. The default for this member is true, so the word `false` in
    // quotes still leaves the panel visible.
    EXPECT_TRUE(LoadWindow(R"("leftPanelVisible": "false")").LeftPanelVisible);
    EXPECT_TRUE(LoadWindow(R"("footprint": "false")").FootprintMode);
    EXPECT_FALSE(LoadWindow(R"("footprint": false)").FootprintMode);
    EXPECT_EQ(LoadWindow(R"("style": "Line")").Style, ChartStyle::Line);
    EXPECT_EQ(LoadWindow(R"("style": "line")").Style, ChartStyle::Candles);
    // A style may be given as a number within text, where `2` is Heikin-Ashi. The bare number 2 is
    // refused, and names must match in case.
    EXPECT_EQ(LoadWindow(R"("style": "2")").Style, ChartStyle::HeikinAshi);
    EXPECT_EQ(LoadWindow(R"("style": 2)").Style, ChartStyle::Candles);
    EXPECT_EQ(LoadWindow("").Style, ChartStyle::Candles);
    // A file written before the trading panel, the legends and the left tab were kept: closed,
    // folded, the first tab.
    const WindowLayout older = LoadWindow("");
    EXPECT_FALSE(older.TradingPanelVisible);
    EXPECT_TRUE(older.LegendsUnfolded.empty());
    EXPECT_EQ(older.LeftPanelTab, "");
    EXPECT_FALSE(LoadWindow(R"("tradingPanelVisible": "true")").TradingPanelVisible);
    EXPECT_TRUE(LoadWindow(R"("tradingPanelVisible": true)").TradingPanelVisible);
    EXPECT_EQ(LoadWindow(R"("leftPanelTab": 3)").LeftPanelTab, "");
    // A wrong entry becomes false in its place, so those after it do not shift. The list ends at
    // three, which drops the fourth.
    EXPECT_EQ(LoadWindow(R"("legendsUnfolded": [true, 1, true, true])").LegendsUnfolded,
              (std::vector<bool>{true, false, true}));
}

TEST_F(WorkspaceLayoutStoreTest, ListsKeepTheirFirstValidEntries) {
    const auto zoom = [](double z) { return ChartZoomState{z, 1, true}; };
    // At most three zooms are kept.
    EXPECT_EQ(LoadWindow(R"("chartZooms": [{"zoom":1,"verticalScale":1},{"zoom":2,"verticalScale":1},
                                           {"zoom":3,"verticalScale":1},{"zoom":4,"verticalScale":1}])").ChartZooms,
              (std::vector<ChartZoomState>{zoom(1), zoom(2), zoom(3)}));
    // A zoom of 0 ends the list. The valid entry after it is dropped too, as keeping it would hand
    // the third chart's zoom to the second.
    EXPECT_EQ(LoadWindow(R"("chartZooms": [{"zoom":1,"verticalScale":1},{"zoom":0,"verticalScale":1},
                                           {"zoom":3,"verticalScale":1}])").ChartZooms,
              (std::vector<ChartZoomState>{zoom(1)}));
    // An entry that is no object is skipped without ending the list, unlike an object with a bad
    // number.
    EXPECT_EQ(LoadWindow(R"("chartZooms": [5, {"zoom":1,"verticalScale":1,"autoFit":false}])").ChartZooms,
              (std::vector<ChartZoomState>{{1, 1, false}}));
    EXPECT_TRUE(LoadWindow(R"("chartZooms": [{"zoom":"1","verticalScale":1}])").ChartZooms.empty());
    EXPECT_EQ(LoadWindow(R"("drawingToolbarsCollapsed": [true, 1, "true", true])").DrawingToolbarsCollapsed,
              (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(LoadWindow(R"("drawingToolbarsCollapsed": [])").DrawingToolbarsCollapsed.empty());
    // A list with nothing but zeros says nothing and reads as empty.
    EXPECT_TRUE(LoadWindow(R"("sideHistoryDays": [0, 0])").SideHistoryDays.empty());
    EXPECT_EQ(LoadWindow(R"("sideHistoryDays": [5])").SideHistoryDays, (std::vector<std::int32_t>{5}));
    // Two side charts at most, so the third entry is dropped.
    EXPECT_EQ(LoadWindow(R"("sideHistoryDays": [5, 10, 20])").SideHistoryDays, (std::vector<std::int32_t>{5, 10}));
    // 2.5 is no whole number of days. It becomes 0 and holds its place, so 7 stays with the second
    // chart.
    EXPECT_EQ(LoadWindow(R"("sideHistoryDays": [2.5, 7])").SideHistoryDays, (std::vector<std::int32_t>{0, 7}));
    EXPECT_EQ(LoadWindow(R"("sideTimeframes": ["H1", "X9"])").SideTimeframes, (std::vector<std::string>{"H1", ""}));
    EXPECT_TRUE(LoadWindow(R"("sideTimeframes": ["", "X9"])").SideTimeframes.empty());
}

TEST_F(WorkspaceLayoutStoreTest, AZoomBeyondWhatAChartAllowsIsBroughtWithinItOnReadAndOnWriteAndTold) {
    // Marks the present end of the notices, so that only those told from here on are compared.
    std::size_t mark = vc::core::common::FileNotices::Mark();
    const WindowLayout w = LoadWindow(R"("chartZooms": [{"zoom": 1.5, "verticalScale": 1e308, "autoFit": false},
                                                        {"zoom": 50, "verticalScale": 0.5}])");
    // Numbers too large are brought to the limit, 1e308 to 100 and 50 to 3, rather than refused as
    // 0 or a negative one is. The missing autoFit reads as true.
    EXPECT_EQ(w.ChartZooms, (std::vector<ChartZoomState>{{1.5, 100, false}, {3, 0.5, true}}));
    const auto told = vc::core::common::FileNotices::Since(mark);
    EXPECT_EQ(told, (std::vector<std::string>{
                        "«workspace.net.json»: ventana 1, gráfico 1: «verticalScale» vale 1E+308, fuera de 0.001 a 100; "
                        "se usa 100.",
                        "«workspace.net.json»: ventana 1, gráfico 2: «zoom» vale 50, fuera de 0.01 a 3; se usa 3."}));

    // Whatever a window holds, nothing beyond the limits is written back.
    WindowLayout wild = FullWindow();
    // Set directly on the window, without passing through the reader, so only the save can limit
    // these values.
    wild.ChartZooms = {{1e308, 1e308, false}, {1e-300, 1e-300, false}};
    store_.Save(WorkspaceLayout{{wild}});
    const std::string text = ReadSaved(path_);
    EXPECT_EQ(text.find("E+308"), std::string::npos) << text;
    // The lower limits work the same way: 1e-300 becomes 0.01 for the zoom and 0.001 for the
    // vertical scale.
    EXPECT_EQ(store_.Load().Windows.at(0).ChartZooms,
              (std::vector<ChartZoomState>{{3, 100, false}, {0.01, 0.001, false}}));
}

TEST_F(WorkspaceLayoutStoreTest, NumbersAWindowCannotUseAreReplacedAndTold) {
    // A window read with no extra members. Each case changes a copy of it, so a value that should
    // have been ignored shows up as a difference.
    const WindowLayout plain = LoadWindow("");
    struct Case {
        std::string Members;
        std::function<void(WindowLayout&)> Used;  // on a window of no members
        std::vector<std::string> Told;            // after "«workspace.net.json»: ventana 1"
    };
    const auto zoom = [](double z) { return ChartZoomState{z, 1, true}; };
    // An empty Used means the window reads as if the members were absent; an empty Told means
    // nothing may be reported. A bad zoom mentions the following charts only when more entries
    // come after it: with three entries and the second at -2 it does, with the bad one last it
    // does not. Days out of range are reported yet kept, so -5 stays -5, while 2.5 becomes 0.
    const std::vector<Case> cases = {
        // Screens left of and above the primary one, and a window parked far off (brought back on
        // opening), are positions.
        {R"("x": -1920, "y": -1080)", [](WindowLayout& w) { w.X = -1920, w.Y = -1080; }, {}},
        {R"("x": -32000)", [](WindowLayout& w) { w.X = -32000; }, {}},
        {R"("x": -150000, "y": "5")", [](WindowLayout&) {},
         {": «x» vale -150000, fuera de -99999 a 99999; se usa 0.", ": «y» vale \"5\", que no es un número; se usa 0."}},
        {R"("width": -1100, "height": 25000)", [](WindowLayout&) {},
         {": «width» vale -1100, fuera de 300 a 20000; se usa 1100.",
          ": «height» vale 25000, fuera de 300 a 20000; se usa 700."}},
        {R"("chartZooms": [{"zoom": 1, "verticalScale": 1}, {"zoom": -2, "verticalScale": 1}, {"zoom": 1, "verticalScale": 1}])",
         [&](WindowLayout& w) { w.ChartZooms = {zoom(1)}; },
         {", gráfico 2: «zoom» vale -2, fuera de 0.01 a 3; se usa el zoom por defecto en este gráfico y en los "
          "siguientes."}},
        {R"("chartZooms": [{"zoom": 1, "verticalScale": -0.5}])", [](WindowLayout&) {},
         {", gráfico 1: «verticalScale» vale -0.5, fuera de 0.001 a 100; se usa el zoom por defecto."}},
        {R"("chartZooms": [{"zoom": 2, "verticalScale": 1}, {"verticalScale": 1}])",
         [&](WindowLayout& w) { w.ChartZooms = {zoom(2)}; },
         {", gráfico 2: falta «zoom»; se usa el zoom por defecto."}},
        {R"("chartsSplit": -0.5, "sideSplit": 1.5)", [](WindowLayout&) {},
         {": «chartsSplit» vale -0.5, que no queda entre 0.05 y 0.95; se usa el reparto por defecto.",
          ": «sideSplit» vale 1.5, que no queda entre 0.05 y 0.95; se usa el reparto por defecto."}},
        {R"("leftPanelWidth": -320)", [](WindowLayout&) {},
         {": «leftPanelWidth» vale -320, fuera de 300 a 20000; se usa el ancho por defecto."}},
        // The days outside 1 … 3650 are read as written; the window takes the timeframe's default.
        {R"("historyDays": -5, "sideHistoryDays": [-7, 2.5])",
         [](WindowLayout& w) { w.HistoryDays = -5, w.SideHistoryDays = {-7, 0}; },
         {": «historyDays» vale -5, fuera de 1 a 3650; se usa el valor por defecto de la temporalidad.",
          ", panel lateral 1: «sideHistoryDays» vale -7, fuera de 1 a 3650; se usa el valor por defecto de la "
          "temporalidad.",
          ", panel lateral 2: «sideHistoryDays» vale 2.5, que no es un número entero; se usa el valor por defecto de "
          "la temporalidad."}},
        // What the program writes for "not recorded" is no odd value.
        {R"("chartsSplit": 0, "sideSplit": 0, "leftPanelWidth": 0, "historyDays": 0, "sideHistoryDays": [0, 30])",
         [](WindowLayout& w) { w.SideHistoryDays = {0, 30}; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Members);
        // A new mark for each case, so the notices of the previous one are not counted again.
        std::size_t mark = vc::core::common::FileNotices::Mark();
        WindowLayout expected = plain;
        c.Used(expected);
        EXPECT_EQ(LoadWindow(c.Members), expected);
        std::vector<std::string> told;
        for (const std::string& line : c.Told) told.push_back("«workspace.net.json»: ventana 1" + line);
        // The whole list is compared, so a missing, extra or reordered notice fails the case.
        EXPECT_EQ(vc::core::common::FileNotices::Since(mark), told);
    }
}

TEST_F(WorkspaceLayoutStoreTest, ACrashBeforeTheRenameLeavesTheOldFileWhole) {
    WorkspaceLayout w;
    w.Windows = {FullWindow()};
    store_.Save(w);
    const std::string before = ReadSaved(path_);
    // Cut-off JSON in the temporary file must not matter: loading reads only the real path, which
    // changes when the finished file is renamed over it.
    AtomicFile::WriteTemporary(path_, "{\"windows\": [");  // the writer stops after the temporary file
    EXPECT_EQ(store_.Load(), w);
    fs::remove(path_.string() + ".tmp");
    // A folder under the temporary file's name cannot be opened for writing, which forces the next
    // save to fail. The file left there has to go first, or the folder could not be created.
    fs::create_directory(path_.string() + ".tmp");
    store_.Save(WorkspaceLayout::Empty());
    EXPECT_EQ(ReadSaved(path_), before);
    // The save call returned normally; its failure comes out here as a text.
    const std::optional<std::string> failure = store_.WaitFor(std::chrono::seconds(0));
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->empty());
}

TEST_F(WorkspaceLayoutStoreTest, AnUnreadableFileIsKeptAsideAndNeverOverwritten) {
    // The first four are cut-off JSON, an array as the root, `windows` given as an object, and two
    // of the three bytes of a UTF-8 byte order mark.
    for (const char* bad : {"{\"windows\": [", "[]", "{\"windows\": {\"symbol\": \"ES\"}}", "\xEF\xBB",
                            // valid JSON of another shape
                            "{\"ventanas\": [{\"symbol\": \"ES\"}]}", "{\"windows\": [1, 2, 3]}",
                            "{\"windows\": [{\"simbolo\": \"ES\"}]}"}) {
        TempFolder dir;
        // A fresh folder and store for each text, so the warning and the single file set aside
        // belong to this round.
        WorkspaceLayoutStore store(dir / "workspace.net.json");
        WriteAll(dir / "workspace.net.json", bad);
        EXPECT_TRUE(store.Load().Windows.empty()) << bad;
        EXPECT_NE(store.Warning().find("espacio de trabajo"), std::string::npos);
        const auto aside = vc::test::FilesIn(dir.Path(), "workspace.net.json.corrupt-");
        // Must hold before aside[0] is used below, hence an assertion that ends the test.
        ASSERT_EQ(aside.size(), 1u);
        store.Save(WorkspaceLayout::Empty());
        // The save goes to the normal path, and the copy set aside still has the original bytes.
        EXPECT_EQ(ReadSaved(dir / aside[0]), bad);
    }
}

TEST_F(WorkspaceLayoutStoreTest, AFileThatTurnsUnreadableBeforeASaveIsKeptAsideByTheSave) {
    // Written without a load afterwards, so the store has not seen the damage. The save itself has
    // to look at the old file before it replaces it.
    WriteAll(path_, "{\"windows\": [{\"symbol\": \"ES\"");
    WorkspaceLayout w;
    w.Windows = {WindowLayout::DefaultWindow()};
    store_.Save(w);
    // Waits for the writes to end; listing the folder sooner could miss the file set aside.
    vc::test::AllSaved();
    EXPECT_EQ(vc::test::FilesIn(dir_.Path(), "workspace.net.json.corrupt-").size(), 1u);
    EXPECT_EQ(store_.Load(), w);
}

}  // namespace
