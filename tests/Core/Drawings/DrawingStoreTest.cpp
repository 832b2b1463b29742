/*
 * Checks how drawings are kept on disk: what is written, what is accepted back, and what happens
 * to files that can't be read. DrawingStore turns a whole map of symbols into JSON and back, while
 * DrawingFileStore replaces the list of one symbol in a shared file and announces it. Reading is
 * forgiving at each level: a bad style field falls back to its default, a bad drawing or member is
 * skipped, and only a file broken as a whole is set aside.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "Core/Common/JsonDocument.h"
#include "Core/Drawings/DrawingFileStore.h"
#include "Core/Drawings/DrawingStore.h"
#include "Support/FileText.h"
#include "Support/Saved.h"
#include "Support/FilesIn.h"
#include "Support/Golden.h"
#include "Support/TempFolder.h"

namespace drawing_store_test {

namespace fs = std::filesystem;
using namespace vc::core::drawings;
using vc::core::common::JsonDocument;
using vc::test::ReadSaved;
using vc::test::TempFolder;
using vc::test::WriteAll;

Drawing OfKind(DrawingKind kind, std::vector<DrawingPoint> points) {
    Drawing d;
    d.Kind = kind;
    d.Points = MakePoints(std::move(points));
    d.Alarm = true;
    return d;
}

// One drawing of each kind, with the values that exercise the writer.
DrawingMap EveryKind() {
    DrawingList list;
    Drawing line = OfKind(DrawingKind::HorizontalLine, {{1700000000, 4512.25}});
    // Most fields differ from one drawing to the next, so a field the writer or the reader forgets
    // shows up either in the golden file or in the comparison after loading.
    line.Style = {"#1f6feb", 1.5, DrawingLineStyle::Solid, "#ffffff"};
    // Quotes, angle brackets, an ampersand and an accent: characters that JSON writers may escape,
    // so the golden file fixes how they are written.
    line.Text = "Resistencia <diaria> & \"máximo\"";
    list.push_back(MakeDrawing(line));
    // The half second checks that times aren't cut to whole seconds. The capitals in the colour
    // must survive as well, since the style is compared exactly.
    Drawing ray = OfKind(DrawingKind::HorizontalRay, {{1700000060.5, 4500}});
    ray.Style = {"#A1B2C3", 2, DrawingLineStyle::Dashed, "#000000"};
    ray.AlarmFired = true;
    list.push_back(MakeDrawing(ray));
    Drawing trend = OfKind(DrawingKind::TrendLine, {{1700000000, 4490.1}, {1700003600, 4520.75}});
    trend.Style.LineStyle = DrawingLineStyle::Dotted;
    trend.Locked = true;
    list.push_back(MakeDrawing(trend));
    Drawing fib = OfKind(DrawingKind::FibRetracement, {{1700000000, 4480}, {1700007200, 4530}});
    fib.Alarm = false;
    list.push_back(MakeDrawing(fib));
    list.push_back(MakeDrawing(OfKind(DrawingKind::FibExtension, {{1700000000, 4480}, {1700003600, 4530}, {1700007200, 4505}})));
    Drawing box = OfKind(DrawingKind::Rectangle, {{1700000000, 4480}, {1700003600, 4490}});
    box.Style.Width = 8;
    list.push_back(MakeDrawing(box));
    // Stop and target share one time, the form that Normalize gives a position.
    list.push_back(MakeDrawing(OfKind(DrawingKind::Long, {{1700000000, 4500}, {1700003600, 4495}, {1700003600, 4515}})));
    list.push_back(MakeDrawing(OfKind(DrawingKind::Short, {{1700000000, 4500}, {1700003600, 4505}, {1700003600, 4485}})));
    DrawingMap map;
    map.Set("ESZ6", std::move(list));
    map.Set("NQZ6", {});  // no drawings: no member
    return map;
}

void ExpectSameDrawings(const DrawingList& a, const DrawingList& b) {
    // A fatal check leaves only this helper, but that is enough to keep the loop from reading past
    // the end of b.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        Drawing x = *a[i];
        x.Points = b[i]->Points;  // points compare by identity; their values separately
        EXPECT_EQ(x, *b[i]) << i;
        EXPECT_EQ(a[i]->PointList(), b[i]->PointList()) << i;
    }
}

TEST(DrawingStore, WritesTheGoldenFileAndReadsItBack) {
    TempFolder folder;
    const fs::path path = folder / "drawings.json";
    DrawingStore::Save(path, EveryKind());
    EXPECT_EQ(ReadSaved(path), vc::test::Golden(__FILE__, "drawings.json"));
    const DrawingMap back = DrawingStore::Load(path);
    // Only ESZ6 comes back: NQZ6 was set with an empty list and so was never written.
    ASSERT_EQ(back.size(), 1u);
    ExpectSameDrawings(*back.Find("ESZ6"), *EveryKind().Find("ESZ6"));
    vc::test::AllSaved();
    EXPECT_FALSE(fs::exists(folder / "drawings.tmp"));
}

TEST(DrawingStore, ParseCases) {
    const char* good = R"({"kind":"TREND_LINE","points":[[1,2],[3,4]]})";
    struct Case {
        const char* json;
        bool parses;
        bool alarm = true;
    };
    // A point must be an array of exactly two numbers, the kind must match in capitals, and the
    // kind's number of points must be there. The alarm is looser: only a literal false turns it
    // off, while null and 0 leave it on.
    const Case cases[] = {
        {good, true},
        {R"({"kind":"TREND_LINE","points":[[1,2,3],[3,4]]})", false},
        {R"({"kind":"TREND_LINE","points":[{"t":1},[3,4]]})", false},
        {R"({"kind":"TREND_LINE","points":[[1,"2"],[3,4]]})", false},
        {R"({"kind":"TREND_LINE","points":[[1,2]]})", false},
        {R"({"kind":"trend_line","points":[[1,2],[3,4]]})", false},
        {R"({"points":[[1,2],[3,4]]})", false},
        {R"([1,2])", false},
        {R"({"kind":"HORIZONTAL_LINE","points":[[1,2]],"alarm":null})", true, true},
        {R"({"kind":"HORIZONTAL_LINE","points":[[1,2]],"alarm":0})", true, true},
        {R"({"kind":"HORIZONTAL_LINE","points":[[1,2]],"alarm":false})", true, false},
    };
    for (const Case& c : cases) {
        const auto d = DrawingStore::Parse(JsonDocument::Parse(c.json));
        ASSERT_EQ(d.has_value(), c.parses) << c.json;
        if (d) EXPECT_EQ(d->Alarm, c.alarm) << c.json;
    }
    // A drawing with just a kind and points is complete; all the other fields take their defaults.
    const auto d = DrawingStore::Parse(JsonDocument::Parse(good));
    EXPECT_FALSE(d->AlarmFired);
    EXPECT_FALSE(d->Locked);
    EXPECT_EQ(d->Text, "");
    EXPECT_EQ(d->Style, DrawingStyle{});

    struct StyleCase {
        const char* json;
        DrawingStyle want;
    };
    // Each field is judged alone, so a bad colour doesn't cost the text colour beside it. A width
    // too large is limited to 8, but a width given as text falls back to 1.5. The line style may
    // be a name or a digit in quotes: "2" is dotted, while the bare number 1 is ignored. A style
    // that isn't an object gives the default.
    const StyleCase styles[] = {
        {R"({"width":12})", {"#f2cc60", 8, DrawingLineStyle::Solid, "#ffffff"}},
        {R"({"width":"3"})", {"#f2cc60", 1.5, DrawingLineStyle::Solid, "#ffffff"}},
        {R"({"color":"red","text_color":"#ABCDEF"})", {"#f2cc60", 1.5, DrawingLineStyle::Solid, "#ABCDEF"}},
        {R"({"line_style":"dashed"})", {"#f2cc60", 1.5, DrawingLineStyle::Dashed, "#ffffff"}},
        {R"({"line_style":"2"})", {"#f2cc60", 1.5, DrawingLineStyle::Dotted, "#ffffff"}},
        {R"({"line_style":1})", {"#f2cc60", 1.5, DrawingLineStyle::Solid, "#ffffff"}},
        {R"({"line_style":"wavy"})", {"#f2cc60", 1.5, DrawingLineStyle::Solid, "#ffffff"}},
        {R"("#123456")", {}},
    };
    for (const StyleCase& c : styles) EXPECT_EQ(DrawingStore::ParseStyle(JsonDocument::Parse(c.json)), c.want) << c.json;
    EXPECT_EQ(DrawingStore::KindName(static_cast<DrawingKind>(99)), "RECTANGLE");
}

TEST(DrawingStore, LoadSkipsBadMembersAndKeepsBrokenFilesAside) {
    TempFolder folder;
    const fs::path path = folder / "drawings.json";
    EXPECT_TRUE(DrawingStore::Load(path).empty());  // missing: empty, nothing made
    // Only C survives, with one of its two drawings: A and B aren't lists, D is empty, and the
    // second drawing in C has an unknown kind.
    WriteAll(path, R"({"A":{"x":1},"B":5,"C":[{"kind":"HORIZONTAL_LINE","points":[[1,2]]},{"kind":"X"}],"D":[]})");
    const DrawingMap map = DrawingStore::Load(path);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.Find("C")->size(), 1u);

    // An empty file, a list at the top level, a file cut short, and bad JSON after a byte order
    // mark. An empty file counts as broken, unlike a missing one, which loads quietly as no
    // drawings.
    for (const char* broken : {"", "[1,2]", "{\"A\": [", "\xEF\xBB\xBF{\"A\":}"}) {
        // A new folder each time, so the single file found below is the one this round set aside.
        TempFolder f;
        const fs::path p = f / "drawings.json";
        WriteAll(p, broken);
        const DrawingStore::Loaded loaded = DrawingStore::LoadWithWarning(p);
        EXPECT_TRUE(loaded.Drawings.empty());
        EXPECT_NE(loaded.Warning.find("los dibujos"), std::string::npos) << broken;
        // The broken file is renamed, not deleted: its old name is free for the next save and its
        // content can still be recovered.
        EXPECT_FALSE(fs::exists(p)) << broken;
        const auto files = vc::test::FilesIn(f.Path(), "");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].rfind("drawings.json.corrupt-", 0), 0u) << files[0];
    }
}

TEST(DrawingFileStore, SavesMergeAndAnnounceTheNewList) {
    TempFolder folder;
    const fs::path path = folder / "sub" / "drawings_pane_top.json";
    DrawingFileStore& store = DrawingFileStore::For(path);
    // Two spellings of one path must give the same object. With two stores on one file, a listener
    // on one wouldn't hear changes made through the other.
    EXPECT_EQ(&store, &DrawingFileStore::For(folder / "sub" / ".." / "sub" / "drawings_pane_top.json"));
    std::vector<std::pair<std::string, const void*>> heard;
    const auto connection = store.Replaced.connect(
        [&](const std::string& symbol, const DrawingList&, const void* source) { heard.emplace_back(symbol, source); });
    // Only the addresses are used, as marks of who made the change; the values don't matter.
    int chartA = 0, chartB = 0;
    const DrawingList es = *EveryKind().Find("ESZ6");
    store.Replace("ESZ6", es, &chartA);
    // Saving NQZ6 must keep the ESZ6 list already in the file, hence two members in the load that
    // follows.
    store.Replace("NQZ6", {es[0]}, &chartB);
    const DrawingMap both = DrawingStore::Load(path);
    EXPECT_EQ(both.size(), 2u);
    store.Replace("ESZ6", {}, &chartA);  // an empty list removes the member
    EXPECT_EQ(DrawingStore::Load(path).Find("ESZ6"), nullptr);
    // Each Replace announces once, the one with the empty list too, and passes on the source it
    // was given.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[1], (std::pair<std::string, const void*>{"NQZ6", &chartB}));
    vc::test::AllSaved();
    EXPECT_TRUE(fs::exists(path));
}

}  // namespace drawing_store_test
