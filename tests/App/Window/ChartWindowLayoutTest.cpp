// The main chart window at small sizes, as a new user first opens it (main window with its left
// panel): the main chart keeps a usable width, the side panes give way, every trading-panel
// control stays reachable and the toolbar's captions are whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>

#include "App/Chart/DrawingToolbar.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/IndicatorLegend.h"
#include "App/Chart/LoadingShield.h"
#include "App/Chart/LowerTimeframeWindow.h"
#include "App/Chart/SidePane.h"
#include "App/Chart/TimeframeChips.h"
#include "App/Window/ChartWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Gamma/GammaRegimeBadge.h"
#include "App/Panel/LeftPanel.h"
#include "App/Trading/TradingPanel.h"
#include "App/Updates/UpdateController.h"
#include "Core/Alerts/AlertLog.h"
#include "Support/FramesShown.h"
#include "Support/Pictures.h"
#include "Support/RunUntil.h"
#include "Support/ScopedVariable.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"
#include "Support/WidgetPlaces.h"

namespace chart_window_layout_test {

using namespace std::chrono;
using vc::app::ChartWindow;

std::vector<QWidget*> Controls(vc::app::trading::TradingPanel* panel) {
    std::vector<QWidget*> all;
    for (int i = 0; i < 6; ++i) all.push_back(panel->TradeButton(i));
    for (QWidget* w : std::initializer_list<QWidget*>{
             panel->BreakEvenButton(), panel->CloseAllButton(), panel->Toggle(), panel->Selector(), panel->ContractsBox(),
             panel->OffsetBox(), panel->TriggerBox(), panel->BracketBox(), panel->StopBox(), panel->TargetBox()})
        all.push_back(w);
    return all;
}

QRect InWindow(const QWidget* widget) { return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()); }

class ChartWindowLayoutTest : public ::testing::Test {
protected:
    ChartWindowLayoutTest() : connection_(std::nullopt, {hours(1), hours(1), seconds(2)}) {}

