/*
 * Checks how key combinations are normalised, the table of hotkey actions, and the store that
 * binds one to the other in a JSON file. The store tests share a fixture with its own folder, a
 * store on a file in it, and a counter of Changed events. A typical test changes or loads
 * bindings, then compares three things: the sequences in memory, the events raised and the text on
 * disk. Direct looks at the file need pending writes finished first, so tests call AllSaved or
 * read through ReadSaved.
 */
#include <gtest/gtest.h>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/Errors.h"
#include "Core/Common/FileNotices.h"
#include "Core/Drawings/DrawingKind.h"
#include "Core/Settings/HotkeyActions.h"
#include "Core/Settings/HotkeyStore.h"
#include "Core/Settings/KeySequence.h"
#include "Support/FileText.h"
#include "Support/Saved.h"
#include "Support/FilesIn.h"
#include "Support/Golden.h"
#include "Support/TempFolder.h"

using namespace vc::core::settings;
using vc::core::common::AtomicFile;
using vc::test::ReadSaved;
using vc::test::TempFolder;
using vc::test::WriteAll;
namespace fs = std::filesystem;

namespace {

// Modifiers come out in the fixed order Ctrl, Alt, Shift, Meta whatever order they were typed in,
// and a repeated one counts once: "ctrl+shift+ctrl+a" gives "Ctrl+Shift+A". Aliases meet in one
// name, so "win" and "cmd" both become Meta. Upper-casing covers more than ASCII, as the two-byte
// ñ shows. A combination needs exactly one key that is not a modifier, and no empty part around a
// plus.
TEST(KeySequenceTest, NormalizesEveryWayOfWritingACombination) {
    const struct {
        const char* text;
        const char* canonical;
    } cases[] = {
        {"shift + w", "Shift+W"}, {"W+shift", "Shift+W"},     {"cmd+space", "Meta+Space"}, {"Control+Delete", "Ctrl+Del"},
        {"f5", "F5"},             {"PAGEUP", "Pageup"},       {"ctrl+shift+ctrl+a", "Ctrl+Shift+A"},
        {"meta+alt+shift+ctrl+x", "Ctrl+Alt+Shift+Meta+X"},  {"escape", "Esc"},          {"Return", "Enter"},
        {"win+spacebar", "Meta+Space"}, {"\xC3\xB1", "\xC3\x91"},  // ñ -> Ñ
        {"Ctrl+Alt", ""},         {"A+B", ""},                {"Ctrl+", ""},               {"+A", ""},
        {"A++B", ""},             {"   ", ""},                {"", ""},                    {"Ctrl", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(KeySequence::Normalize(c.text), c.canonical) << c.text;
}

// Positions matter here as well as ids: the checks index the table directly, so inserting or
// moving an action breaks them. The size is asserted fatally because the later lines read up to
// index 21.
TEST(HotkeyActionsTest, TheTableHasTwentyTwoActionsWithGeneratedDrawingTools) {
    const auto& all = HotkeyActions::All();
    ASSERT_EQ(all.size(), 22u);
    EXPECT_EQ(all[0].Id, "buy_at_bid");
    EXPECT_EQ(all[10].Id, "tool_cursor");
    const char* tools[] = {"tool_horizontal_line", "tool_horizontal_ray", "tool_trend_line", "tool_fib_retracement",
                           "tool_fib_extension",   "tool_rectangle",      "tool_long",       "tool_short"};
    // The eight drawing tools fill indexes 11 to 18, right after the cursor at 10. That is why
    // index 13 below is the trend line: 11 + 2, the third entry of tools.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(all[static_cast<size_t>(11 + i)].Id, tools[i]);
        EXPECT_EQ(all[static_cast<size_t>(11 + i)].Section, HotkeySection::Drawing);
    }
    EXPECT_EQ(all[13].Label, "Línea de tendencia");
    EXPECT_EQ(all[21].Id, "cancel_drawing");
    EXPECT_EQ(HotkeyActions::ToolId(std::nullopt), "tool_cursor");
}

// Members are built in the order declared: the folder, then the path inside it, then the store on
// that path. Reordering them would use a member before it exists. On the way out the store is
// destroyed before the folder.
class HotkeyStoreTest : public ::testing::Test {
protected:
    TempFolder dir_;
    fs::path path_ = dir_ / "hotkeys.json";
    HotkeyStore store_{path_};
    int changes_ = 0;
    void SetUp() override {
        // Connected before each test body runs, so changes_ counts every event the body causes,
        // the ones raised by Load included.
        store_.Changed.connect([this] { ++changes_; });
    }
};

TEST_F(HotkeyStoreTest, ANewStoreHasTheDefaultBindings) {
    store_.Load();
    EXPECT_EQ(store_.Sequence("buy_at_bid"), "W");
    EXPECT_EQ(store_.Sequence("close_all"), "Q");
    EXPECT_EQ(store_.Sequence("buy_at_market"), "");
    EXPECT_EQ(store_.ActionFor("w"), "buy_at_bid");
    // Lookups normalise the text they are given, so the spelling "Shift+w" finds the binding of
    // Shift+W.
    EXPECT_EQ(store_.ActionFor("Shift+w"), "buy_at_ask");
    EXPECT_EQ(store_.ActionFor(""), std::nullopt);
    EXPECT_EQ(store_.ActionFor("Ctrl"), std::nullopt);
    EXPECT_EQ(changes_, 0);  // no file: nothing read, nothing raised
}

// Saving without a Load first writes the defaults the store was built with. The golden file pins
// the exact text, and loading it into a second store proves that the same text reads back to the
// same bindings.
TEST_F(HotkeyStoreTest, TheDefaultsAreWrittenAsTheGoldenFileAndReadBack) {
    store_.Save();
    EXPECT_EQ(ReadSaved(path_), vc::test::Golden(__FILE__, "hotkeys.json"));
    HotkeyStore again(vc::test::GoldenPath(__FILE__, "hotkeys.json"));
    again.Load();
    EXPECT_EQ(again.Bindings(), store_.Bindings());
}

// Each entry is judged alone: an unknown action or a value that is not a string is skipped without
// spoiling its neighbours. So "ctrl + b" is applied as Ctrl+B, while close_all with the number 5
// keeps its default Q. The whole load raises one event, not one for each binding.
TEST_F(HotkeyStoreTest, LoadAppliesKnownStringBindingsOnly) {
    WriteAll(path_, R"({"bindings": {"buy_at_bid": "ctrl + b", "nope": "X", "close_all": 5, "sell_at_ask": ""}})");
    store_.Load();
    EXPECT_EQ(store_.Sequence("buy_at_bid"), "Ctrl+B");
    EXPECT_EQ(store_.Sequence("close_all"), "Q");
    EXPECT_EQ(store_.Sequence("sell_at_ask"), "");
    EXPECT_EQ(store_.Sequence("nope"), "");
    EXPECT_EQ(store_.Sequence("toggle_trading_panel"), "T");
    EXPECT_EQ(changes_, 1);
    WriteAll(path_, R"({})");
    store_.Load();
    EXPECT_EQ(changes_, 1);  // no "bindings": nothing applied, nothing raised
    // An object of other members only is another document: kept aside, the defaults apply.
    WriteAll(path_, R"({"other": 1})");
    store_.Load();
    EXPECT_EQ(changes_, 2);
    EXPECT_EQ(store_.Sequence("buy_at_bid"), "W");
    EXPECT_NE(store_.Warning().find("hotkeys.json.corrupt-"), std::string::npos) << store_.Warning();
}

// A refused change leaves no trace: no file is written and no event is raised. The typed text is
// normalised before the comparison, so "w" is reported as W, together with the label of the action
// that holds it.
TEST_F(HotkeyStoreTest, SetSequenceRefusesWithItsMessages) {
    EXPECT_EQ(store_.SetSequence("close_all", "F11"), "F11 ya lo usa «Pantalla completa»");
    EXPECT_EQ(store_.SetSequence("close_all", "w"), "W ya lo usa «Comprar: limitada al bid»");
    EXPECT_EQ(store_.SetSequence("close_all", "z"), "Z ya lo usa «Panel izquierdo»");
    EXPECT_EQ(store_.SetSequence("close_all", "Ctrl+"), "Atajo no válido");
    EXPECT_EQ(store_.SetSequence("no_such", "X"), "Acción desconocida");
    // An action does not conflict with its own binding, so entering the same key again is allowed.
    EXPECT_EQ(store_.Conflict("buy_at_bid", "w"), "");
    EXPECT_EQ(store_.Conflict("close_all", "shift+ctrl+delete"), "Borrar los rangos de perfil");
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_EQ(changes_, 0);
}

TEST_F(HotkeyStoreTest, SetSequenceStoresSavesAndRaisesChanged) {
    EXPECT_EQ(store_.SetSequence("close_all", "  "), "");  // a blank text unbinds
    EXPECT_EQ(store_.Sequence("close_all"), "");
    EXPECT_EQ(changes_, 1);
    EXPECT_EQ(store_.SetSequence("buy_at_market", "alt+m"), "");
    // A second store reads the path straight after the changes, with no AllSaved between, so Load
    // has to return both whether or not they have reached the disk.
    HotkeyStore reread(path_);
    reread.Load();
    EXPECT_EQ(reread.Sequence("buy_at_market"), "Alt+M");
    EXPECT_EQ(reread.Sequence("close_all"), "");
    // The current sequence again: no change, no save, no event.
    vc::test::AllSaved();
    // With the file gone, a save would show by creating it again. The AllSaved before this line
    // keeps an earlier write from doing so, and the one after the call gives an unwanted write
    // time to appear.
    fs::remove(path_);
    EXPECT_EQ(store_.SetSequence("buy_at_market", "Alt+M"), "");
    vc::test::AllSaved();
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_EQ(changes_, 2);
}

// The file must name all actions after a reset, those without a default key too, so the loop
// searches for each quoted id.
TEST_F(HotkeyStoreTest, ResetAllRestoresTheDefaultsAndWritesEveryAction) {
    store_.SetSequence("buy_at_bid", "B");
    store_.ResetAll();
    EXPECT_EQ(store_.Sequence("buy_at_bid"), "W");
    const std::string text = ReadSaved(path_);
    for (const auto& a : HotkeyActions::All()) EXPECT_NE(text.find("\"" + a.Id + "\""), std::string::npos) << a.Id;
}

TEST_F(HotkeyStoreTest, TheFirstSaveOfAnExistingFileKeepsTheOriginalOnce) {
    const std::string first = R"({"bindings": {"buy_at_bid": "B"}})";
    WriteAll(path_, first);
    store_.Load();
    store_.SetSequence("close_all", "X");
    // The second change is what tests "once": it must not replace the copy with the file already
    // rewritten for X.
    store_.SetSequence("close_all", "Y");
    EXPECT_EQ(ReadSaved(AtomicFile::OriginalCopyPathFor(path_)), first);
}

TEST_F(HotkeyStoreTest, SavesGoThroughATemporaryFileAndFailuresAreReported) {
    store_.Save();
    const std::string before = ReadSaved(path_);
    AtomicFile::WriteTemporary(path_, "{\"bindings\": {");  // the writer stops after the temporary file
    EXPECT_EQ(ReadSaved(path_), before);
    fs::remove(path_.string() + ".tmp");
    // A directory standing where the temporary file goes makes the following writes fail without
    // touching the real file.
    fs::create_directory(path_.string() + ".tmp");
    // The change is in use at once; the writes that fail are told once, the file left whole.
    vc::test::AllSaved();  // other tests' writes told before the mark
    std::size_t mark = vc::core::common::FileNotices::Mark();
    EXPECT_EQ(store_.SetSequence("buy_at_market", "M"), "");
    EXPECT_EQ(store_.Sequence("buy_at_market"), "M");
    EXPECT_EQ(changes_, 1);
    // A second failing write. Together with SetSequence above that makes two failures, yet just
    // one notice is expected after the mark.
    store_.ResetAll();
    EXPECT_EQ(ReadSaved(path_), before);
    const std::vector<std::string> told = vc::test::NoticesWith(mark, "No se pudieron guardar los atajos de teclado en «hotkeys.json»: ");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].starts_with("No se pudieron guardar los atajos de teclado en «hotkeys.json»: ")) << told[0];
}

// The three texts fail at different depths: JSON cut short, a root that is not an object, and
// "bindings" that is not an object. Binding B first makes the check meaningful, since W afterwards
// shows that Load put the defaults back over what was in memory.
TEST_F(HotkeyStoreTest, AnUnreadableFileIsKeptAsideAndTheDefaultsApply) {
    for (const char* bad : {"{\"bindings\": {\"buy_at_bid\": \"B\"", "[]", "{\"bindings\": [\"B\"]}"}) {
        TempFolder dir;
        HotkeyStore store(dir / "hotkeys.json");
        store.SetSequence("buy_at_bid", "B");
        // The write of B must be finished before the bad text goes in, or it could land on top of
        // it.
        vc::test::AllSaved();
        WriteAll(dir / "hotkeys.json", bad);
        store.Load();
        EXPECT_EQ(store.Sequence("buy_at_bid"), "W") << bad;
        EXPECT_NE(store.Warning().find("atajos"), std::string::npos);
        const auto aside = vc::test::FilesIn(dir.Path(), "hotkeys.json.corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadSaved(dir / aside[0]), bad);
        store.Save();
        EXPECT_EQ(ReadSaved(dir / aside[0]), bad);
    }
}

}  // namespace
