// What ties a chart window's parts together: crosshairs shared by its charts (never with another
// window), a maximised chart hiding every other row, the saved left-panel width, the calendar
// filters that saved preferences set, and an indicator whose computation fails being named.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "App/Chart/DrawingToolbar.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/FootprintDrawOperation.h"
#include "App/Chart/LoadingShield.h"
#include "App/Chart/SidePane.h"
#include "App/Window/ChartWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Connections/IbkrStatusBar.h"
#include "App/Panel/LeftPanel.h"
#include "App/Trading/TradingPanel.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Framework/IndicatorMap.h"
#include "Core/Indicators/Structure/CrtSettings.h"
#include "Core/Settings/WindowLayout.h"
#include "Support/RunUntil.h"

namespace chart_window_links_test {

using namespace std::chrono;
using vc::app::ChartWindow;
using vc::app::chart::FootprintChartControl;
using vc::app::connections::IbkrConnection;
using vc::test::RunUntil;

namespace {

std::unique_ptr<ChartWindow> Open(const std::string& symbol, IbkrConnection* ibkr = nullptr, bool main = false,
                                  std::optional<vc::core::settings::WindowLayout> layout = std::nullopt) {
    ChartWindow::Inputs inputs;
    inputs.Symbol = symbol;
    inputs.SimulationSeed = 3;
    inputs.Ibkr = ibkr;
    inputs.IsMain = main;
    inputs.Layout = std::move(layout);
    auto window = std::make_unique<ChartWindow>(inputs);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    return window;
}

void Close(std::unique_ptr<ChartWindow>& window) {
    window->CloseConfirmed();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool ShowsCrosshair(FootprintChartControl* chart) {
    const auto frame = chart->PrepareFrame();
    return frame && frame->Crosshair.has_value();
}

// A click of the left button as the platform gives it, on the window under `at` (global).
void ClickThroughWindow(QWidget* widget, QPoint at) {
    QWindow* handle = widget->window()->windowHandle();
    ASSERT_NE(handle, nullptr);
    QTest::mouseClick(handle, Qt::LeftButton, {}, handle->mapFromGlobal(at));
}

QPushButton* ButtonNamed(QWidget* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text().trimmed() == text || button->accessibleName() == text) return button;
    return nullptr;
}

}  // namespace

// The pointer over the main chart: the hourly side pane draws its crosshair, the charts of another
// window do not; leaving the chart takes it away again.
TEST(ChartWindowLinksTest, ACrosshairIsSharedByTheChartsOfItsWindowOnly) {
    auto window = Open("ES");
    auto other = Open("ES");
    for (ChartWindow* w : {window.get(), other.get()}) {
        w->resize(1100, 700);
        w->show();
    }
    const auto charts = window->AllCharts();
    ASSERT_TRUE(RunUntil([&] {
        for (auto* chart : charts)
            if (!chart->PrepareFrame() || !chart->LastLayout() || chart->Engine()->Latest()->Candles.Count() == 0)
                return false;
        return true;
    }));
    // Over the main chart's newest candle: a time and price the hourly pane shows too. The pointer
    // moves there again while the charts' history is still arriving, as a hand on the mouse would.
    FootprintChartControl* main = charts[0];
    const auto moveOverNewestCandle = [&] {
        const auto& layout = *main->LastLayout();
        const QPointF inside(layout.AxisLeft - layout.ColumnPitch, layout.PlotHeight / 2);
        QMouseEvent move(QEvent::MouseMove, inside, main->mapToGlobal(inside), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(main, &move);
    };
    EXPECT_TRUE(RunUntil([&] {
        moveOverNewestCandle();
        return ShowsCrosshair(charts[1]);
    }));
    EXPECT_FALSE(ShowsCrosshair(other->MainChart()));
    EXPECT_FALSE(ShowsCrosshair(other->Side(0)->Chart()));

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(main, &leave);
    EXPECT_TRUE(RunUntil([&] { return !ShowsCrosshair(charts[1]); }));
    Close(window);
    Close(other);
}

// Right-click on the main chart, "Estrategias…", then "Cerrar" on a dialog lying over the trading
// panel: no chart of the window keeps a crosshair, though the chart heard no leave (the menu took
// the pointer, and the leave the dialog brings went to the menu).
TEST(ChartWindowLinksTest, ACrosshairGoesWhenADialogOpenedFromTheChartsMenuClosesElsewhere) {
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    auto window = Open("ES", &connection);
    window->move(0, 0);
    window->resize(1100, 700);
    window->show();
    window->ToggleTradingPanel();  // shown, as with its key
    const auto charts = window->AllCharts();
    ASSERT_TRUE(RunUntil([&] {
        for (auto* chart : charts)
            if (!chart->PrepareFrame() || !chart->LastLayout() || chart->Engine()->Latest()->Candles.Count() == 0)
                return false;
        return true;
    }));
    FootprintChartControl* main = charts[0];
    const auto anyCrosshair = [&] { return ShowsCrosshair(main) || ShowsCrosshair(charts[1]) || ShowsCrosshair(charts[2]); };
    // Over the main chart's newest candle, while the charts' history is still arriving, as in the
    // test above; then the right button there.
    const auto layout = *main->LastLayout();
    const QPointF inside(layout.AxisLeft - layout.ColumnPitch, layout.PlotHeight / 2);
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, inside, main->mapToGlobal(inside), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(main, &event);
    };
    ASSERT_TRUE(RunUntil([&] {
        send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
        return ShowsCrosshair(main) && ShowsCrosshair(charts[1]) && ShowsCrosshair(charts[2]);
    }));
    send(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* strategies = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Estrategias…")) strategies = action;
    ASSERT_NE(strategies, nullptr);
    ClickThroughWindow(menu, menu->mapToGlobal(menu->actionGeometry(strategies).center()));
    ASSERT_TRUE(RunUntil([] { return QApplication::activeModalWidget() != nullptr; }));
    QWidget* dialog = QApplication::activeModalWidget();
    QPushButton* close = ButtonNamed(dialog, QStringLiteral("Cerrar"));
    ASSERT_NE(close, nullptr);
    QWidget* panel = window->MainTradingPanel();
    ASSERT_NE(panel, nullptr);
    const QPoint overPanel = panel->mapToGlobal(panel->rect().center());
    dialog->move(dialog->pos() + overPanel - close->mapToGlobal(close->rect().center()));
    ASSERT_TRUE(RunUntil([&] { return close->mapToGlobal(close->rect().center()) == overPanel; }));
    ClickThroughWindow(close, overPanel);
    ASSERT_TRUE(RunUntil([] { return QApplication::activeModalWidget() == nullptr; }));

    EXPECT_TRUE(RunUntil([&] { return !anyCrosshair(); }, seconds(2)))
        << ShowsCrosshair(main) << ShowsCrosshair(charts[1]) << ShowsCrosshair(charts[2]);
    // Nor does one come back while the pointer rests there (a synced one shows within 50 ms).
    EXPECT_FALSE(RunUntil(anyCrosshair, milliseconds(400)))
        << ShowsCrosshair(main) << ShowsCrosshair(charts[1]) << ShowsCrosshair(charts[2]);
    Close(window);
}

// The main window maximising its chart hides the menu, symbol row, status bar, left panel and
// drawing toolbar; restoring brings them back. Saved left-panel widths are clamped to 300 … 1000.
TEST(ChartWindowLinksTest, MaximisingHidesEveryRowAndSavedPanelWidthsAreClamped) {
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    for (const auto& [saved, used] : {std::pair{1200.0, 1000}, {250.0, 300}, {640.0, 640}}) {
        auto layout = vc::core::settings::WindowLayout::DefaultWindow();
        layout.Symbol = "ES";
        layout.LeftPanelWidth = saved;
        auto window = Open("ES", &connection, true, layout);
        ASSERT_NE(window->LeftPanel(), nullptr);
        EXPECT_EQ(window->LeftPanel()->maximumWidth(), used) << saved;
        EXPECT_EQ(window->CaptureLayout().LeftPanelWidth, used) << saved;
        if (saved != 640.0) {
            Close(window);
            continue;
        }
        window->show();
        const std::vector<QWidget*> rows{window->MenuRow(), window->SymbolRow(), window->StatusBar(),
                                         window->LeftPanel(), window->MainDrawingToolbar()};
        for (QWidget* row : rows) ASSERT_TRUE(row && row->isVisible());
        Q_EMIT window->MainChart()->MaximizeRequested();
        for (QWidget* row : rows) EXPECT_FALSE(row->isVisible()) << row->metaObject()->className();
        EXPECT_TRUE(window->MainChart()->isVisible());
        Q_EMIT window->MainChart()->MaximizeRequested();
        for (QWidget* row : rows) EXPECT_TRUE(row->isVisible()) << row->metaObject()->className();
        Close(window);
    }
}

// Saved preferences set the left panel's three calendar filters, without a second save.
TEST(ChartWindowLinksTest, SavedPreferencesSetTheCalendarFilters) {
    IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    auto window = Open("ES", &connection, true);
    auto* panel = window->LeftPanel();
    ASSERT_NE(panel, nullptr);
    int saves = 0;
    panel->HighImpactOnlyChanged.connect([&](bool) { ++saves; });
    auto p = window->Preferences();
    p.MacroCalendarHighImpactOnly = !p.MacroCalendarHighImpactOnly;
    p.MacroCalendarUnitedStatesOnly = !p.MacroCalendarUnitedStatesOnly;
    window->SavePreferences(p);
    EXPECT_EQ(panel->HighImpactBox()->isChecked(), p.MacroCalendarHighImpactOnly);
    EXPECT_EQ(panel->UnitedStatesBox()->isChecked(), p.MacroCalendarUnitedStatesOnly);
    EXPECT_EQ(saves, 0);
    Close(window);
}

// An indicator whose settings its computation cannot use draws nothing: the window names it in
// a notice.
TEST(ChartWindowLinksTest, AFailingIndicatorIsNamedInTheNotice) {
    auto window = Open("ES");
    const auto& items = window->Indicators().Items();
    ASSERT_FALSE(items.empty());
    const auto& first = items.front();
    const auto* indicator = vc::core::indicators::IndicatorCatalog::All()->Find(first.Key);
    ASSERT_NE(indicator, nullptr);
    ASSERT_FALSE(first.Settings.TryAs<vc::core::indicators::CrtSettings>()) << "pick another indicator";
    window->ApplyIndicators(window->Indicators().SetSettings(first.Id(), vc::core::indicators::CrtSettings{}), false);
    const QString expected = QStringLiteral("El indicador %1 no se pudo calcular")
                                 .arg(QString::fromUtf8(std::string(indicator->Title()).c_str()));
    EXPECT_TRUE(RunUntil([&] { return window->NoticeText().startsWith(expected); }))
        << window->NoticeText().toStdString();
    Close(window);
}

}  // namespace chart_window_links_test