    std::unique_ptr<ChartWindow> Open(int width, int height, bool main = true) {
        ChartWindow::Inputs inputs;
        inputs.Symbol = "ES";
        inputs.SimulationSeed = 5;
        inputs.IsMain = main;
        inputs.DataFolder = folder_.Path();
        inputs.Ibkr = &connection_;
        inputs.Alerts = &log_;
        inputs.Updates = updatesFor_;
        auto window = std::make_unique<ChartWindow>(inputs);
        window->resize(width, height);
        window->show();
        Settle();
        return window;
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    static void Close(std::unique_ptr<ChartWindow>& window) {
        window->CloseConfirmed();
        window.reset();
    }

    vc::test::ThemedApplication theme_;
    vc::test::TempFolder folder_;
    vc::app::connections::IbkrConnection connection_;
    vc::core::alerts::AlertLog log_;
    vc::app::updates::UpdateController* updatesFor_ = nullptr;  // the next window's updater
};

TEST_F(ChartWindowLayoutTest, TheMainChartAndEveryTradingControlFitAtSmallSizes) {
    const struct {
        int Width, Height;
        bool Trading;
        int MainChartAtLeast;
        bool SidesShown;
    } cases[] = {
        {1100, 700, false, 440, false},  {1100, 700, true, 440, false}, {1280, 800, false, 440, true},
        {1280, 800, true, 440, false},  {1920, 1080, true, 600, true},
    };
    for (const auto& c : cases) {
        const std::string at = std::to_string(c.Width) + "x" + std::to_string(c.Height) + (c.Trading ? " T" : "");
        auto window = Open(c.Width, c.Height);
        ASSERT_NE(window->LeftPanel(), nullptr) << at;
        ASSERT_FALSE(window->LeftPanel()->isHidden()) << at;
        if (c.Trading) window->ToggleTradingPanel();
        Settle();
        // The left panel at its default width gives way too, never below its least width.
        EXPECT_GE(window->LeftPanel()->width(), ChartWindow::LeftPanelMinWidth) << at;
        const QRect inside = window->rect();
        const QRect chart = InWindow(window->MainChart());
        EXPECT_GE(chart.width(), c.MainChartAtLeast) << at;
        EXPECT_TRUE(inside.contains(chart)) << at;
        QWidget* side = window->SideColumn();
        EXPECT_EQ(side->isVisible(), c.SidesShown) << at;
        if (side->isVisible()) {
            EXPECT_GE(side->width(), ChartWindow::SidePaneMinWidth) << at;
            EXPECT_FALSE(InWindow(side).intersects(chart)) << at;
        }
        if (c.Trading) {
            auto* host = qobject_cast<QScrollArea*>(window->MainTradingHost());
            ASSERT_NE(host, nullptr) << at;
            ASSERT_TRUE(host->isVisible()) << at;
            const QRect viewport = InWindow(host->viewport());
            EXPECT_TRUE(inside.contains(viewport)) << at;
            if (side->isVisible()) EXPECT_FALSE(InWindow(side).intersects(viewport)) << at;
            // Each control lies wholly in the panel's view once scrolled to, never cut at a side.
            for (QWidget* control : Controls(window->MainTradingPanel())) {
                ASSERT_TRUE(control->isVisibleTo(window.get())) << at;
                host->ensureWidgetVisible(control, 0, 0);
                Settle();
                EXPECT_TRUE(viewport.contains(InWindow(control)))
                    << at << ": " << control->metaObject()->className() << " "
                    << (qobject_cast<QPushButton*>(control) ? qobject_cast<QPushButton*>(control)->text().toStdString()
                                                            : std::string());
            }
        }
        // Toolbar captions are whole and inside the window.
        const auto* caption = window->findChild<QLabel*>(QStringLiteral("historyCaption"));
        ASSERT_NE(caption, nullptr);
        for (const QLabel* label : {caption, static_cast<const QLabel*>(window->RegimeBadge())}) {
            if (!label->isVisible()) continue;
            EXPECT_GE(label->width(), label->minimumSizeHint().width()) << at << ": " << label->text().toStdString();
            EXPECT_TRUE(inside.contains(InWindow(label))) << at << ": " << label->text().toStdString();
        }
        // The main toolbar's chips are not squeezed under the timeframe selector.
        const auto* chips = window->findChild<vc::app::chart::TimeframeChips*>(QStringLiteral("mainChips"));
        ASSERT_NE(chips, nullptr);
        EXPECT_GE(chips->width(), chips->sizeHint().width()) << at;
        Close(window);
    }
}

// A notice is read whole at the window's default size, at 1280x800 and at 1920x1080, with and
// without the trading panel: on one line where its line has room for it (the reload notice always
// has), else in as many lines as its words need, and clear of every other control of the toolbar;
// the chart stays under the toolbar.
TEST_F(ChartWindowLayoutTest, ANoticeIsReadWholeBesideTheToolbarsControls) {
    const struct {
        QString Text;
        bool OneLine;
    } notices[] = {
        {QStringLiteral("Recargando velas de este panel…"), true},
        {QStringLiteral("Caché de histórico borrada: se vuelve a descargar en la próxima conexión."), false},
    };
    for (const auto& [width, height] : {std::pair{1100, 700}, std::pair{1280, 800}, std::pair{1920, 1080}}) {
        for (const bool trading : {false, true}) {
            auto window = Open(width, height);
            if (trading) window->ToggleTradingPanel();
            Settle();
            auto* toolbar = window->findChild<QWidget*>(QStringLiteral("chartToolbar"));
            auto* notice = window->findChild<QLabel*>(QStringLiteral("notice"));
            ASSERT_NE(toolbar, nullptr);
            ASSERT_NE(notice, nullptr);
            for (const auto& [text, oneLine] : notices) {
                const std::string at = std::to_string(width) + "x" + std::to_string(height) + (trading ? " T «" : " «") +
                                       text.toStdString() + "»";
                window->ShowNotice(text);
                Settle();
                ASSERT_EQ(window->NoticeText(), text);
                ASSERT_TRUE(notice->isVisible()) << at;
                const QRect inside = notice->contentsRect();
                const int advance = static_cast<int>(std::ceil(QFontMetricsF(notice->font()).horizontalAdvance(text)));
                const int lines = QFontMetrics(notice->font())
                                      .boundingRect(QRect(0, 0, inside.width(), 10000), Qt::TextWordWrap, text)
                                      .height();
                if (oneLine) EXPECT_GE(inside.width(), advance) << at;
                EXPECT_TRUE(inside.width() >= advance || (notice->wordWrap() && inside.height() >= lines))
                    << at << ": " << inside.width() << " x " << inside.height() << " px for " << advance << " x " << lines;
                const QRect shown = InWindow(notice);
                EXPECT_TRUE(window->rect().contains(shown)) << at;
                // The controls of the toolbar's two groups.
                for (QWidget* group : toolbar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    for (QWidget* other : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                        if (other == notice || !other->isVisible()) continue;
                        EXPECT_FALSE(shown.intersects(InWindow(other)))
                            << at << ": " << other->metaObject()->className() << " " << other->objectName().toStdString();
                    }
                EXPECT_GE(InWindow(window->MainChart()).top(), InWindow(toolbar).bottom()) << at;
                vc::test::KeepPicture(window->grab(QRect(0, 0, width, InWindow(toolbar).bottom() + 40)).toImage(),
                                      ("notice-" + std::to_string(width) + (trading ? "-trading-" : "-") +
                                       (oneLine ? "short" : "long") + ".png")
                                          .c_str());
            }
            Close(window);
        }
    }
}

QAction* EntryOf(QMenu* menu, const QString& text) {
    for (QAction* entry : menu->actions())
        if (entry->text().remove(u'&').startsWith(text)) return entry;
    return nullptr;
}

// What the program tells in the notice line never moves a control: the chart, the toolbar's
// choices, the legend's buttons and every other control keep their places while a notice shows
// and after it is gone, whether it is short or takes two lines, and whatever the regime badge
// says. Notices as a trader meets them: an indicator added from the legend's "+" with nothing to
// mark yet (two lines at 1100 px), and a check for updates that cannot read its source (cut).
TEST_F(ChartWindowLayoutTest, ANoticeNeverMovesAControl) {
    const vc::test::ScopedVariable offline("VELTRANOCHARTS_OFFLINE", "1");
    vc::app::updates::UpdateController::Hooks hooks;
    vc::app::updates::UpdateController::Options options;
    // A source that is not there, named at length: its notice is longer than two lines at 1100 px.
    options.Folder = folder_.Path() / "actualizaciones" / "canal-estable-de-la-version-de-pruebas-que-ya-no-esta-en-este-equipo";
    options.StagingFolder = folder_.Path() / "staging";
    vc::app::updates::UpdateController updates(std::move(hooks), folder_.Path() / "settings", "stable", options);
    const struct {
        QSize Size;
        bool LeftPanel;
        int Chips;
    } cases[] = {{{1100, 700}, true, 2}, {{1100, 700}, false, 5}, {{1280, 800}, true, 5}, {{1920, 1080}, false, 2}};
    for (const auto& c : cases) {
        const std::string at = std::to_string(c.Size.width()) + "x" + std::to_string(c.Size.height()) +
                               (c.LeftPanel ? "" : " without the left panel") + ", " + std::to_string(c.Chips) + " chips";
        updatesFor_ = &updates;
        auto window = Open(c.Size.width(), c.Size.height());
        if (!c.LeftPanel) window->ToggleLeftPanel();
        while (static_cast<int>(window->MainChips()->Chips().size()) < c.Chips)
            window->MainChips()->AddMenu()->actions().front()->trigger();
        // The charts' loading covers lifted, those of side panes still hidden for room too (the
        // settling layout may show them): what stays on screen.
        const auto shields = window->findChildren<vc::app::chart::LoadingShield*>();
        ASSERT_TRUE(vc::test::RunUntil([&] {
            return std::all_of(shields.begin(), shields.end(), [](const QWidget* s) { return s->isHidden(); });
        })) << at;
        const auto before = vc::test::SettledPlacesOf(window.get());
        const auto expectNothingMoved = [&](const std::string& when) {
            Settle();
            for (const std::string& move : vc::test::Moved(before, vc::test::PlacesOf(window.get())))
                ADD_FAILURE() << at << ", " << when << ": " << move;
        };
        const auto notice = [&](const std::string& what, const std::function<void()>& tell) {
            tell();
            ASSERT_TRUE(vc::test::RunUntil([&] { return !window->NoticeText().isEmpty(); })) << at << ": " << what;
            expectNothingMoved("while «" + window->NoticeText().toStdString() + "» shows");
            if (c.Size.width() == 1100 && !c.LeftPanel)
                vc::test::KeepPicture(window->grab().toImage(),
                                      what == "Big Trades" ? "notice-1100-two-lines.png" : "notice-1100-cut.png");
            window->NoticeTimer()->start(0);  // its time is up
            ASSERT_TRUE(vc::test::RunUntil([&] { return window->NoticeText().isEmpty(); })) << at;
            expectNothingMoved("after " + what);
        };
        // Big Trades never has a simulated trade to mark (its lots stop below the multiple).
        notice("Big Trades", [&] {
            QMenu* menu = window->AllLegends().at(0)->OpenAddMenu();
            ASSERT_NE(menu, nullptr);
            QAction* entry = EntryOf(menu, QStringLiteral("Big Trades"));
            ASSERT_NE(entry, nullptr);
            entry->trigger();
        });
        notice("the check for updates", [&] {
            QMenu* help = nullptr;
            for (QAction* top : window->findChild<QMenuBar*>()->actions())
                if (top->text().remove(u'&') == QStringLiteral("Ayuda")) help = top->menu();
            ASSERT_NE(help, nullptr);
            QAction* check = EntryOf(help, QStringLiteral("Buscar actualizaciones"));
            ASSERT_NE(check, nullptr);
            check->trigger();
            // Its first word ("Buscando…") is a notice too; the failure follows.
            ASSERT_TRUE(vc::test::RunUntil([&] { return window->NoticeText().startsWith(QStringLiteral("No se pudo")); }));
        });
        for (const auto status : {vc::app::gamma::GammaRegimeStatus::Loading, vc::app::gamma::GammaRegimeStatus::Unavailable,
                                  vc::app::gamma::GammaRegimeStatus::Negative}) {
            window->RegimeBadge()->Show(status);
            expectNothingMoved("with the regime badge «" + window->RegimeBadge()->text().toStdString() + "»");
        }
        updatesFor_ = nullptr;
        Close(window);
    }
}

// The main toolbar's every control at 1100x700, however many chips it holds: "+" whole while the
// row lasts, each chip brought whole into sight by the row's arrows, and the other choices whole
// beside them; in the main window with its left panel folded or shown, with the trading panel,
// and in a window of its own (no left panel) as Archivo → Nueva ventana opens it.
TEST_F(ChartWindowLayoutTest, EveryControlOfTheChipRowIsReachableAt1100x700) {
    const struct {
        bool Main, LeftPanel, Trading;
    } cases[] = {{true, false, false}, {true, true, false}, {true, true, true}, {false, false, false}};
    for (const auto& c : cases) {
        auto window = Open(1100, 700, c.Main);
        if (c.Main && !c.LeftPanel) window->ToggleLeftPanel();
        if (c.Trading) window->ToggleTradingPanel();
        Settle();
        vc::app::chart::TimeframeChips* chips = window->MainChips();
        const auto* toolbar = window->findChild<QWidget*>(QStringLiteral("chartToolbar"));
        ASSERT_NE(toolbar, nullptr);
        const QRect row = InWindow(toolbar) & window->rect();
        // Chips are added until every timeframe is on the row.
        for (int added = 0;; ++added) {
            const std::string at = std::string(c.Main ? "main window" : "new window") +
                                   (c.LeftPanel ? " with the left panel" : "") + (c.Trading ? " and trading" : "") + ", " +
                                   std::to_string(chips->Chips().size()) + " chips";
            ASSERT_TRUE(chips->AddButton()->isVisible()) << at;
            EXPECT_TRUE(row.contains(InWindow(chips->AddButton()))) << at << ": «+» cut";
            const QRect seen = QRect(chips->mapTo(window.get(), chips->ChipsView().topLeft()), chips->ChipsView().size()) & row;
            const std::size_t count = chips->Chips().size();
            for (std::size_t back = 0; back < count && chips->BackButton()->isVisible() && chips->BackButton()->isEnabled(); ++back)
                chips->BackButton()->click();
            for (QPushButton* chip : chips->Chips()) {
                // Brought into sight with the arrows, never more presses than chips.
                for (std::size_t presses = 0; !chip->isVisible() && presses < count; ++presses) chips->ForwardButton()->click();
                ASSERT_TRUE(chip->isVisible()) << at << ": " << chip->text().toStdString() << " never comes into sight";
                EXPECT_TRUE(seen.contains(InWindow(chip))) << at << ": " << chip->text().toStdString() << " cut";
            }
            for (const QWidget* other : std::initializer_list<const QWidget*>{
                     window->findChild<QComboBox*>(QStringLiteral("timeframeSelector")),
                     window->findChild<QComboBox*>(QStringLiteral("historySelector")),
                     window->findChild<QLabel*>(QStringLiteral("historyCaption"))}) {
                ASSERT_NE(other, nullptr);
                EXPECT_TRUE(row.contains(InWindow(other))) << at << ": " << other->objectName().toStdString();
                EXPECT_FALSE(InWindow(other).intersects(InWindow(chips))) << at << ": " << other->objectName().toStdString();
                EXPECT_GE(other->width(), other->sizeHint().width()) << at << ": " << other->objectName().toStdString();
            }
            if (added == 2 && c.Main && !c.LeftPanel)
                vc::test::KeepPicture(window->grab(QRect(0, 0, 1100, InWindow(toolbar).bottom() + 1)).toImage(),
                                      "chip-row-1100-five-chips.png");
            if (!chips->AddButton()->isEnabled()) break;
            chips->AddMenu()->actions().front()->trigger();
            Settle();
        }
        Close(window);
    }
}

TEST_F(ChartWindowLayoutTest, SidePanesComeBackWhenThereIsRoomAndKeepTheirSplit) {
    auto window = Open(1100, 700);
    window->ToggleTradingPanel();
    Settle();
    EXPECT_TRUE(window->SidePanesHiddenForRoom());
    EXPECT_LT(window->LeftPanel()->width(), vc::app::panel::LeftPanel::PanelWidth);
    // Saved while hidden for room, the layout keeps the split the user had, and no panel width
    // the user did not choose.
    EXPECT_NEAR(window->CaptureLayout().ChartsSplit, 2.0 / 3.0, 0.02);
    EXPECT_EQ(window->CaptureLayout().LeftPanelWidth, 0);
    window->resize(1920, 1080);
    Settle();
    EXPECT_FALSE(window->SidePanesHiddenForRoom());
    EXPECT_TRUE(window->SideColumn()->isVisible());
    EXPECT_EQ(window->LeftPanel()->width(), vc::app::panel::LeftPanel::PanelWidth);
    EXPECT_NEAR(window->CaptureLayout().ChartsSplit, 2.0 / 3.0, 0.02);
    // Without the left panel and the trading panel there is room at 1280x800.
    window->resize(1280, 800);
    Settle();
    EXPECT_TRUE(window->SidePanesHiddenForRoom());
    window->ToggleLeftPanel();
    window->ToggleTradingPanel();
    Settle();
    EXPECT_TRUE(window->SideColumn()->isVisible());
    EXPECT_GE(window->MainChart()->width(), 440);
    Close(window);
}

// On the narrow side panes of small windows (with the trading panel, or the left panel of the main
// window) the legends' buttons and the panes' timeframe chips keep their whole texts; the
// "Indicadores" caption gives way first, shown whole or not at all, then the buttons go onto more
// lines, shown once the legend is unfolded (folded, it is one row over the candles), so that every
// legend lies inside its chart's price plot, clear of the price axis' labels.
TEST_F(ChartWindowLayoutTest, TheLegendsButtonsAndTheChipsStayWholeOnNarrowCharts) {
    struct Case {
        QSize Size;
        bool Main;  // with the left panel, without the trading panel
    };
    for (const Case c : {Case{QSize(1100, 700), false}, Case{QSize(1280, 800), false}, Case{QSize(1280, 800), true}}) {
        const QSize size = c.Size;
        const std::string at =
            std::to_string(size.width()) + "x" + std::to_string(size.height()) + (c.Main ? " main" : "");
        auto window = Open(size.width(), size.height(), c.Main);
        if (!c.Main) window->ToggleTradingPanel();
        Settle();
        ASSERT_TRUE(window->SideColumn()->isVisible()) << at;
        for (int pane = 0; pane < ChartWindow::SidePaneCount; ++pane) {
            const vc::app::chart::TimeframeChips* chips = window->Side(pane)->Chips();
            const QRect strip = InWindow(chips) & InWindow(window->Side(pane));
            for (const QPushButton* chip : chips->Chips())
                EXPECT_TRUE(strip.contains(InWindow(chip))) << at << " pane " << pane << ": " << chip->text().toStdString();
            EXPECT_TRUE(strip.contains(InWindow(chips->AddButton()))) << at << " pane " << pane;
        }
        const auto legends = window->AllLegends();
        const auto charts = window->AllCharts();
        ASSERT_EQ(legends.size(), 3u) << at;
        ASSERT_TRUE(vc::test::RunUntil([&] {
            return std::all_of(charts.begin(), charts.end(), [](const auto* chart) {
                return chart->LastLayout() && chart->LastLayout()->Width == chart->width();
            });
        })) << at;
        bool narrow = false;
        for (std::size_t i = 0; i < legends.size(); ++i) {
            vc::app::chart::IndicatorLegend* legend = legends[i];
            const std::string which = at + " legend " + std::to_string(i);
            ASSERT_TRUE(legend->IsCollapsed()) << which;
            // Folded, the header is one row: what it shows lies on the row of its arrow.
            const QRect arrow = InWindow(legend->Arrow());
            for (const QPushButton* button : {legend->CrossTradingButton(), legend->AutoZoomButton()})
                if (button->isVisible())
                    EXPECT_TRUE(InWindow(button).top() < arrow.bottom() && arrow.top() < InWindow(button).bottom())
                        << which << ": «" << button->text().toStdString() << "» on a row of its own";
            const QRect chart = InWindow(charts[i]);
            EXPECT_LE(InWindow(legend).right() + 1 - chart.left(), charts[i]->LastLayout()->AxisLeft)
                << which << ": over the price axis";
            // Unfolded (its indicators' rows may then reach further), every button shows whole.
            const bool folded = !legend->CrossTradingButton()->isVisible() || !legend->AutoZoomButton()->isVisible();
            if (folded) {
                legend->ToggleCollapsed();
                Settle();
            }
            ASSERT_TRUE(legend->CrossTradingButton()->isVisible()) << which;
            const QRect box = InWindow(legend);
            for (const QPushButton* button : {legend->CrossTradingButton(), legend->AutoZoomButton()}) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << which << ": " << button->text().toStdString();
                EXPECT_TRUE(box.contains(InWindow(button))) << which << ": " << button->text().toStdString();
            }
            auto* caption = legend->findChild<QLabel*>(QStringLiteral("legendCaption"));
            ASSERT_NE(caption, nullptr) << which;
            if (legend->CaptionShown()) {
                EXPECT_GE(caption->width(), caption->sizeHint().width()) << which;
            } else {  // no cut word: the caption's place is blank
                const QImage blank = caption->grab().toImage();
                bool uniform = true;
                for (int y = 0; y < blank.height() && uniform; ++y)
                    for (int x = 0; x < blank.width() && uniform; ++x) uniform = blank.pixel(x, y) == blank.pixel(0, 0);
                EXPECT_TRUE(uniform) << which;
            }
            narrow = narrow || !legend->CaptionShown() || legend->HeaderLines() > 1;
            if (folded) {
                legend->ToggleCollapsed();
                Settle();
            }
        }
        if (size.width() == 1100 || c.Main) EXPECT_TRUE(narrow) << at << ": the side panes leave the header no room on one line";
        Close(window);
    }
}

// Every indicator added from each legend's menu and every legend unfolded on a 1100x700 window:
// the window keeps its size (its least height stays within the screen) and each legend lies
// inside its chart, its rows whole down to the chart's foot and those past it cut off.
TEST_F(ChartWindowLayoutTest, ALongUnfoldedLegendNeverMakesTheWindowTallerThanTheScreen) {
    auto window = Open(1100, 700);
    const auto legends = window->AllLegends();
    const auto charts = window->AllCharts();
    for (vc::app::chart::IndicatorLegend* legend : legends) {
        QMenu* menu = legend->OpenAddMenu();
        ASSERT_NE(menu, nullptr);
        for (QAction* entry : menu->actions())
            if (entry->isEnabled()) entry->trigger();
        legend->ToggleCollapsed();
    }
    Settle();
    EXPECT_LE(window->minimumSizeHint().height(), 700);
    EXPECT_EQ(window->size(), QSize(1100, 700));
    bool cut = false;
    for (std::size_t i = 0; i < legends.size(); ++i) {
        if (!charts[i]->isVisible()) continue;
        const QRect chart = InWindow(charts[i]);
        const QRect shown = InWindow(legends[i]) & InWindow(legends[i]->parentWidget());
        EXPECT_TRUE(chart.contains(shown)) << "legend " << i;
        EXPECT_TRUE(shown.contains(InWindow(legends[i]->Arrow()))) << "legend " << i;
        const auto rows = legends[i]->Rows();
        ASSERT_FALSE(rows.empty()) << "legend " << i;
        for (const QWidget* row : rows)  // never squeezed: the rows past the foot are cut off
            EXPECT_GE(row->height(), row->sizeHint().height()) << "legend " << i;
        cut = cut || InWindow(rows.back()).top() > shown.bottom();
    }
    EXPECT_TRUE(cut) << "no list longer than its chart: the case is not met";
    vc::test::KeepPicture(window->grab().toImage(), "legend-cut-at-the-chart-foot.png");
    Close(window);
}

// With every indicator of the legend's menu on a 1100x700 window, the candle-range statistics box
// («Ganados … · Perdidos …») covers no other text: not the gamma box at the plot's foot, not the
// legend's foot once it is unfolded; every frame, as the screen shows it.
TEST_F(ChartWindowLayoutTest, TheCandleRangeStatisticsCoverNoOtherTextWithManyIndicators) {
    auto window = Open(1100, 700);
    vc::app::chart::FootprintChartControl* chart = window->MainChart();
    vc::app::chart::IndicatorLegend* legend = window->AllLegends().at(0);
    QMenu* menu = legend->OpenAddMenu();
    ASSERT_NE(menu, nullptr);
    int added = 0;
    for (QAction* entry : menu->actions())
        if (entry->isEnabled()) {
            entry->trigger();
            ++added;
        }
    ASSERT_GE(added, 14);
    using Label = vc::core::rendering::FrameLabels::Label;
    const auto isStatistics = [](const Label& label) {
        return label.What == vc::core::rendering::FrameLabels::Kind::Hud && label.Text.rfind("CRT", 0) == 0;
    };
    std::vector<std::string> statistics;  // the statistics box in the frames seen
    vc::test::FrameWatch watch(chart, [&](const vc::core::rendering::FrameLabels& labels) {
        for (const Label& label : labels.All())
            if (isStatistics(label)) statistics.push_back(label.Text);
        return vc::test::FaultsAsShown(labels, vc::test::PlaceOver(chart, window->LowerTimeframe()),
                                       [&](const Label& a, const Label& b) { return !isStatistics(a) && !isStatistics(b); });
    });
    for (const bool unfolded : {false, true}) {
        if (unfolded) legend->ToggleCollapsed();
        watch.SetContext(unfolded ? "legend unfolded" : "legend folded");
        statistics.clear();
        const auto frames = chart->FramesPainted();
        ASSERT_TRUE(vc::test::RunUntil([&] { return chart->FramesPainted() >= frames + 4; })) << watch.Frames();
        if (!unfolded) EXPECT_FALSE(statistics.empty()) << "the statistics are not shown: the case is not met";
        vc::test::KeepPicture(window->grab().toImage(), unfolded ? "crt-statistics-legend-unfolded-1100.png"
                                                                 : "crt-statistics-many-indicators-1100.png");
    }
    for (const std::string& fault : watch.Faults()) ADD_FAILURE() << fault;
    Close(window);
}

// The drawing tools beside the short side panes of the default window: every button shown is
// whole, undo among them, and the tools that do not fit are reached through the "more" menu.
TEST_F(ChartWindowLayoutTest, TheDrawingToolsBesideShortChartsAreWholeAndTheRestInAMenu) {
    auto window = Open(ChartWindow::DefaultWidth, ChartWindow::DefaultHeight, false);
    Settle();
    ASSERT_TRUE(window->SideColumn()->isVisible());
    int overflowing = 0;
    for (vc::app::chart::DrawingToolbar* bar : window->findChildren<vc::app::chart::DrawingToolbar*>()) {
        if (!bar->isVisible()) continue;
        const QRect box = InWindow(bar);
        ASSERT_TRUE(bar->UndoButton()->isVisible());
        for (const QPushButton* button : bar->findChildren<QPushButton*>())
            if (button->isVisible()) EXPECT_TRUE(box.contains(InWindow(button))) << button->toolTip().toStdString();
        if (!bar->MoreButton()->isVisible()) continue;
        ++overflowing;
        Q_EMIT bar->MoreMenu()->aboutToShow();
        const QList<QAction*> entries = bar->MoreMenu()->actions();
        ASSERT_FALSE(entries.empty());
        entries.front()->trigger();
        Settle();
        // The chart took the tool: its highlight comes back to the "more" button and to the menu.
        EXPECT_TRUE(vc::app::chart::DrawingToolbar::IsHighlighted(bar->MoreButton()));
        Q_EMIT bar->MoreMenu()->aboutToShow();
        EXPECT_TRUE(bar->MoreMenu()->actions().front()->isChecked()) << entries.front()->text().toStdString();
    }
    EXPECT_EQ(overflowing, 2) << "both side panes are too short for every tool";
    Close(window);
}

}  // namespace chart_window_layout_test
