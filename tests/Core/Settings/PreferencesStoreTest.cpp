/*
 * Checks how the preferences record is read from and written to its JSON file, and what survives
 * when the text, the disk or another window gets in the way. Most tests write a text, load it and
 * compare members, or save a record and inspect the raw file. Save writes before it returns and
 * throws on failure; SaveChanges merges just the difference between two records;
 * SaveChangesInBackground hands that difference to a writer thread. The last tests run several
 * stores on one path, as several windows would.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <clocale>
#include <string>
#include <vector>

#include "Core/Common/AppLog.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Common/Errors.h"
#include "Core/Common/FileNotices.h"
#include "Core/Settings/PreferencesStore.h"
#include "Support/FileText.h"
#include "Support/FilesIn.h"
#include "Support/Golden.h"
#include "Support/TempFolder.h"

using namespace vc::core::settings;
using vc::core::alerts::NtfyCategory;
using vc::core::common::AtomicFile;
using vc::test::ReadAll;
using vc::test::TempFolder;
using vc::test::WriteAll;
namespace fs = std::filesystem;

namespace {

// The declaration order is needed: path_ is made from dir_, and store_ from path_.
class PreferencesStoreTest : public ::testing::Test {
protected:
    TempFolder dir_;
    fs::path path_ = dir_ / "preferences.json";
    PreferencesStore store_{path_};

    // Replaces the whole file and loads it through the same store_, so one test can try many texts
    // in turn without results of one leaking into the next.
    Preferences LoadText(const std::string& text) {
        WriteAll(path_, text);
        return store_.Load();
    }
};

TEST_F(PreferencesStoreTest, WithoutAFileLoadGivesTheDefaults) {
    const Preferences p = store_.Load();
    EXPECT_EQ(p, Preferences{});
    EXPECT_EQ(p.UpdateChannel, "stable");
    EXPECT_EQ(p.SoundFor("order_cancelled"), "builtin:Cancelación");
    // An event the record does not know answers "none" instead of failing, so callers need not
    // check the key first.
    EXPECT_EQ(p.SoundFor("unknown"), "none");
    EXPECT_TRUE(store_.Warning().empty());
}

// The comparison is of the exact text, so a renamed key, a new order or another number format
// fails here. The golden file is also loaded alone, which shows that it holds the defaults by
// itself.
TEST_F(PreferencesStoreTest, TheDefaultsAreWrittenAsTheGoldenFileAndReadBack) {
    store_.Save(Preferences{});
    EXPECT_EQ(ReadAll(path_), vc::test::Golden(__FILE__, "preferences.json"));
    EXPECT_EQ(store_.Load(), Preferences{});
    EXPECT_EQ(PreferencesStore(vc::test::GoldenPath(__FILE__, "preferences.json")).Load(), Preferences{});
}

TEST_F(PreferencesStoreTest, ChangedValuesRoundTrip) {
    Preferences p;
    p.AlarmDistanceTicks = 7;
    p.CrossTrading = false;
    p.NtfyTopic = "mi-tema";
    p.UpdateChannel = "beta";
    p.QuickTimeframes = "M1,M5";
    p.QuickTimeframesTopPane = "H1";
    p.NumbersMinZoomBottomPane = 1.25;
    p.Sounds = p.Sounds.With("line_alarm", "none");
    store_.Save(p);
    EXPECT_EQ(store_.Load(), p);
}

// Two rules apply. A whole number out of range moves to the nearest limit, so 80 ticks becomes 50
// and -4 becomes 1. A value of the wrong kind gives the default, here 2: text, 2.5, and also 3.0,
// since a number written with a decimal part does not count as whole. 4294967296 is 2 to the power
// 32 and does not fit an int, so it takes the default too, not the upper limit of 50.
TEST_F(PreferencesStoreTest, ValuesOutOfRangeAreClampedAndMistypedValuesTakeTheDefault) {
    const struct {
        const char* json;
        int Preferences::*field;
        int expected;
    } cases[] = {
        {R"({"alarm_distance_ticks": 0})", &Preferences::AlarmDistanceTicks, 1},
        {R"({"alarm_distance_ticks": -4})", &Preferences::AlarmDistanceTicks, 1},
        {R"({"alarm_distance_ticks": 80})", &Preferences::AlarmDistanceTicks, 50},
        {R"({"alarm_distance_ticks": "5"})", &Preferences::AlarmDistanceTicks, 2},
        {R"({"alarm_distance_ticks": 2.5})", &Preferences::AlarmDistanceTicks, 2},
        {R"({"alarm_distance_ticks": 3.0})", &Preferences::AlarmDistanceTicks, 2},
        {R"({"alarm_distance_ticks": 4294967296})", &Preferences::AlarmDistanceTicks, 2},
        {R"({"repaint_interval_ms": 5})", &Preferences::RepaintIntervalMs, 16},
        {R"({"latency_warning_ms": 100000})", &Preferences::LatencyWarningMs, 60000},
        {R"({"auto_zoom_candles": -1})", &Preferences::AutoZoomCandles, 0},
        {R"({"lower_timeframe_width": 1200})", &Preferences::LowerTimeframeWidth, 900},
        {R"({"lower_timeframe_height": 50})", &Preferences::LowerTimeframeHeight, 120},
        {R"({"default_stop_ticks": 2500})", &Preferences::DefaultStopTicks, 2000},
        {R"({"break_even_offset_ticks": true})", &Preferences::BreakEvenOffsetTicks, 1},
    };
    // The member pointer in each case selects the field to compare, so a new int preference needs
    // just one more row.
    for (const auto& c : cases) EXPECT_EQ(LoadText(c.json).*c.field, c.expected) << c.json;

    // The same two rules for zooms and switches: 0.1 rises to 0.26 and 7 drops to 3, while the
    // text "1" gives the default 0.5. The number 0 is not taken as false, so cross_trading keeps
    // its default of true.
    const Preferences z = LoadText(R"({"numbers_min_zoom": 0.1, "numbers_min_zoom_pane_bottom": 7,
                                      "numbers_min_zoom_pane_top": "1", "cross_trading": 0})");
    EXPECT_EQ(z.NumbersMinZoom, 0.26);
    EXPECT_EQ(z.NumbersMinZoomBottomPane, 3);
    EXPECT_EQ(z.NumbersMinZoomTopPane, 0.5);
    EXPECT_TRUE(z.CrossTrading);
    // NaN compares false with both limits, so a plain clamp would let it through; it has to be
    // caught and turned into the default.
    EXPECT_EQ(Preferences::ClampedNumbersZoom(std::nan("")), 0.5);
}

// The channel is trimmed and lower-cased before it is compared, so "  BETA " is accepted as beta.
// Anything unrecognised falls back to stable.
TEST_F(PreferencesStoreTest, TextsAreTrimmedAndTheUpdateChannelNormalised) {
    EXPECT_EQ(LoadText(R"({"update_channel": "  BETA "})").UpdateChannel, "beta");
    EXPECT_EQ(LoadText(R"({"update_channel": "nightly"})").UpdateChannel, "stable");
    EXPECT_EQ(LoadText(R"({"update_channel": 3})").UpdateChannel, "stable");
    const Preferences p = LoadText(
        R"({"ntfy_topic": "  tema \t", "tick_server": " 10.0.0.1:9000 ", "macro_calendar_server": " https://c.test/ "})");
    EXPECT_EQ(p.NtfyTopic, "tema");
    EXPECT_EQ(p.TickServer, "10.0.0.1:9000");
    EXPECT_EQ(p.MacroCalendarServer, "https://c.test/");
    EXPECT_TRUE(p.SendsToNtfy(NtfyCategory::Orders));
    EXPECT_FALSE(p.SendsOrderToNtfy(true));
    // The topic is trimmed first, so one made of spaces counts as no topic and none of the four
    // categories is sent.
    const Preferences blank = LoadText(R"({"ntfy_topic": "   "})");
    for (auto c : {NtfyCategory::Orders, NtfyCategory::LineAlarms, NtfyCategory::RectangleAlarms, NtfyCategory::IndicatorAlerts})
        EXPECT_FALSE(blank.SendsToNtfy(c));
}

// A side pane takes the main list just when its own key is missing. A key that is present is kept
// as written, which lets the two panes differ.
TEST_F(PreferencesStoreTest, SidePanesFallBackToTheMainQuickTimeframes) {
    const Preferences both = LoadText(R"({"quick_timeframes": "M1,M5"})");
    EXPECT_EQ(both.QuickTimeframesTopPane, "M1,M5");
    EXPECT_EQ(both.QuickTimeframesOfSide(SidePane::Bottom), "M1,M5");
    const Preferences top = LoadText(R"({"quick_timeframes": "M1,M5", "quick_timeframes_pane_top": ""})");
    EXPECT_EQ(top.QuickTimeframesTopPane, "");
    EXPECT_EQ(top.QuickTimeframesBottomPane, "M1,M5");
}

// The wrong type for line_alarm keeps that event's default sound, and the valid entry beside it
// still applies. Unknown sound events are dropped by the next save, unlike unknown keys at the top
// level of the file, which are kept.
TEST_F(PreferencesStoreTest, SoundsReadKnownEventsOnlyAndTheNextSaveDropsUnknownOnes) {
    const Preferences p = LoadText(R"({"sounds": {"order_placed": "none", "made_up": "x", "line_alarm": 5}})");
    EXPECT_EQ(p.SoundFor("order_placed"), "none");
    EXPECT_EQ(p.SoundFor("line_alarm"), "builtin:Campana");
    EXPECT_EQ(p.SoundFor("made_up"), "none");
    store_.Save(p);
    const std::string text = ReadAll(path_);
    EXPECT_EQ(text.find("made_up"), std::string::npos);
    EXPECT_NE(text.find("\"order_placed\": \"none\""), std::string::npos);
}

// Keys of the file stay in their places and the members it lacked are added after them, so
// alarm_distance_ticks follows "zz". Values of unknown keys are kept but written again in the
// store's own format: 2.50 becomes 2.5 and ñ becomes an escape.
TEST_F(PreferencesStoreTest, UnknownKeysSurviveASaveWithTheirValuesAndPlaces) {
    WriteAll(path_, "{\n  \"future_flag\": [1, 2.50, {\"a\": \"\xC3\xB1\"}],\n  \"cross_trading\": false,\n  \"zz\": null\n}");
    Preferences p = store_.Load();
    EXPECT_FALSE(p.CrossTrading);
    p.AlarmDistanceTicks = 9;
    store_.Save(p);
    const std::string text = ReadAll(path_);
    // rfind with position 0 can match just at the start, so this compares a prefix and leaves the
    // remaining members free.
    EXPECT_EQ(text.rfind("{\n  \"future_flag\": [\n    1,\n    2.5,\n    {\n      \"a\": \"\\u00F1\"\n    }\n  ],\n"
                         "  \"cross_trading\": false,\n  \"zz\": null,\n  \"alarm_distance_ticks\": 9,",
                         0),
              0u)
        << text;
    EXPECT_EQ(store_.Load().AlarmDistanceTicks, 9);
}

TEST_F(PreferencesStoreTest, TheFirstSaveOfAnExistingFileKeepsTheOriginalOnce) {
    store_.Save(Preferences{});  // no file yet: no copy
    EXPECT_FALSE(fs::exists(AtomicFile::OriginalCopyPathFor(path_)));
    const std::string first = R"({"alarm_distance_ticks": 4})";
    WriteAll(path_, first);
    // The first save over a file that already exists, which is when the copy is made. The later
    // save of 6 must leave that copy at the text with 4.
    store_.Save(store_.Load());
    EXPECT_EQ(ReadAll(AtomicFile::OriginalCopyPathFor(path_)), first);
    Preferences p;
    p.AlarmDistanceTicks = 6;
    store_.Save(p);
    EXPECT_EQ(ReadAll(AtomicFile::OriginalCopyPathFor(path_)), first);
}

TEST_F(PreferencesStoreTest, ACrashBeforeTheRenameLeavesTheOldFileWhole) {
    Preferences p;
    p.AlarmDistanceTicks = 5;
    store_.Save(p);
    const std::string before = ReadAll(path_);
    // The writer stops after the temporary file.
    AtomicFile::WriteTemporary(path_, "{\"alarm_distance_ticks\": 4");
    EXPECT_EQ(ReadAll(path_), before);
    // Load reads the real file and takes no notice of the half-written temporary one beside it.
    EXPECT_EQ(store_.Load().AlarmDistanceTicks, 5);
    // A temporary file that cannot be written fails the save and leaves the file whole.
    fs::remove(path_.string() + ".tmp");
    // A directory cannot be opened as a file for writing, so the save fails before it gets to
    // replace anything.
    fs::create_directory(path_.string() + ".tmp");
    EXPECT_THROW(store_.Save(Preferences{}), vc::core::common::Error);
    EXPECT_EQ(ReadAll(path_), before);
}

// Each text is either broken JSON or valid JSON whose root is not an object; the last one fails
// through its trailing comma. The file is moved, not copied: the original path is gone after Load,
// so the next save starts a new file and the user's text stays whole under the other name.
TEST_F(PreferencesStoreTest, AnUnreadableFileIsKeptAsideWithAWarningAndNeverOverwritten) {
    const char* cases[] = {"{\"alarm_distance_ticks\": 4", "[1, 2]", "\"texto\"", "", "{\"ntfy_topic\": \"secreto\",}"};
    for (const char* bad : cases) {
        // A new folder for each case keeps the count of set-aside files at one.
        TempFolder dir;
        const fs::path path = dir / "preferences.json";
        WriteAll(path, bad);
        PreferencesStore store(path);
        EXPECT_EQ(store.Load(), Preferences{}) << bad;
        EXPECT_FALSE(store.Warning().empty());
        EXPECT_NE(store.Warning().find("preferencias"), std::string::npos) << store.Warning();
        EXPECT_FALSE(fs::exists(path));
        const auto aside = vc::test::FilesIn(dir.Path(), "preferences.json.corrupt-");
        ASSERT_EQ(aside.size(), 1u) << bad;
        EXPECT_EQ(ReadAll(dir / aside[0]), bad);
        store.Save(Preferences{});
        EXPECT_EQ(ReadAll(dir / aside[0]), bad);
    }
}

TEST_F(PreferencesStoreTest, TheWarningNeverCarriesThePushTopic) {
    TempFolder logs;
    vc::core::common::AppLog::Configure(logs.Path());
    // The value missing at the end makes the text unreadable, with the topic sitting just before
    // the fault. An error message that quoted the nearby text would give it away.
    WriteAll(path_, R"({"ntfy_topic": "tema-secreto-123", "alarm_distance_ticks": })");
    (void)store_.Load();
    // The log is shut down before it is read, so that its text is complete.
    vc::core::common::AppLog::Shutdown();
    ASSERT_FALSE(store_.Warning().empty());
    EXPECT_EQ(store_.Warning().find("tema-secreto-123"), std::string::npos);
    const auto file = vc::core::common::AppLog::CurrentFile();
    ASSERT_TRUE(file.has_value());
    const std::string log = ReadAll(*file);
    // Proves that the failure was logged at all; without it the absence of the topic below would
    // show nothing.
    EXPECT_NE(log.find("preferencias"), std::string::npos);
    EXPECT_EQ(log.find("tema-secreto-123"), std::string::npos);
}

TEST_F(PreferencesStoreTest, NumbersAreInvariantUnderASpanishLocale) {
    // Spanish uses a decimal comma, so code that follows the locale would write 1,75 and break the
    // JSON. setlocale returns null when the locale is not installed, and the test is then skipped.
    const char* spanish = std::setlocale(LC_ALL, "es_ES.UTF-8");
    if (!spanish) GTEST_SKIP() << "es_ES.UTF-8 is not installed";
    Preferences p;
    p.NumbersMinZoom = 1.75;
    store_.Save(p);
    EXPECT_NE(ReadAll(path_).find("\"numbers_min_zoom\": 1.75,"), std::string::npos);
    EXPECT_EQ(LoadText(R"({"numbers_min_zoom": 2.25})").NumbersMinZoom, 2.25);
    // The locale belongs to the whole process, so it is put back for the tests that follow. Failed
    // EXPECT checks do not return early, so this line is still reached after one.
    std::setlocale(LC_ALL, "C");
}

TEST_F(PreferencesStoreTest, SavingChangesOfTwoWindowsKeepsBothAndWritesAWholeRecordWithoutAFile) {
    const Preferences opened{};  // what both windows loaded
    Preferences first = opened;
    first.NumbersMinZoom = 1.25;
    first.Sounds = first.Sounds.With(vc::core::sounds::SoundEvents::Events[0].Key, "none");
    // The result is compared with the normalised record because that is the form that gets stored.
    EXPECT_EQ(store_.SaveChanges(opened, first), first.Normalized());  // no file yet: written whole

    Preferences second = opened;  // the other window never saw the first change
    second.QuickTimeframesTopPane = "M1,H4";
    // Compared with opened, this record differs in one member, so just that one is written. Saving
    // it whole would put the old zoom and sound back over the first window's change.
    const Preferences written = store_.SaveChanges(opened, second);

    const Preferences loaded = store_.Load();
    EXPECT_EQ(loaded, written);
    EXPECT_EQ(loaded.NumbersMinZoom, 1.25);
    EXPECT_EQ(loaded.Sounds, first.Sounds);
    EXPECT_EQ(loaded.QuickTimeframesTopPane, "M1,H4");
}

// Changes handed to the file's writer thread by two stores of one file land as if saved one after
// the other, each with only its own members: the unknown key and the untouched values stay, the
// member both changed has the later value, and a Load from a third store sees every change.
TEST_F(PreferencesStoreTest, ChangesSavedInTheBackgroundByTwoStoresLandInOrder) {
    WriteAll(path_, R"({"kept_unknown": [1, 2], "alarm_distance_ticks": 3, "default_stop_ticks": 6})");
    const Preferences opened = store_.Load();
    PreferencesStore first(path_);
    PreferencesStore second(path_);
    Preferences a1 = opened;
    a1.CrossTrading = false;
    Preferences b1 = opened;  // the other window never saw the first change
    b1.AlarmDistanceTicks = 9;
    // Both stores set this member to false. The third change turns it back to true and, being the
    // latest, decides the final value.
    b1.CrossTrading = false;
    Preferences a2 = a1;
    a2.CrossTrading = true;
    a2.NumbersMinZoom = 1.5;
    first.SaveChangesInBackground(opened, a1);
    second.SaveChangesInBackground(opened, b1);
    // The base here is a1, not opened. opened already has cross_trading true by default, so
    // against it the change back to true would not count as a difference and the earlier false
    // would stay.
    first.SaveChangesInBackground(a1, a2);

    const Preferences loaded = PreferencesStore(path_).Load();
    EXPECT_TRUE(loaded.CrossTrading);
    EXPECT_EQ(loaded.NumbersMinZoom, 1.5);
    EXPECT_EQ(loaded.AlarmDistanceTicks, 9);
    EXPECT_EQ(loaded.DefaultStopTicks, 6);
    // Looked up in the raw text because Preferences has no member for an unknown key.
    EXPECT_NE(ReadAll(path_).find("\"kept_unknown\": ["), std::string::npos);
}

// A write that fails tells every change it carried, on the writer thread, and leaves the file as it
// was; a change still waiting when its store goes is in the file once the store is gone.
TEST_F(PreferencesStoreTest, ABackgroundWriteThatFailsIsToldAndAWaitingChangeOutlivesItsStore) {
    store_.Save(Preferences{});
    const std::string before = ReadAll(path_);
    fs::create_directory(dir_ / "preferences.json.tmp");
    // Filled by the callback on the writer thread with no lock, so it is read just after Flush or
    // after the store is gone. It is declared outside the block because the callbacks hold a
    // reference to it and the last one may run while the store is closing.
    std::vector<std::string> reasons;
    Preferences changed;
    changed.AlarmDistanceTicks = 4;
    {
        PreferencesStore window(path_);
        window.SaveChangesInBackground(Preferences{}, changed, [&](const std::string& why) { reasons.push_back(why); });
        window.Flush();
        ASSERT_EQ(reasons.size(), 1u);
        EXPECT_NE(reasons[0].find("preferences.json.tmp"), std::string::npos) << reasons[0];
        EXPECT_EQ(ReadAll(path_), before);

        // Clears the obstacle, so the next write can succeed.
        fs::remove(dir_ / "preferences.json.tmp");
        Preferences again = changed;
        again.CrossTrading = false;
        window.SaveChangesInBackground(changed, again, [&](const std::string& why) { reasons.push_back(why); });
    }
    // Still one reason: the second write went through, so its callback was not called.
    EXPECT_EQ(reasons.size(), 1u);
    EXPECT_NE(ReadAll(path_).find("\"cross_trading\": false"), std::string::npos);
}

// A write that never returns (a pipe nobody reads where the temporary file goes, as a stalled
// folder behaves): another window's Load does not wait for it and sees the change, a bounded wait
// gives up and names the member whose change is not in the file, the store goes without waiting
// again, and the file stays whole.
TEST_F(PreferencesStoreTest, AWriteThatNeverReturnsIsNotWaitedForAndTheUnsavedChangeIsNamed) {
    store_.Save(Preferences{});
    const std::string before = ReadAll(path_);
    // Opening a pipe for writing blocks until something opens it for reading, and nothing here
    // does. The writer thread therefore hangs on the temporary file, while the real file is not
    // touched.
    ASSERT_EQ(::mkfifo((dir_ / "preferences.json.tmp").c_str(), 0600), 0);
    std::size_t mark = vc::core::common::FileNotices::Mark();
    Preferences changed;
    changed.CrossTrading = false;
    {
        PreferencesStore window(path_);
        window.SaveChangesInBackground(Preferences{}, changed);
        // The change cannot be on disk yet, so the new store must get it from the changes still
        // waiting for that path.
        EXPECT_FALSE(PreferencesStore(path_).Load().CrossTrading);  // another window opening
        // False means the time ran out with the change unsaved. The limit is what lets the caller
        // go on.
        EXPECT_FALSE(window.FlushFor(std::chrono::milliseconds(100)));
    }
    const std::vector<std::string> notices = vc::core::common::FileNotices::Since(mark);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0],
              "No se guardaron en «preferences.json» los cambios de «cross_trading»: su escritura no terminó a tiempo "
              "(el disco o la carpeta no responde).");
    EXPECT_EQ(ReadAll(path_), before);
}

}  // namespace
