/*
 * Checks that a chart's drawings and profile ranges survive in JSON files, kept per symbol. A
 * change made on a chart passes through its ChartPersistence to the file, and a new persistence on
 * the same file and symbol loads it back; charts already open receive it through the event queue.
 * Saves have to be awaited before files are examined directly, and events processed before another
 * chart is examined. Damaged files, failed writes and whole windows being reopened are covered
 * too, each test working in its own temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "App/Chart/ChartPersistence.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Window/ChartWindow.h"
#include "Core/Drawings/DrawingStore.h"
#include "Core/Common/FileNotices.h"
#include "Core/Indicators/Profiles/RangeProfile.h"
#include "Support/FilesIn.h"
#include "Support/Saved.h"
#include "Support/Pictures.h"
#include "Support/TempFolder.h"

namespace chart_persistence_test {

namespace fs = std::filesystem;
using vc::app::ChartWindow;
using vc::app::chart::ChartPersistence;
using vc::app::chart::FootprintChartControl;
using vc::core::drawings::Drawing;
using vc::core::drawings::DrawingKind;
using vc::core::drawings::DrawingList;
using vc::core::drawings::DrawingStore;
using vc::core::drawings::MakeDrawing;
using vc::core::drawings::MakePoints;
using vc::core::indicators::ProfileRange;

namespace {

// The time is fixed, so lines differ only by price, which is how the tests tell them apart.
vc::core::drawings::DrawingRef LineAt(double price) {
    Drawing d;
    d.Kind = DrawingKind::HorizontalLine;
    d.Points = MakePoints({{1704189600.0, price}});
    d.Alarm = true;
    return MakeDrawing(d);
}

// Reads in binary so that the bytes compare exactly, without newline conversion.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The callback holds a pointer to this object, so declare it before the charts that report to it;
// it is then destroyed after them.
struct Reports {
    std::vector<std::string> messages;
    ChartPersistence::Report Callback() {
        return [this](const std::string& m) { messages.push_back(m); };
    }
};

TEST(ChartPersistenceTest, ChangesAreSavedPerSymbolAndLoadedBack) {
    vc::test::TempFolder folder;
    const fs::path drawings = folder / "drawings.json";
    const fs::path ranges = folder / "profile_ranges.json";
    Reports reports;
    {
        // The inner scope destroys the first chart, so what the second one shows can only come
        // from the files.
        FootprintChartControl chart;
        new ChartPersistence(&chart, "ES", drawings, ranges, reports.Callback());
        chart.ChangeDrawings({LineAt(5000), LineAt(5010)});
        chart.ChangeProfileRanges({ProfileRange{100, 400, false}});
    }
    vc::test::AllSaved();  // the first window's saves are in the files
    EXPECT_TRUE(reports.messages.empty());
    EXPECT_FALSE(fs::exists(folder / "drawings.json.bak-original"));  // no file before the first save
    const auto map = DrawingStore::Load(drawings);
    ASSERT_TRUE(map.Find("ES"));
    EXPECT_EQ(map.Find("ES")->size(), 2u);

    FootprintChartControl again;
    // Constructing it already loads the symbol: the drawings are there on the next line. The
    // pointer is kept only for the later switch to NQ.
    auto* persistence = new ChartPersistence(&again, "ES", drawings, ranges, reports.Callback());
    ASSERT_EQ(again.Drawings().size(), 2u);
    // The second line is still 5010, so the order of the list survives the round trip.
    EXPECT_DOUBLE_EQ(again.Drawings()[1]->PointList()[0].Price, 5010);
    EXPECT_EQ(again.ProfileRanges(), (std::vector<ProfileRange>{{100, 400, false}}));

    // Another symbol starts empty; its first save keeps ES and makes the one-time backup.
    persistence->Load("NQ");
    EXPECT_TRUE(again.Drawings().empty());
    again.ChangeDrawings({LineAt(18000)});
    // The backup is a copy of the file as it stood before this save, hence ES is in it and NQ is
    // not.
    const std::string backup = vc::test::ReadSaved(folder / "drawings.json.bak-original");
    EXPECT_NE(backup.find("\"ES\""), std::string::npos);
    EXPECT_EQ(backup.find("\"NQ\""), std::string::npos);
    const auto both = DrawingStore::Load(drawings);
    EXPECT_TRUE(both.Find("ES") && both.Find("NQ"));

    // An emptied list removes the symbol.
    again.ChangeDrawings({});
    // The symbol's key goes away altogether rather than staying with an empty list.
    EXPECT_FALSE(DrawingStore::Load(drawings).Find("NQ"));
}

TEST(ChartPersistenceTest, AFileThatCannotBeReadIsKeptAsideAndReported) {
    vc::test::TempFolder folder;
    const fs::path drawings = folder / "drawings.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // persistence reads it.
    std::ofstream(drawings) << "{\"ES\": [ {\"kind\": ";  // cut short
    Reports reports;
    FootprintChartControl chart;
    new ChartPersistence(&chart, "ES", drawings, std::nullopt, reports.Callback());
    EXPECT_TRUE(chart.Drawings().empty());
    ASSERT_EQ(reports.messages.size(), 1u);
    // The name continues after this prefix, so the file is looked up by how it starts.
    const auto aside = vc::test::FilesIn(folder.Path(), "drawings.json.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadText(folder / aside[0]), "{\"ES\": [ {\"kind\": ");
    chart.ChangeDrawings({LineAt(5000)});
    // With the damaged file moved aside, the original name is free and saving works again.
    EXPECT_EQ(DrawingStore::Load(drawings).Find("ES")->size(), 1u);
}

TEST(ChartPersistenceTest, ASaveThatFailsIsReportedAndTheChartKeepsItsDrawings) {
    vc::test::TempFolder folder;
    // A regular file stands where the path needs a folder, so the write fails whatever permissions
    // the user running the tests has.
    const fs::path blocker = folder / "blocker";
    std::ofstream(blocker) << "a file where a folder should be";
    Reports reports;
    FootprintChartControl chart;
    new ChartPersistence(&chart, "ES", blocker / "drawings.json", std::nullopt, reports.Callback());
    vc::test::AllSaved();  // other tests' writes told before the mark
    // Notices are shared by the process; the mark limits the search to those told after this
    // point.
    std::size_t mark = vc::core::common::FileNotices::Mark();
    chart.ChangeDrawings({LineAt(5000)});
    vc::test::AllSaved();
    // The failure is looked for among the file notices, not in the Report callback. The text after
    // the colon varies, so only the beginning is matched.
    const std::vector<std::string> told = vc::test::NoticesWith(mark, "No se pudieron guardar los dibujos en «drawings.json»: ");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].starts_with("No se pudieron guardar los dibujos en «drawings.json»: ")) << told[0];
    EXPECT_EQ(chart.Drawings().size(), 1u);
}

TEST(ChartPersistenceTest, ChartsOnTheSameFileAndSymbolTakeEachOthersSaves) {
    vc::test::TempFolder folder;
    const fs::path drawings = folder / "drawings.json";
    const fs::path ranges = folder / "profile_ranges.json";
    FootprintChartControl a;
    FootprintChartControl b;
    FootprintChartControl other;
    new ChartPersistence(&a, "ES", drawings, ranges, {});
    new ChartPersistence(&b, "ES", drawings, ranges, {});
    new ChartPersistence(&other, "NQ", drawings, ranges, {});
    // Chosen before the other chart saves, to show that taking in its drawings does not reset the
    // tool.
    b.SetTool(DrawingKind::Rectangle);

    a.ChangeDrawings({LineAt(5000)});
    a.ChangeProfileRanges({ProfileRange{100, 400, false}});
    QCoreApplication::processEvents();  // the other charts take a save from the UI thread's queue
    EXPECT_EQ(b.Drawings().size(), 1u);
    EXPECT_EQ(b.ProfileRanges().size(), 1u);
    EXPECT_EQ(b.Tool(), DrawingKind::Rectangle);  // the tool in use there stays
    // A second pass gives a stray update time to arrive, so the NQ chart staying empty and a
    // keeping a single line mean something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(other.Drawings().empty());
    EXPECT_EQ(a.Drawings().size(), 1u);

    // b's next change keeps a's line.
    DrawingList more = b.Drawings();
    // ChangeDrawings replaces the whole list, so the new line is added to b's copy, which already
    // holds a's line; the file ends up with both.
    more.push_back(LineAt(5010));
    b.ChangeDrawings(more);
    EXPECT_EQ(DrawingStore::Load(drawings).Find("ES")->size(), 2u);
    QCoreApplication::processEvents();
    EXPECT_EQ(a.Drawings().size(), 2u);
}

TEST(ChartPersistenceTest, DrawingsSurviveClosingAndReopeningTheWindow) {
    vc::test::TempFolder folder;
    // Every call builds a new window on the same folder and symbol, so only the files link the
    // first window to the second.
    const auto open = [&] {
        ChartWindow::Inputs inputs;
        inputs.Symbol = "ES";
        inputs.SimulationSeed = 7;
        inputs.DrawingsFolder = folder.Path();
        return std::make_unique<ChartWindow>(std::move(inputs));
    };
    {
        auto window = open();
        window->MainChart()->ChangeDrawings({LineAt(5000)});
        // A pane other than the main chart, with two lines against the main chart's one, so a
        // mix-up between panes would show in the counts.
        window->AllCharts()[2]->ChangeDrawings({LineAt(5001), LineAt(5002)});
        window->close();
    }
    EXPECT_TRUE(fs::exists(folder / "drawings.json"));
    // The bottom pane saves to a file of its own, although it shows the same symbol.
    EXPECT_TRUE(fs::exists(folder / "drawings_pane_bottom.json"));
    auto window = open();
    EXPECT_EQ(window->MainChart()->Drawings().size(), 1u);
    // This pane drew nothing, so it must stay empty: panes of one window do not share drawings.
    EXPECT_TRUE(window->AllCharts()[1]->Drawings().empty());
    EXPECT_EQ(window->AllCharts()[2]->Drawings().size(), 2u);
    window->show();
    QCoreApplication::processEvents();
    vc::test::KeepPicture(window->grab().toImage(), "chart-window-drawing-toolbars.png");
}

}  // namespace

}  // namespace chart_persistence_test
