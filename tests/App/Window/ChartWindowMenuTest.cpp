/*
 * Drives a chart window through its menus, dialogs, keys and signals and checks what comes out of
 * them: the preferences record, the files on disk, the state of the charts and the requests sent
 * to the application. Most cases share a fixture that builds a simulated ES window over a
 * temporary folder; they find a menu entry by its Spanish text, trigger it and wait in the event
 * loop until the dialog is visible. From there the case presses the dialog's own buttons and
 * compares the window's record with the file. Closed dialogs have to be deleted by hand before the
 * same kind is opened again, since the lookup goes by type. The cases that need a connection
 * service or a hotkey store build a window of their own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSpinBox>
#include <QCheckBox>
#include <QTest>

#include "App/Dialogs/AboutDialog.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/LoadingShield.h"
#include "App/Chart/SidePane.h"
#include "App/Window/ChartWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Dialogs/HistoryDaysDialog.h"
#include "App/Window/MenuIcons.h"
#include "App/Replay/ReplayWindow.h"
#include "App/Settings/HotkeysDialog.h"
#include "App/Settings/PreferencesDialog.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Timeframes.h"
#include "Core/Settings/HotkeyStore.h"
#include "Core/Settings/PreferencesStore.h"
#include "Core/Sounds/SoundEvents.h"
#include "Storage/HistoryCache.h"
#include "Support/RunUntil.h"
#include "Support/FileText.h"
#include "Support/MenuEntries.h"
#include "Support/Pictures.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"

using vc::app::ChartWindow;
using vc::app::settings::PreferencesDialog;
namespace fs = std::filesystem;

namespace chart_window_menu_test {


// A simulated ES window on a data folder of the test, its preferences in "preferences.json".
class ChartWindowMenuTest : public ::testing::Test {
protected:
    // The preferences file has to exist before the window is built, so that the window starts with
    // a stop of 5 ticks. The key "kept_unknown" is there for a later case, which checks that a
    // save carries it over.
    ChartWindowMenuTest() {
        vc::test::WriteAll(PreferencesFile(), R"({"default_stop_ticks": 5, "kept_unknown": [1, 2]})");
        ChartWindow::Inputs inputs;
        inputs.DataFolder = folder_.Path();
        inputs.Symbol = "ES";
        inputs.SimulationSeed = 7;
        inputs.PreferencesFile = PreferencesFile();
        // Held by a plain pointer because the window deletes itself once it has closed; nothing in
        // the fixture may delete it.
        window_ = new ChartWindow(std::move(inputs));
        window_->show();
    }
    ~ChartWindowMenuTest() override {
        window_->CloseConfirmed();
        // Qt carries out a deferred delete when control returns to the event loop, and no loop
        // runs here. Sending the posted deletes by hand destroys the window before the next test
        // begins.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    fs::path PreferencesFile() const { return folder_.Path() / "preferences.json"; }
    // Callers give the texts with their ampersand, ellipsis and tabbed shortcut. An entry that
    // does not exist gives null, which the check for the workspace entry relies on.
    QAction* Entry(const QString& menu, const QString& entry) { return vc::test::MenuEntry(*window_, menu, entry); }
    // Polls until a child of this type exists and is visible. When the wait runs out it returns
    // the last find, which is null or a dialog that is still hidden. findChild gives one match, so
    // an earlier dialog of the same type must be gone before the next one is awaited.
    template <class T>
    T* Dialog() {
        T* found = nullptr;
        vc::test::RunUntil([&] { return (found = window_->findChild<T*>()) != nullptr && found->isVisible(); });
        return found;
    }
    // The menu entry must open the dialog without blocking: trigger() has to return so that the
    // test itself can fill in the boxes and press the buttons.
    PreferencesDialog* OpenPreferences() {
        Entry("&Configuración", "Preferencias…")->trigger();
        return Dialog<PreferencesDialog>();
    }
    QComboBox* HistorySelector() { return window_->findChild<QComboBox*>("historySelector"); }

    // Outlives the window, as the destructor's body closes and deletes the window before the
    // members are destroyed.
    vc::test::TempFolder folder_;
    ChartWindow* window_ = nullptr;
};

// The entries are asserted to exist before the first one is triggered, since an absent entry is a
// null pointer. The two dialogs are then opened one after the other and each is closed by its own
// button.
TEST_F(ChartWindowMenuTest, TheMenuOpensPreferencesHotkeysAndTheAboutBox) {
    ASSERT_NE(Entry("&Configuración", "Preferencias…"), nullptr);
    EXPECT_FALSE(Entry("&Configuración", "Preferencias…")->icon().isNull());
    ASSERT_NE(Entry("&Configuración", "Atajos de teclado…"), nullptr);
    ASSERT_NE(Entry("A&yuda", "Acerca de…"), nullptr);

    Entry("&Configuración", "Atajos de teclado…")->trigger();
    auto* hotkeys = Dialog<vc::app::settings::HotkeysDialog>();
    ASSERT_NE(hotkeys, nullptr);
    // Modal and yet not blocking: the trigger above has already returned while the dialog is still
    // open.
    EXPECT_TRUE(hotkeys->isModal());
    hotkeys->CloseButton()->click();

    Entry("A&yuda", "Acerca de…")->trigger();
    auto* about = Dialog<vc::app::AboutDialog>();
    ASSERT_NE(about, nullptr);
    about->CloseButton()->click();
    EXPECT_FALSE(about->isVisible());
}

// Each round opens the dialog, types 80 over the 5 of the file and leaves in a different way.
// Finding 5 again at the next opening also shows that the dropped value did not live on in a
// dialog.
TEST_F(ChartWindowMenuTest, LeavingThePreferencesWithoutAcceptingChangesNothing) {
    const std::string before = vc::test::ReadAll(PreferencesFile());
    const auto preferences = window_->Preferences();
    for (const char* how : {"cancel", "escape", "close"}) {
        PreferencesDialog* dialog = OpenPreferences();
        ASSERT_NE(dialog, nullptr) << how;
        EXPECT_EQ(dialog->NumberBox("DefaultStopTicks")->value(), 5);
        dialog->NumberBox("DefaultStopTicks")->setValue(80);
        const std::string h = how;
        // The button, the Escape key and the window's close reach the dialog by different routes,
        // and all three have to count as a refusal.
        if (h == "cancel") dialog->CancelButton()->click();
        else if (h == "escape") QTest::keyClick(dialog, Qt::Key_Escape);
        else dialog->close();
        // Removes the dialog just closed; otherwise the next round's search by type could settle
        // on it instead of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Compares the raw text, so even a rewrite with the same values in another layout would be
        // noticed.
        EXPECT_EQ(vc::test::ReadAll(PreferencesFile()), before) << how;
        EXPECT_EQ(window_->Preferences(), preferences) << how;
    }
}

// Changes two numbers and a switch, accepts, and follows them to the three places they must reach:
// the window's record, the file and the renderers of the charts.
TEST_F(ChartWindowMenuTest, AcceptedPreferencesAreWrittenAndAppliedToEveryChart) {
    PreferencesDialog* dialog = OpenPreferences();
    ASSERT_NE(dialog, nullptr);
    dialog->NumberBox("RepaintIntervalMs")->setValue(120);
    dialog->NumberBox("AutoZoomCandles")->setValue(80);
    dialog->CheckBox("ShowCandlePointOfControl")->setChecked(true);
    dialog->AcceptButton()->click();
    EXPECT_EQ(window_->Preferences().RepaintIntervalMs, 120);
    // A separate store reads the file back, so the comparison covers the whole record and not just
    // the three values changed here.
    const auto saved = vc::core::settings::PreferencesStore(PreferencesFile()).Load();
    EXPECT_EQ(saved, window_->Preferences());
    // A save must keep the keys it does not know; this one was put into the file by the fixture.
    EXPECT_NE(vc::test::ReadAll(PreferencesFile()).find("kept_unknown"), std::string::npos);
    for (auto* chart : window_->AllCharts()) EXPECT_TRUE(chart->Renderer().ShowCandlePointOfControl());
}

// Works in two halves with the same wheel event: without the focus the box keeps its entry and the
// page moves, with the focus the box steps to its next entry.
TEST_F(ChartWindowMenuTest, TheWheelScrollsThePreferencesAndChangesOnlyTheControlWithTheFocus) {
    const vc::test::ThemedApplication theme;
    PreferencesDialog* dialog = OpenPreferences();
    ASSERT_NE(dialog, nullptr);
    dialog->setFixedHeight(420);  // the page surely scrolls
    auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("dialogScroll"));
    QComboBox* sound = dialog->SoundBox(std::string(vc::core::sounds::SoundEvents::Events.back().Key));
    ASSERT_TRUE(scroll && sound);
    // Qt::WheelFocus is made of several bits and includes those of StrongFocus. The masked value
    // is therefore compared with the whole mask; a test for non-zero would also reject a box that
    // takes the focus by click or Tab.
    EXPECT_NE(sound->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus);  // the wheel gives it no focus
    scroll->ensureWidgetVisible(sound);
    QCoreApplication::processEvents();
    // Sends one notch downwards, as angles count in eighths of a degree: -120 is -15 degrees. The
    // event goes straight to the box, and if the box ignores it Qt offers it to the parents, up to
    // the scroll area.
    const auto wheelDown = [&] {
        const QPointF at = QPointF(sound->rect().center());
        QWheelEvent down(at, sound->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(sound, &down);
    };
    const int index = sound->currentIndex();
    // An entry has to lie below the current one, or a step down could not show in the last check.
    ASSERT_LT(index + 1, sound->count());
    // Moves the page up by 60 to leave room below. At the bottom of its range the scroll bar could
    // not rise any further and the wheel would seem to have no effect.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->value() - 60);
    // Read back rather than computed, because the scroll bar clamps the value it is given to its
    // range.
    const int scrolled = scroll->verticalScrollBar()->value();
    wheelDown();
    EXPECT_EQ(sound->currentIndex(), index);
    EXPECT_GT(scroll->verticalScrollBar()->value(), scrolled);

    // A widget has the keyboard focus only inside the active window; without this, setFocus would
    // merely note the box for later and hasFocus would stay false.
    QApplication::setActiveWindow(dialog);
    sound->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(sound->hasFocus());
    wheelDown();
    EXPECT_EQ(sound->currentIndex(), index + 1);
    dialog->CancelButton()->click();
}

TEST_F(ChartWindowMenuTest, APreferencesFileThatCannotBeWrittenIsReportedAndTheRecordStillApplies) {
    // A folder occupies the temporary name that the save needs, so the write fails while
    // preferences.json itself stays readable.
    fs::create_directory(folder_.Path() / "preferences.json.tmp");
    const std::string before = vc::test::ReadAll(PreferencesFile());
    auto p = window_->Preferences();
    p.RepaintIntervalMs = 200;
    p.ShowCandlePointOfControl = true;
    window_->SavePreferences(p);
    // The write fails on the file's own thread; its reason comes to the window after.
    const auto told = [&] { return window_->NoticeText().startsWith("No se pudieron guardar las preferencias: "); };
    EXPECT_TRUE(vc::test::RunUntil(told)) << window_->NoticeText().toStdString();
    EXPECT_EQ(window_->Preferences().RepaintIntervalMs, 200);
    EXPECT_TRUE(window_->MainChart()->Renderer().ShowCandlePointOfControl());
    // The failed save must leave the old file whole, neither emptied nor half written.
    EXPECT_EQ(vc::test::ReadAll(PreferencesFile()), before);
}

// Follows the two caches from no files at all, through one stored bar and a file of filler, to a
// clearing that may touch just the history.
TEST_F(ChartWindowMenuTest, CacheSizesAndClearingTheHistoryCache) {
    // The pair is history first, then ticks, in bytes; files that do not exist count as zero.
    EXPECT_EQ(window_->CacheSizes(), std::make_pair(std::int64_t{0}, std::int64_t{0}));
    vc::storage::HistoryCache cache(folder_.Path() / "history.sqlite");
    // The bar opens at 1741962900, a multiple of 300 seconds as an M5 bar must be, and lies
    // between 1741900000 and 1741963300, the bounds given to Store. Store answers 1 for the one
    // bar.
    vc::core::market::FootprintCandle bar(1741962900, 5000, 5002, 4999, 5001, 0.25);
    bar.SetBarVolume(10);
    ASSERT_EQ(cache.Store("ES", "ESM5", vc::core::market::Timeframes::M5, std::vector{bar}, 1741900000, 1741963300), 1);
    // Not a database, just 3000 bytes: the size comes from the file and not from its content.
    vc::test::WriteAll(folder_.Path() / "ticks.sqlite", std::string(3000, 'x'));
    const auto [history, ticks] = window_->CacheSizes();
    EXPECT_EQ(history, static_cast<std::int64_t>(fs::file_size(folder_.Path() / "history.sqlite")));
    EXPECT_EQ(ticks, 3000);

    window_->ClearHistoryCache();
    EXPECT_EQ(window_->NoticeText(), "Caché de histórico borrada: se vuelve a descargar en la próxima conexión.");
    // Asked through the store opened before the clearing, so a handle that is already open must
    // see the empty cache too.
    EXPECT_FALSE(cache.NewestOpenTime("ES", "ESM5", "M5"));
    EXPECT_EQ(fs::file_size(folder_.Path() / "ticks.sqlite"), 3000u);  // recorded ticks are not touched
}

// The failure is met from inside the preferences dialog, and afterwards an edit and an accept in
// that same dialog must still go through.
TEST_F(ChartWindowMenuTest, AHistoryCacheThatCannotBeClearedIsReportedAndTheDialogStaysUsable) {
    fs::create_directory(folder_.Path() / "history.sqlite");  // not a database
    PreferencesDialog* dialog = OpenPreferences();
    ASSERT_NE(dialog, nullptr);
    // The first click just asks; the clearing starts with the separate confirm button, which is
    // found by its object name.
    dialog->ClearButton()->click();
    auto* confirm = dialog->findChild<QPushButton*>("clearCacheConfirm");
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    EXPECT_TRUE(window_->NoticeText().startsWith("No se pudo borrar la caché de histórico: "))
        << window_->NoticeText().toStdString();
    EXPECT_TRUE(dialog->isVisible());
    dialog->NumberBox("DefaultTargetTicks")->setValue(16);
    dialog->AcceptButton()->click();
    EXPECT_EQ(window_->Preferences().DefaultTargetTicks, 16);
}

// The last entry of the selector is a command and not a number of days. The case picks it twice,
// cancelling first and then loading 45 days, and counts the history loads to tell whether the feed
// restarted.
TEST_F(ChartWindowMenuTest, OtroAsksForAnyNumberOfDaysAndCancellingKeepsTheCurrentOnes) {
    QComboBox* selector = HistorySelector();
    // Waits until the shield over the main chart has gone, so that the opening load does not shift
    // the count taken below.
    ASSERT_TRUE(vc::test::RunUntil([&] { return !window_->MainShield()->isVisible(); }));
    const int days = window_->HistoryDays();
    EXPECT_EQ(selector->itemText(selector->count() - 1), "Otro…");
    // A restart of the simulated feed lays the main chart's candles down again.
    const std::int64_t loads = window_->MainEngine().HistoryLoadsPosted();

    selector->setCurrentIndex(selector->count() - 1);
    auto* dialog = Dialog<vc::app::HistoryDaysDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Box()->value(), days);
    dialog->CancelButton()->click();
    EXPECT_EQ(window_->HistoryDays(), days);
    // After cancelling, the selector must stand on the days in force again and not stay on the
    // command that was picked.
    EXPECT_EQ(selector->currentData().toInt(), days);
    EXPECT_EQ(window_->MainEngine().HistoryLoadsPosted(), loads);  // the feed did not restart
    // The cancelled dialog must be gone before the second search, which would otherwise find it
    // first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    selector->setCurrentIndex(selector->count() - 1);
    dialog = Dialog<vc::app::HistoryDaysDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->Box()->setValue(45);
    dialog->LoadButton()->click();
    EXPECT_EQ(window_->HistoryDays(), 45);
    // 45 becomes an entry of the selector with its own data and text, while the command stays at
    // the end of the list.
    EXPECT_EQ(selector->currentData().toInt(), 45);
    EXPECT_EQ(selector->currentText().toStdString(), vc::core::market::Timeframes::DescribeHistoryDays(45));
    EXPECT_EQ(selector->itemText(selector->count() - 1), "Otro…");
    EXPECT_EQ(window_->MainEngine().HistoryLoadsPosted(), loads + 1);  // reloading
    EXPECT_EQ(window_->CaptureLayout().HistoryDays, 45);
}

// Each label is paired with a shorter one that must give the same path, so the table checks the
// grouping without repeating the drawings.
TEST(MenuIconsTest, TheFirstKeyFoundInTheLabelGivesTheIcon) {
    using vc::app::MenuIcons;
    // The twin need not be the start of the label: "meros de contrato" shows that the match is
    // made inside the text, past the accented letter.
    const struct {
        const char* Label;
        const char* Same;  // a label with the same icon; null: no icon
    } cases[] = {
        {"Footprint   ✓", "Footprint"},
        {"Números de contrato en el footprint", "meros de contrato"},
        {"Cerrar todo (órdenes y posición)", "Cerrar todo"},
        {"Cerrar ventana", "Cerrar ventana"},
        {"Catálogo de indicadores…", "indicadores"},
        {"Buscar actualizaciones…", "Buscar"},
        {"Guardar workspace", "Guardar"},
        {"Preferencias…", "Preferencias"},
        {"Atajos de teclado…", "Atajos"},
        {"Acerca de…", "Acerca de"},
        {"Otra cosa", nullptr},
        {"preferencias", nullptr},  // case counts
    };
    for (const auto& k : cases) {
        const auto path = MenuIcons::PathFor(QString::fromUtf8(k.Label));
        if (!k.Same) {
            EXPECT_FALSE(path) << k.Label;
            EXPECT_TRUE(MenuIcons::For(QString::fromUtf8(k.Label)).isNull()) << k.Label;
            continue;
        }
        // Asserted before the comparison below, since two empty results would also be equal.
        ASSERT_TRUE(path) << k.Label;
        EXPECT_EQ(path, MenuIcons::PathFor(QString::fromUtf8(k.Same))) << k.Label;
    }
    // Both labels begin with "Cerrar", so the keys must tell them apart by what follows.
    EXPECT_NE(MenuIcons::PathFor("Cerrar todo"), MenuIcons::PathFor("Cerrar ventana"));
    // One path is pinned in full, so that a changed drawing is noticed as well as a changed
    // grouping.
    EXPECT_EQ(MenuIcons::PathFor("Preferencias…"), "M2.5,5 H13.5 M2.5,11 H13.5 M10,3 V7 M6,9 V13");
}

// The menu is filled when it is about to open, so the signal is raised by hand and no popup
// appears. Call this before reading the menu's actions, and do not keep actions from an earlier
// call.
QStringList ViewMenuTexts(ChartWindow* window) {
    QStringList texts;
    Q_EMIT window->ViewMenu()->aboutToShow();
    for (QAction* a : window->ViewMenu()->actions()) texts << a->text();
    return texts;
}

TEST_F(ChartWindowMenuTest, TheViewMenuIsRebuiltAtEachOpeningAndMovesItsCheckMark) {
    QStringList texts = ViewMenuTexts(window_);
    EXPECT_TRUE(texts.contains(QStringLiteral("Estilo: velas   ✓"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Footprint   ✓")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Pantalla completa\tF11")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Eventos macro en el gráfico   ✓")));
    // The loop runs over the list returned before the trigger. The menu's texts stay as they are
    // until the next opening, which is why they are read again afterwards.
    for (QAction* a : window_->ViewMenu()->actions())
        if (a->text().startsWith(QStringLiteral("Eventos macro"))) a->trigger();
    EXPECT_FALSE(window_->MainChart()->ShowMacroEvents());
    // contains() on a QStringList compares whole entries, so finding the bare text proves that the
    // check mark has gone.
    EXPECT_TRUE(ViewMenuTexts(window_).contains(QStringLiteral("Eventos macro en el gráfico")));
    for (QAction* a : window_->ViewMenu()->actions())
        if (a->text() == QStringLiteral("Estilo: línea")) a->trigger();
    texts = ViewMenuTexts(window_);
    EXPECT_TRUE(texts.contains(QStringLiteral("Estilo: velas")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Estilo: línea   ✓")));
    // One choice in the menu changes the style of the side panes as well; 1 is the renderer's
    // number for the line style.
    for (auto* chart : window_->AllCharts()) EXPECT_EQ(chart->Renderer().ChartStyle(), 1);
    EXPECT_EQ(window_->CaptureLayout().Style, vc::core::settings::ChartStyle::Line);
    // No entry that does nothing: neither the trading panel, the left panel nor the option windows
    // exist without the Interactive Brokers connection service.
    EXPECT_FALSE(texts.join('|').contains(QStringLiteral("Panel")));
    EXPECT_FALSE(texts.join('|').contains(QStringLiteral("opciones")));
}

// The window does not open these windows itself but emits a request, so the case counts signals.
// The replay window is the exception and is looked for on the screen.
TEST_F(ChartWindowMenuTest, MenuEntriesRaiseTheWindowEventsTheApplicationOpens) {
    int diary = 0, gamma = 0;
    QString newWindow;
    QObject::connect(window_, &ChartWindow::DiaryWindowRequested, [&] { ++diary; });
    QObject::connect(window_, &ChartWindow::GammaComparisonWindowRequested, [&] { ++gamma; });
    QObject::connect(window_, &ChartWindow::NewWindowRequested, [&](const QString& s) { newWindow = s; });
    ViewMenuTexts(window_);
    for (QAction* a : window_->ViewMenu()->actions())
        if (a->text() == QStringLiteral("Diario de trades…") || a->text() == QStringLiteral("Comparación gamma Dorade…"))
            a->trigger();
    Entry("&Archivo", "Nueva ventana\tCtrl+N")->trigger();
    EXPECT_EQ(diary, 1);
    EXPECT_EQ(gamma, 1);
    // The request carries the symbol of the window it came from.
    EXPECT_EQ(newWindow, "ES");
    EXPECT_EQ(Entry("&Archivo", "Guardar workspace"), nullptr);  // no workspace hook given
    // The backtest window opens on its own, without a parent window.
    for (QAction* a : window_->ViewMenu()->actions())
        if (a->text() == QStringLiteral("Replay de estrategias…")) a->trigger();
    vc::app::replay::ReplayWindow* backtest = nullptr;
    // The replay window has no parent, so a search below the chart window would not find it; the
    // application's top-level widgets are searched instead.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = dynamic_cast<vc::app::replay::ReplayWindow*>(w)) backtest = r;
    ASSERT_NE(backtest, nullptr);
    EXPECT_EQ(backtest->parentWidget(), nullptr);
    EXPECT_TRUE(backtest->isVisible());
    EXPECT_FALSE(backtest->isModal());
    // Closed here because the fixture's destructor closes the chart window alone.
    backtest->close();
    EXPECT_NE(Entry("&Configuración", "Catálogo de indicadores…"), nullptr);
}

TEST_F(ChartWindowMenuTest, MaximisingTheBottomPaneHidesTheRestAndEscapeBringsBackWhatWasVisible) {
    QWidget* menu = window_->MenuRow();
    QWidget* topPane = window_->Side(0);
    QWidget* bottomPane = window_->Side(1);
    auto* mainChart = window_->MainChart();
    // isVisible() is false for the children until the window is really shown, so the checks below
    // mean something only after this wait.
    ASSERT_TRUE(vc::test::RunUntil([&] { return mainChart->isVisible(); }));
    const double split = window_->CaptureLayout().ChartsSplit;

    // AllCharts() gives the main chart first, then the top and the bottom pane: index 2 belongs to
    // Side(1).
    Q_EMIT window_->AllCharts()[2]->MaximizeRequested();
    EXPECT_TRUE(window_->IsPanelMaximized());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(mainChart->isVisible());
    EXPECT_FALSE(topPane->isVisible());
    EXPECT_TRUE(bottomPane->isVisible());
    // A layout captured while one panel fills the window must hold the earlier split, or a
    // workspace saved in that state would reopen with the wrong proportions.
    EXPECT_EQ(window_->CaptureLayout().ChartsSplit, split);  // the split in force before
    EXPECT_TRUE(vc::test::RunUntil([&] { return bottomPane->width() > window_->width() * 0.9; }));  // fills the window
    // Waits for the loading shield just when pictures are kept; the outcome is not checked, as it
    // matters to the picture and not to the test.
    if (std::getenv("VC_PICTURES_DIR"))
        vc::test::RunUntil([&] { return !window_->Side(1)->Shield()->isVisible(); });
    vc::test::KeepPicture(window_->grab().toImage(), "chart_window_bottom_pane_maximised.png");

    QTest::keyClick(window_->AllCharts()[2], Qt::Key_Escape);
    EXPECT_FALSE(window_->IsPanelMaximized());
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(mainChart->isVisible());
    EXPECT_TRUE(topPane->isVisible());

    // Something hidden before maximising stays hidden; the gesture on the chart toggles back.
    menu->hide();
    // This round starts from the main chart with the menu row already hidden, so restoring must go
    // by what was visible and not simply show everything.
    Q_EMIT mainChart->MaximizeRequested();
    EXPECT_FALSE(bottomPane->isVisible());
    Q_EMIT mainChart->MaximizeRequested();
    EXPECT_FALSE(window_->IsPanelMaximized());
    EXPECT_TRUE(bottomPane->isVisible());
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(ChartWindowMenuTest, KeysReachFixedShortcutsAndHotkeysButNeverFromATextBox) {
    QString newWindow;
    QObject::connect(window_, &ChartWindow::NewWindowRequested, [&](const QString& s) { newWindow = s; });
    // The key events are built here and handed straight to OnKeyDown, so neither the focus nor the
    // event loop plays a part.
    QKeyEvent ctrlN(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
    window_->OnKeyDown(&ctrlN);
    EXPECT_TRUE(ctrlN.isAccepted());
    EXPECT_EQ(newWindow, "ES");
    // "W" buys at the bid by default, but the window has no trading panel: unhandled.
    QKeyEvent w(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QStringLiteral("w"));
    window_->OnKeyDown(&w);
    // A new QKeyEvent starts out accepted, so a false flag here means that OnKeyDown explicitly
    // ignored the key.
    EXPECT_FALSE(w.isAccepted());
    EXPECT_FALSE(window_->RunHotkey("no_such_action"));
}

// With the Interactive Brokers connection service the settings menu opens the connections dialog
// and the view menu offers the greeks and option chain windows, between "POC en las velas" and
// "Diario de trades…".
TEST(ChartWindowMenuEntriesTest, ConnectionsGreeksAndOptionChainAreReachedFromTheMenus) {
    // Declared before the window, which takes its address, and therefore destroyed after it.
    vc::app::connections::IbkrConnection connection(std::nullopt, {std::chrono::hours(1), std::chrono::hours(1),
                                                                   std::chrono::seconds(2)});
    // Becomes null when the dialog is deleted, so the test never holds a dangling pointer to a
    // child of the window.
    QPointer<QDialog> connections;
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    inputs.OptionWindows = true;
    // A plain QDialog is enough to see that the window calls the factory, passes itself as the
    // parent and shows the result.
    inputs.ConnectionsDialogFactory = [&](QWidget* parent) { return connections = new QDialog(parent); };
    ChartWindow window(inputs);
    // The window is a local object; deleting itself on close would destroy it a second time at the
    // end of the scope.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QMenu* settings = nullptr;
    for (QAction* top : window.findChild<QMenuBar*>("menuBar")->actions())
        if (top->text() == "&Configuración") settings = top->menu();
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->actions().front()->text(), "Conexiones…");
    settings->actions().front()->trigger();
    ASSERT_TRUE(connections);
    EXPECT_TRUE(connections->isVisible());
    EXPECT_EQ(connections->parentWidget(), &window);
    connections->close();

    int greeks = 0, chains = 0;
    QObject::connect(&window, &ChartWindow::GreeksWindowRequested, [&] { ++greeks; });
    QObject::connect(&window, &ChartWindow::OptionChainWindowRequested, [&] { ++chains; });
    const QStringList texts = ViewMenuTexts(&window);
    const int poc = static_cast<int>(texts.indexOf(QStringLiteral("POC en las velas")));
    ASSERT_GE(poc, 0) << texts.join('|').toStdString();
    EXPECT_EQ(texts.mid(poc + 1, 3), (QStringList{QStringLiteral("Griegas de opciones…"),
                                                  QStringLiteral("Cadena de opciones…"),
                                                  QStringLiteral("Diario de trades…")}));
    // ViewMenuTexts adds one text for each action, in order, so a position in the texts is also a
    // position in the menu.
    window.ViewMenu()->actions().at(poc + 1)->trigger();
    window.ViewMenu()->actions().at(poc + 2)->trigger();
    EXPECT_EQ(greeks, 1);
    EXPECT_EQ(chains, 1);
    window.CloseConfirmed();
}

// A key bound to a drawing tool picks it on the main chart; the cursor's key clears it.
TEST(ChartWindowMenuEntriesTest, ToolHotkeysPickTheMainChartsDrawingTool) {
    vc::core::settings::HotkeyStore hotkeys(std::nullopt);
    ASSERT_EQ(hotkeys.SetSequence("tool_trend_line", "L"), "");
    ASSERT_EQ(hotkeys.SetSequence("tool_cursor", "K"), "");
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Hotkeys = &hotkeys;
    ChartWindow window(inputs);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    // Sends a key without modifiers and returns whether the window took it.
    const auto press = [&](Qt::Key key, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        window.OnKeyDown(&event);
        return event.isAccepted();
    };
    EXPECT_TRUE(press(Qt::Key_L, QStringLiteral("l")));
    EXPECT_EQ(window.MainChart()->Tool(), vc::core::drawings::DrawingKind::TrendLine);
    // Checked while the tool is still picked, before the cursor's key clears it again.
    EXPECT_FALSE(window.Side(0)->Chart()->Tool().has_value()) << "the main chart only";
    EXPECT_TRUE(press(Qt::Key_K, QStringLiteral("k")));
    EXPECT_FALSE(window.MainChart()->Tool().has_value());
    window.CloseConfirmed();
}

}  // namespace chart_window_menu_test
