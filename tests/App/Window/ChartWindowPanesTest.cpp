/*
 * Exercises the three charts of a window together: how the side panes follow or leave the main
 * timeframe, and how the chips, gears, legends and dialogs around the charts act on them. The
 * fixture opens windows over one temporary folder, so windows opened in the same case share the
 * preferences and indicators files and can be saved, reopened or set against each other. A case
 * changes something through a control or signal, waits in the event loop for the frame or snapshot
 * that results, and then reads the window, the renderer or the file. A window closed during a case
 * must also leave the fixture's list.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

#include "App/Chart/AutoFollowButton.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/IndicatorLegend.h"
#include "App/Chart/LowerTimeframeWindow.h"
#include "App/Chart/PanelSettingsButton.h"
#include "App/Chart/SidePane.h"
#include "App/Chart/TimeframeChips.h"
#include "App/Window/ChartWindow.h"
#include "App/Feeds/SimulatedFeedDriver.h"
#include "App/Indicators/IndicatorCatalogDialog.h"
#include "App/Indicators/IndicatorSettingsDialog.h"
#include "Core/Indicators/Classic/BollingerSettings.h"
#include "Core/Indicators/OrderFlow/VwapSettings.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/ChartGroup.h"
#include "Core/Market/Timeframes.h"
#include "Core/Rendering/FrameLabels.h"
#include "Core/Settings/PreferencesStore.h"
#include "Core/Settings/WorkspaceLayoutStore.h"
#include "Support/FileText.h"
#include "Support/FramesShown.h"
#include "Support/MenuEntries.h"
#include "Support/Pictures.h"
#include "Support/RunUntil.h"
#include "Support/ScreenSize.h"
#include "Support/Saved.h"
#include "Support/TempFolder.h"

namespace chart_window_panes_test {

using vc::app::ChartWindow;
using vc::core::market::Timeframes;
using vc::core::settings::WindowLayout;
namespace fs = std::filesystem;

// Asks the chart group which timeframes the panes have under the current main one and gives them
// top first, such as "H1,D1" for M5.
std::string SideCodes(const ChartWindow& w) {
    const auto sides = w.Group().SideTimeframesFor(w.Timeframe());
    return std::string(sides[0].Code) + "," + std::string(sides[1].Code);
}

// Compares the whole label and returns null when the row has no such chip, so a caller can also
// assert that a chip is present.
QPushButton* ChipOf(vc::app::chart::TimeframeChips* row, const QString& label) {
    for (auto* chip : row->Chips())
        if (chip->text() == label) return chip;
    return nullptr;
}

class ChartWindowPanesTest : public ::testing::Test {
protected:
    // Each call opens another window on the same files. The layout is optional; without one the
    // window starts from its own defaults.
    ChartWindow* Open(std::optional<WindowLayout> layout = std::nullopt) {
        ChartWindow::Inputs inputs;
        inputs.DataFolder = folder_.Path();
        inputs.Symbol = "ES";
        inputs.SimulationSeed = 3;
        inputs.PreferencesFile = folder_.Path() / "preferences.json";
        inputs.Layout = std::move(layout);
        inputs.IndicatorsFile = IndicatorsFile();
        auto* window = new ChartWindow(std::move(inputs));
        window->show();
        windows_.push_back(window);
        return window;
    }
    // Closing makes each window delete itself later, and sending the posted deletes completes that
    // here, before the folder is removed with the members.
    ~ChartWindowPanesTest() override {
        for (auto* w : windows_) w->CloseConfirmed();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    fs::path IndicatorsFile() const { return folder_.Path() / "indicators.json"; }
    // A known start for most cases: M5 in a window of 1400 by 800, wide enough for the side panes
    // to show.
    static WindowLayout OnM5() {
        WindowLayout l;
        l.Symbol = "ES";
        l.TimeframeCode = "M5";
        l.Width = 1400;
        l.Height = 800;
        return l;
    }
    vc::test::TempFolder folder_;
    // Holds the windows that are still open. A case that closes one itself has to erase it here,
    // or the destructor would call into a deleted window.
    std::vector<ChartWindow*> windows_;
};

// Walks both panes through following and pinned states, then through the workspace file. Under
// automatic choice M5 gives H1 and D1, and M15 gives H4 and D1, so a pane left on H4 under M5 must
// be pinned.
TEST_F(ChartWindowPanesTest, PanesFollowTheMainTimeframeUntilPinnedAndTheLayoutKeepsThePins) {
    ChartWindow* w = Open(OnM5());
    EXPECT_EQ(SideCodes(*w), "H1,D1");
    EXPECT_TRUE(w->Side(0)->AutoFollow()->IsOn());
    w->ChangeTimeframe(Timeframes::M15);
    EXPECT_EQ(SideCodes(*w), "H4,D1");
    // A pane that follows takes the default days of its new timeframe along with the timeframe
    // itself.
    EXPECT_EQ(w->Side(0)->HistoryDays(), Timeframes::H4.DefaultHistoryDays);

    // "Auto" pins the top pane where it is; the bottom one keeps following.
    w->Side(0)->AutoFollow()->click();
    EXPECT_FALSE(w->Side(0)->AutoFollow()->IsOn());
    // Back on M5 the top pane would show H1 if it still followed; H4 proves the pin.
    w->ChangeTimeframe(Timeframes::M5);
    EXPECT_EQ(SideCodes(*w), "H4,D1");
    // Another chip of the bottom pane pins it there with that timeframe's default days.
    ASSERT_NE(ChipOf(w->Side(1)->Chips(), "D1"), nullptr);
    w->Side(1)->Chips()->AddMenu()->actions()[0]->trigger();  // M1 joins the bottom row
    // M1 had to be added to the row first: a pane offers as chips just the timeframes in its row.
    ChipOf(w->Side(1)->Chips(), "M1")->click();
    EXPECT_EQ(SideCodes(*w), "H4,M1");
    EXPECT_FALSE(w->Side(1)->AutoFollow()->IsOn());
    EXPECT_EQ(w->Side(1)->HistoryDays(), Timeframes::M1.DefaultHistoryDays);

    // Through the workspace file and back: both pins survive.
    const fs::path file = folder_.Path() / "workspace.json";
    vc::core::settings::WorkspaceLayoutStore(file).Save({{w->CaptureLayout()}});
    const auto loaded = vc::core::settings::WorkspaceLayoutStore(file).Load();
    ASSERT_EQ(loaded.Windows.size(), 1u);
    // A pinned pane is saved by its code. An empty string marks a pane that follows, as the last
    // check shows.
    EXPECT_EQ(loaded.Windows[0].SideTimeframes, (std::vector<std::string>{"H4", "M1"}));
    ChartWindow* again = Open(loaded.Windows[0]);
    EXPECT_EQ(SideCodes(*again), "H4,M1");
    EXPECT_FALSE(again->Side(0)->AutoFollow()->IsOn());
    // Switching the button on again takes effect at once, without waiting for the next change of
    // the main timeframe.
    again->Side(0)->AutoFollow()->click();  // follows again: H1 for M5
    EXPECT_EQ(SideCodes(*again), "H1,M1");
    EXPECT_EQ(again->CaptureLayout().SideTimeframes, (std::vector<std::string>{"", "M1"}));
}

// A code that names no timeframe is treated like the empty one, so the pane follows. Days that
// cannot be used, 99999 as well as 0, give way to the default of the pane's timeframe.
TEST_F(ChartWindowPanesTest, UnknownSavedSideTimeframesAndDaysFallBack) {
    WindowLayout layout = OnM5();
    layout.SideTimeframes = {"Z9", ""};
    layout.SideHistoryDays = {99999, 0};
    ChartWindow* w = Open(layout);
    EXPECT_EQ(SideCodes(*w), "H1,D1");
    EXPECT_TRUE(w->Side(0)->AutoFollow()->IsOn());
    EXPECT_TRUE(w->Side(1)->AutoFollow()->IsOn());
    EXPECT_EQ(w->Side(0)->HistoryDays(), Timeframes::H1.DefaultHistoryDays);
    EXPECT_EQ(w->Side(1)->HistoryDays(), Timeframes::D1.DefaultHistoryDays);

    // A pane's own choice of days reaches the group that loads its history.
    QComboBox* selector = w->Side(1)->HistorySelector();
    selector->setCurrentIndex(selector->findData(365));
    // The sinks are in pane order, so index 1 is the bottom pane whose selector was just changed.
    EXPECT_EQ(w->Group().SideHistorySinks(w->Timeframe())[1].HistoryDays, 365);
    EXPECT_EQ(w->CaptureLayout().SideHistoryDays, (std::vector<std::int32_t>{Timeframes::H1.DefaultHistoryDays, 365}));
}

// No preferences file exists at the start, so the row shows a default choice. The first click
// stores that choice as it stands, "M5,M15"; otherwise the row could change under the user along
// with the main timeframe.
TEST_F(ChartWindowPanesTest, MainChipsFreezeAnEmptyListAndAddsAreSaved) {
    ChartWindow* w = Open(OnM5());
    ASSERT_NE(ChipOf(w->MainChips(), "M15"), nullptr);  // M5 and its default companion
    ChipOf(w->MainChips(), "M15")->click();
    EXPECT_EQ(w->Timeframe().Code, "M15");
    EXPECT_EQ(w->Preferences().QuickTimeframes, "M5,M15");
    ASSERT_EQ(w->MainChips()->Chips().size(), 2u);
    // Adding H4 stores the codes in table order.
    for (QAction* a : w->MainChips()->AddMenu()->actions())
        if (a->text() == "H4") a->trigger();
    // H4 was added last and also comes last by length; the file is read by a separate store to see
    // what was really written.
    EXPECT_EQ(vc::core::settings::PreferencesStore(folder_.Path() / "preferences.json").Load().QuickTimeframes,
              "M5,M15,H4");
}

// Every chip of a row is on screen inside its row, and the row inside the window.
void ExpectChipsOnScreen(const ChartWindow& w, vc::app::chart::TimeframeChips* row, const char* which) {
    SCOPED_TRACE(which);
    // A fatal assertion leaves just this helper and not the calling test, so the caller goes on to
    // the next row.
    ASSERT_FALSE(row->Chips().empty());
    for (QWidget* chip : row->Chips()) {
        SCOPED_TRACE(chip->objectName().toStdString());
        EXPECT_TRUE(chip->isVisible());
        EXPECT_GE(chip->width(), 46);
        // Brings the chip into the row's coordinates, where the row's own rectangle starts at zero
        // and can be compared directly.
        const QRect onRow(chip->mapTo(row, QPoint(0, 0)), chip->size());
        EXPECT_TRUE(row->rect().contains(onRow)) << onRow.x() << "," << onRow.width() << " in " << row->width();
        // Checks the left edge, where a row that has grown too wide would slide out of the window.
        EXPECT_GE(row->mapTo(&w, QPoint(0, 0)).x(), 0);
    }
}

// The three rows are measured after the opening, after a new timeframe and after a new symbol,
// since each change can lay the rows out again.
TEST_F(ChartWindowPanesTest, ChipRowsStayOnScreenAfterAChipOrAnAssetChange) {
    ChartWindow* w = Open(OnM5());
    w->resize(1400, 800);
    ASSERT_TRUE(vc::test::RunUntil([&] { return w->MainChart()->isVisible(); }));
    const auto expectAllRows = [&](const char* when) {
        SCOPED_TRACE(when);
        // The condition is never true, so this simply runs the event loop for 100 ms and lets
        // pending layouts settle before anything is measured.
        vc::test::RunUntil([] { return false; }, std::chrono::milliseconds(100));
        ExpectChipsOnScreen(*w, w->MainChips(), "main");
        ExpectChipsOnScreen(*w, w->Side(0)->Chips(), "top");
        ExpectChipsOnScreen(*w, w->Side(1)->Chips(), "bottom");
    };
    expectAllRows("opened");
    ChipOf(w->MainChips(), "M15")->click();
    expectAllRows("after M15");
    w->ShowSymbol("NQ");
    expectAllRows("after NQ");
}

// Keeps the zoom at 0.90 and varies the height of the price rows, then turns the footprint off.
// The hint stays the same in the first two rounds while the note must come and go.
TEST_F(ChartWindowPanesTest, ThePanelSettingsSayWhyTheChartShowsBarsAtAZoomThatAsksForNumbers) {
    using Outcome = vc::app::chart::FootprintRenderer::NumbersReport::Outcome;
    ChartWindow* w = Open(OnM5());
    w->resize(1400, 800);
    auto* chart = w->MainChart();
    auto* gear = w->AllPanelSettings()[0];
    ASSERT_TRUE(vc::test::RunUntil([&] { return chart->FramesPainted() > 0; }));
    // The scale to set, the outcome the renderer must report for it, and whether the panel then
    // has to show its note.
    struct NoteCase {
        double VerticalScale;
        Outcome Expected;
        bool Note;
    };
    // At zoom 0.90 (numbers from 0.50): price rows of 4 px are too low for the numbers, 24 px are not.
    for (const NoteCase c : {NoteCase{0.3, Outcome::RowsTooLow, true}, NoteCase{1.8, Outcome::Shown, false}}) {
        SCOPED_TRACE(c.VerticalScale);
        // The row height grows with the vertical scale: 0.3 gives 4 px, and 1.8, six times as
        // much, gives 24 px.
        chart->RestoreZoom({0.9, c.VerticalScale, false});
        // The outcome is known once a frame has been painted at the new zoom, so the panel must
        // not be opened before that.
        ASSERT_TRUE(vc::test::RunUntil([&] { return chart->Renderer().LastNumbers().Result == c.Expected; }));
        gear->Open();
        EXPECT_EQ(gear->ZoomHint()->text(), "Zoom actual: 0.90");
        EXPECT_EQ(gear->NumbersNote()->isVisible(), c.Note);
        if (c.Note) {
            EXPECT_TRUE(gear->NumbersNote()->text().startsWith("Ahora se ven barras: cada fila de precio mide 4.0 px"))
                << gear->NumbersNote()->text().toStdString();
        }
        gear->Flyout()->hide();
    }
    // Candles without footprint: no numbers to show, and the note says so.
    w->SetFootprintMode(false);
    // Opened straight after the switch, with no wait for a frame: this text must follow from the
    // mode and not from the last painted numbers.
    gear->Open();
    EXPECT_EQ(gear->NumbersNote()->text(), "El gráfico está en velas, sin footprint: no hay cifras que mostrar.");
    gear->Flyout()->hide();
}

// On a 1920 × 1080, 1280 × 800 or 1100 × 700 screen filled by the window, each chart's gear opens
// its settings inside the screen, every part of them whole, the side panes' gears at the right
// edge too.
TEST_F(ChartWindowPanesTest, EachGearOpensItsSettingsInsideTheScreen) {
    using vc::test::ScreenSize;
    for (const QSize size : {QSize(1920, 1080), QSize(1280, 800), QSize(1100, 700)}) {
        SCOPED_TRACE(size.width());
        // Lives for one round, so each size is in force before the round's window is opened and
        // until that window has been closed.
        const ScreenSize screen(size.width(), size.height());
        ASSERT_EQ(ScreenSize::Area().size(), size);
        ChartWindow* w = Open(OnM5());
        w->showMaximized();
        // Maximising takes effect through the event loop; the places measured below are final once
        // the frame fills the screen area.
        ASSERT_TRUE(vc::test::RunUntil([&] { return w->frameGeometry() == ScreenSize::Area(); }));
        vc::test::RunUntil([&] { return w->MainChart()->FramesPainted() > 0; });
        // Counts the gears tried, as a loop in which each gear was skipped as hidden would
        // otherwise pass without checking anything.
        int opened = 0;
        for (auto* gear : w->AllPanelSettings()) {
            if (!gear->isVisible()) continue;
            gear->click();
            QFrame* flyout = gear->Flyout();
            ASSERT_TRUE(flyout->isVisible());
            int whole = 0;
            for (QWidget* part : flyout->findChildren<QWidget*>()) {
                // Asks whether the part would show inside the flyout, which leaves out those
                // hidden on purpose, such as a note with nothing to say.
                if (!part->isVisibleTo(flyout)) continue;
                EXPECT_TRUE(ScreenSize::Whole(part)) << opened << " " << part->metaObject()->className();
                ++whole;
            }
            EXPECT_GE(whole, 4);  // title, zoom box, hint, button at least
            flyout->hide();
            ++opened;
        }
        // The side panes show beside the main chart from 1280 pixels on.
        EXPECT_GE(opened, size.width() >= 1280 ? 3 : 1);
        // Closes this round's window and takes it off the list, so that the next size starts with
        // a new one and the destructor does not touch a deleted window.
        w->CloseConfirmed();
        windows_.erase(std::find(windows_.begin(), windows_.end(), w));
    }
}

// Each pane has to reach the length of its own history, and its candles must then follow one
// another without a gap.
TEST_F(ChartWindowPanesTest, OnSimulatedTicksEachSidePaneGetsTheHistoryItsDaysAskFor) {
    ChartWindow* w = Open(OnM5());
    for (int pane = 0; pane < ChartWindow::SidePaneCount; ++pane) {
        const auto timeframe = w->Group().SideTimeframe(pane, w->Timeframe());
        SCOPED_TRACE(std::string(timeframe.Code));
        // The days become a number of candles through the timeframe's seconds: 30 days of H1 would
        // ask for 30 × 86400 / 3600 = 720, lowered to the driver's limit if that is smaller.
        const int days = w->Side(pane)->HistoryDays();
        // The days asked for (at most the driver's limit of older candles), not just the few
        // candles that the main chart's 200 M5 candles of trades span.
        const int wanted = std::min(days * 86400 / timeframe.Seconds, vc::app::feeds::SimulatedFeedDriver::MaxSideHistoryCandles);
        auto& engine = *w->Side(pane)->Engine();
        ASSERT_TRUE(vc::test::RunUntil([&] { return engine.Latest()->Candles.Count() >= wanted; }))
            << engine.Latest()->Candles.Count() << " of " << wanted;
        const auto& candles = engine.Latest()->Candles;
        // Starts at 1 because each candle is checked against the one before it. The opening time
        // must be exactly the next one, so a gap, a repeat or a wrong order would fail.
        for (int i = 1; i < static_cast<int>(candles.Count()); ++i)
            ASSERT_EQ(candles[i].OpenTime(), timeframe.NextOpenTime(candles[i - 1].OpenTime())) << i;
    }
}

// Both windows load their preferences before either saves, so the second one holds an old record
// when it writes.
TEST_F(ChartWindowPanesTest, TwoWindowsSavingPreferencesKeepEachOthersChanges) {
    ChartWindow* first = Open(OnM5());
    ChartWindow* second = Open(OnM5());
    auto a = first->Preferences();
    a.NumbersMinZoom = 1.5;
    first->SavePreferences(a);
    auto b = second->Preferences();
    b.ShowCandlePointOfControl = !b.ShowCandlePointOfControl;
    // A save that wrote the whole record would put the old zoom back over 1.5. Both changes
    // survive because the save brings in what this window changed and keeps the rest of the file.
    second->SavePreferences(b);
    const auto saved = vc::core::settings::PreferencesStore(folder_.Path() / "preferences.json").Load();
    EXPECT_EQ(saved.NumbersMinZoom, 1.5);
    EXPECT_EQ(saved.ShowCandlePointOfControl, b.ShowCandlePointOfControl);
    EXPECT_NE(second->Preferences().NumbersMinZoom, 1.5);  // each window applies its own record
}

// Raises the legends' signals directly and checks the lists they act on; the second half opens the
// legends for a picture.
TEST_F(ChartWindowPanesTest, LegendsListTheIndicatorsAndActOnTheList) {
    ChartWindow* w = Open(OnM5());
    const auto legends = w->AllLegends();
    ASSERT_EQ(legends.size(), 3u);
    for (auto* legend : legends) EXPECT_TRUE(legend->IsCollapsed());
    // The defaults may already hold an EMA, so the case counts from what is there: adding the same
    // kind again must give one more and not replace the first.
    const int before = w->Indicators().Count("ema");
    Q_EMIT legends[0]->AddRequested(QStringLiteral("ema"));
    EXPECT_EQ(w->Indicators().Count("ema"), before + 1);
    EXPECT_EQ(legends[0]->Active().Items(), w->Indicators().Items());
    // The third legend belongs to the bottom pane, so the change must land in the list of Side(1).
    Q_EMIT legends[2]->VisibilityChanged(QStringLiteral("vwap"), false);
    EXPECT_FALSE(w->Side(1)->Indicators().Find("vwap")->Visible);

    for (auto* legend : legends) legend->ToggleCollapsed();
    w->resize(1500, 900);
    ASSERT_TRUE(vc::test::RunUntil([&] { return w->MainChart()->isVisible(); }));
    // Lets the charts load and paint for a second and a half; it serves the picture and nothing is
    // asserted on it.
    vc::test::RunUntil([] { return false; }, std::chrono::milliseconds(1500));
    vc::test::KeepPicture(w->grab().toImage(), "chart_window_chrome.png");
}

// Bollinger bands added from the legend's menu or from the catalogue: drawn at once, or, while the
// heads-up display says the market is not ranging (the bands' default shows them only then), a
// notice says so; with that switch off the bands' yellow is in the chart.
TEST_F(ChartWindowPanesTest, AnIndicatorAddedFromAMenuIsDrawnOrANoticeSaysWhyNot) {
    using vc::core::indicators::BollingerSettings;
    enum class Route { Legend, Catalogue };
    // Each route gets a window of its own, as the indicator added by the first would otherwise
    // already be there for the second.
    for (const Route route : {Route::Legend, Route::Catalogue}) {
        SCOPED_TRACE(static_cast<int>(route));
        ChartWindow* w = Open(OnM5());
        w->resize(1400, 800);
        auto* chart = w->MainChart();
        // Waits for the loaded chart, so that the answer below comes from a market state and not
        // from an empty chart.
        ASSERT_TRUE(vc::test::RunUntil([&] { return !w->MainShield()->isVisible() && chart->FramesPainted() > 0; }));
        if (route == Route::Legend) {
            QMenu* menu = w->AllLegends()[0]->OpenAddMenu();
            ASSERT_NE(menu, nullptr);
            for (QAction* entry : menu->actions())
                if (entry->text() == QStringLiteral("Bandas de Bollinger")) entry->trigger();
        } else {
            vc::test::MenuEntry(*w, QStringLiteral("&Configuración"), QStringLiteral("Catálogo de indicadores…"))->trigger();
            auto* catalogue = w->findChild<vc::app::indicators::IndicatorCatalogDialog*>();
            ASSERT_NE(catalogue, nullptr);
            catalogue->CardOf("bollinger")->Add->click();
            catalogue->close();
        }
        // Points into the window's list of indicators. It is used until ApplyIndicators replaces
        // that list and must not be read after that.
        const auto* added = w->Indicators().Find("bollinger");
        ASSERT_NE(added, nullptr);
        // Counts as drawn when the newest snapshot has an overlay for the bands with closed
        // points; an overlay that is present but empty does not count.
        const auto drawn = [&] {
            const auto snapshot = chart->Engine()->Latest();
            if (snapshot->Overlays)
                for (const auto& overlay : *snapshot->Overlays)
                    if (overlay.Key == "bollinger" && !overlay.Closed.IsEmpty()) return true;
            return false;
        };
        const QString notice = QStringLiteral("Bandas de Bollinger: se dibujan solo con el mercado en rango");
        // Either result can be right, depending on the simulated market at that moment, so the
        // wait ends with whichever comes first.
        ASSERT_TRUE(vc::test::RunUntil([&] { return drawn() || w->NoticeText().startsWith(notice); }, std::chrono::seconds(5)))
            << w->NoticeText().toStdString();
        const auto hud = chart->Engine()->Latest()->Hud;
        ASSERT_TRUE(hud);
        // Ties the two together: the notice must be there exactly when the market is not ranging,
        // and a notice beside a ranging market fails as well.
        EXPECT_EQ(w->NoticeText().startsWith(notice), !hud->IsRanging()) << w->NoticeText().toStdString();

        const auto yellow = [&] {
            const QImage image = chart->grab().toImage();
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Accepts a band around the colour and not one exact value, for instance green
                    // from 195 to 233, since smoothed edges mix with the background.
                    if (c.red() > 230 && std::abs(c.green() - 214) < 20 && c.blue() < 40) ++count;
                }
            return count;
        };
        // Measured before the switch is changed, to show that the yellow counted later really
        // comes from the bands.
        if (!hud->IsRanging()) EXPECT_LT(yellow(), 20);
        if (route == Route::Legend) vc::test::KeepPicture(w->grab().toImage(), "indicator-added-notice.png");

        // Works on a copy of the settings; the window changes when the new list is applied below.
        auto settings = *added->Settings.TryAs<BollingerSettings>();
        settings.OnlyWhenRanging = false;
        w->ApplyIndicators(w->Indicators().SetSettings(added->Id(), settings), false);
        EXPECT_TRUE(vc::test::RunUntil([&] { return yellow() > 100; })) << yellow();
        w->CloseConfirmed();
        windows_.erase(std::find(windows_.begin(), windows_.end(), w));
    }
}

// Opens the legends, two oscillators and the inset at once, the tightest case for space, and then
// looks for texts that meet on each of the three charts.
TEST_F(ChartWindowPanesTest, NoChartTextMeetsTheOpenLegendsAndTheLowerTimeframeInsetStaysOffTheOscillators) {
    using vc::core::rendering::FrameLabels;
    ChartWindow* w = Open(OnM5());
    w->resize(1400, 800);
    auto preferences = w->Preferences();
    preferences.LowerTimeframeWindow = true;
    w->SavePreferences(preferences);
    const auto legends = w->AllLegends();
    Q_EMIT legends[0]->AddRequested(QStringLiteral("rsi"));
    Q_EMIT legends[0]->AddRequested(QStringLiteral("macd"));
    for (auto* legend : legends) legend->ToggleCollapsed();  // open: the rows show
    auto* main = w->MainChart();
    // RSI and MACD each get a panel of their own, so a layout with two panels shows that both
    // additions have reached the painted frame.
    ASSERT_TRUE(vc::test::RunUntil([&] { return main->LastLayout() && main->LastLayout()->OscillatorPanels == 2; }));
    const std::vector<vc::app::chart::FootprintChartControl*> charts = w->AllCharts();
    for (std::size_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        auto* chart = charts[c];
        // Legend and chart are both mapped to the window and then subtracted, which gives the
        // legend's place on the chart without relying on one being the parent of the other.
        const QRect legend(legends[c]->mapTo(w, QPoint(0, 0)) - chart->mapTo(w, QPoint(0, 0)), legends[c]->size());
        // The frame painted after the legend opened knows its place; no text of it meets another.
        ASSERT_TRUE(vc::test::RunUntil([&] {
            const FrameLabels labels = chart->Renderer().LastLabels();
            // The renderer keeps the place of the legend among its labels. Once the height there
            // equals the open legend's, the frame was painted after the opening and can be judged.
            for (const auto& label : labels.All())
                if (label.What == FrameLabels::Kind::Legend && std::lround(label.Rect.Height) == legend.height()) return true;
            return false;
        })) << legend.height();
        // The next frame as the screen shows it (with the inset where it lies once the frame is
        // handed over).
        vc::test::FrameWatch watch(chart, [&](const FrameLabels& labels) {
            // The inset lies over the main chart, so its place is passed for index 0 and left out
            // for the side panes.
            return vc::test::FaultsAsShown(labels, c == 0 ? vc::test::PlaceOver(chart, w->LowerTimeframe()) : std::nullopt);
        });
        // At least one new frame must be seen, or an empty list of faults would prove nothing.
        ASSERT_TRUE(vc::test::RunUntil([&] { return watch.Frames() > 0; }));
        for (const std::string& fault : watch.Faults()) ADD_FAILURE() << fault;
    }
    // The inset lies in the price pane, its top clear of the header and the heads-up display.
    auto* inset = w->LowerTimeframe();
    ASSERT_TRUE(inset->isVisible());
    // The inset's rectangle in the main chart's coordinates, computed anew at each call because
    // the layout may still move it.
    const auto place = [&] { return QRect(inset->mapTo(w, QPoint(0, 0)) - main->mapTo(w, QPoint(0, 0)), inset->size()); };
    // Once the holder's layout has run.
    EXPECT_TRUE(vc::test::RunUntil([&] { return place().bottom() <= main->LastLayout()->PlotHeight; }))
        << place().bottom() << " " << main->LastLayout()->PlotHeight;
    // Allows one pixel for rounding.
    EXPECT_GE(place().top(), vc::app::chart::LowerTimeframeWindow::TopClearance - 1);
    vc::test::KeepPicture(w->grab().toImage(), "chart_window_open_legends.png");
}

TEST_F(ChartWindowPanesTest, TheSettingsDialogPreviewsLiveAndClosingRestoresWithoutWriting) {
    // Written before the window opens, so there is a file whose text can be compared after each
    // way of leaving the dialog.
    vc::core::indicators::ActiveIndicators::Defaults().Save(IndicatorsFile());
    const std::string before = vc::test::ReadSaved(IndicatorsFile());
    ChartWindow* w = Open(OnM5());
    const auto opening = w->Indicators();
    for (const char* how : {"close", "cancel"}) {
        SCOPED_TRACE(how);
        w->OpenSettings("vwap");
        auto* dialog = w->findChild<vc::app::indicators::IndicatorSettingsDialog*>();
        ASSERT_NE(dialog, nullptr);
        auto* width = qobject_cast<QSpinBox*>(dialog->EditorOf("LineWidth"));
        width->setValue(5);
        // A second change follows the first, so that leaving has to go back to the state at the
        // opening and not just one step, from 6 to 5.
        width->setValue(6);
        // The preview is already in the window's list while the dialog is open; the file must not
        // know of it yet.
        EXPECT_EQ(w->Indicators().Find("vwap")->Settings.As<vc::core::indicators::VwapSettings>().LineWidth, 6);
        if (std::string(how) == "close") dialog->close();
        else dialog->CancelButton()->click();
        // Deletes the dialog just left, since the next search by type could otherwise return it
        // instead of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(w->Indicators().Items(), opening.Items());
        EXPECT_EQ(vc::test::ReadSaved(IndicatorsFile()), before);
    }
    w->OpenSettings("vwap");
    auto* dialog = w->findChild<vc::app::indicators::IndicatorSettingsDialog*>();
    ASSERT_NE(dialog, nullptr);
    qobject_cast<QSpinBox*>(dialog->EditorOf("LineWidth"))->setValue(4);
    dialog->AcceptButton()->click();
    // Loaded from the file and not taken from the window, as accepting is the one way out here
    // that has to write.
    EXPECT_EQ(vc::core::indicators::ActiveIndicators::LoadOrDefaults(IndicatorsFile())
                  .Find("vwap")->Settings.As<vc::core::indicators::VwapSettings>().LineWidth,
              4);
}

}  // namespace chart_window_panes_test
