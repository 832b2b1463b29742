// The chart window's own behaviour around its charts: chart style and footprint switches, the
// indicator catalogue, keyboard shortcuts and hotkeys, maximising one chart, and keeping a newly
// opened window on the screens that exist.

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QAbstractSpinBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QTextEdit>
#include <QComboBox>

#include "App/Chart/DrawingToolbar.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/SidePane.h"
#include "App/Window/ChartWindow.h"
#include "App/Connections/IbkrStatusBar.h"
#include "App/Panel/LeftPanel.h"
#include "App/Panel/LeftPanelEdge.h"
#include "App/Indicators/IndicatorCatalogDialog.h"
#include "App/Settings/KeyGestureText.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Settings/ChartKeyRoute.h"
#include "Core/Settings/HotkeyStore.h"
#include "Core/Settings/WindowPlacement.h"

namespace vc::app {

namespace {

// Both style switches below pass this value to RequestRepaint, so a change here affects the redraw
// of each of them.
constexpr int StyleRepaint = 130;

// Text inputs keep their keys: typing never triggers a shortcut.
bool IsTextInput(const QObject* object) {
    // QTextEdit and QPlainTextEdit are unrelated classes in Qt, so each needs its own test, while
    // QAbstractSpinBox also covers the date and time editors. A null object fails each cast and
    // gives false, which is the case when nothing has focus.
    if (qobject_cast<const QLineEdit*>(object) || qobject_cast<const QTextEdit*>(object) ||
        qobject_cast<const QPlainTextEdit*>(object) || qobject_cast<const QAbstractSpinBox*>(object))
        return true;
    // A combo box that only offers a list does not count as text input, so shortcuts still work
    // while it has focus.
    const auto* combo = qobject_cast<const QComboBox*>(object);
    return combo && combo->isEditable();
}

}  // namespace

// Keeps the style in the window and pushes it to each chart. Charts already showing it are
// skipped, which spares them a repaint.
void ChartWindow::SetChartStyle(int style) {
    chartStyle_ = style;
    for (chart::FootprintChartControl* chart : AllCharts()) {
        if (chart->Renderer().ChartStyle() == style) continue;
        chart->Renderer().SetChartStyle(style);
        chart->RequestRepaint(StyleRepaint);
    }
}

// Works like SetChartStyle: the window's own flag is set even when no chart needs to change.
void ChartWindow::SetFootprintMode(bool on) {
    footprintMode_ = on;
    for (chart::FootprintChartControl* chart : AllCharts()) {
        if (chart->Renderer().FootprintMode() == on) continue;
        chart->Renderer().SetFootprintMode(on);
        chart->RequestRepaint(StyleRepaint);
    }
}

void ChartWindow::ToggleFullScreen() {
    // Only the full-screen bit changes. A window that was maximised keeps that bit and goes back
    // to maximised on leaving full screen.
    if (isFullScreen()) setWindowState(windowState() & ~Qt::WindowFullScreen);
    else setWindowState(windowState() | Qt::WindowFullScreen);
}

void ChartWindow::OpenCatalog() {
    auto* dialog = new indicators::IndicatorCatalogDialog(
        indicators::IndicatorCatalogDialog::EntriesFor(indicators_),
        [this](const std::string& key) {
            try {
                // If Add or ApplyIndicators throws, WatchAddedIndicator is not reached and the
                // user gets a notice instead of the exception leaving the dialog's callback.
                ApplyIndicators(indicators_.Add(key), true);
                WatchAddedIndicator(0, key);
            } catch (const std::exception& e) {
                core::common::AppLog::Error("No se pudo añadir el indicador", std::current_exception());
                ShowNotice(QStringLiteral("No se pudo añadir el indicador: ") + QString::fromUtf8(e.what()));
            }
            // Read after the try block, so the dialog gets the count that indicators_ really
            // holds, also after a failure.
            return indicators_.Count(key);
        },
        this);
    // open() returns at once, so the dialog must live on the heap and delete itself on closing. As
    // a child of this window it does not outlive the captured this.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// --- Keys ---

void ChartWindow::keyPressEvent(QKeyEvent* event) {
    OnKeyDown(event);
    if (!event->isAccepted()) QWidget::keyPressEvent(event);
}

void ChartWindow::OnKeyDown(QKeyEvent* event) {
    // Qt delivers key events already accepted. Ignoring it first means that each early return, or
    // an action that declines, leaves the key to QWidget::keyPressEvent.
    event->ignore();
    if (IsTextInput(QApplication::focusWidget())) return;
    // Fixed shortcuts come before the user's bindings, so a hotkey bound to the same gesture does
    // not run as well.
    if (HandleFixedShortcut(*event)) {
        event->accept();
        return;
    }
    const std::string gesture = settings::KeyGestureText::From(*event);
    const auto route = core::settings::ChartKeyRoute::Route(gesture, false, leftPanel_ != nullptr, *inputs_.Hotkeys);
    // The key counts as used only when RunHotkey reports that it acted; an unknown action leaves
    // the event ignored.
    if (route.ActionId && RunHotkey(*route.ActionId)) event->accept();
}

bool ChartWindow::HandleFixedShortcut(const QKeyEvent& event) {
    using Fixed = core::settings::ChartKeyRoute::Fixed;
    // Without a left panel, Z goes on to the bindings.
    switch (core::settings::ChartKeyRoute::FixedShortcutFor(settings::KeyGestureText::From(event), leftPanel_ != nullptr)) {
    case Fixed::NewWindow:
        // The signal carries this window's symbol; opening the window is up to whoever receives
        // it.
        Q_EMIT NewWindowRequested(QString::fromStdString(instrument_.Symbol));
        return true;
    case Fixed::ToggleFullScreen:
        ToggleFullScreen();
        return true;
    case Fixed::ToggleLeftPanel:
        ToggleLeftPanel();
        return true;
    case Fixed::None:
        break;
    }
    return false;
}

bool ChartWindow::RunHotkey(const std::string& actionId) {
    using Kind = core::settings::ChartKeyRoute::ActionKind;
    const core::settings::ChartKeyRoute::Action action = core::settings::ChartKeyRoute::ActionOf(actionId);
    switch (action.Kind) {
    case Kind::TradingOrder:
    case Kind::ToggleTradingPanel:
        // The trading code's own answer is passed on, so a trading key it declines stays
        // unaccepted.
        return RunTradingHotkey(actionId);
    case Kind::Tool:  // on the main chart; "tool_cursor" clears it
        mainChart_->SetTool(action.Tool);
        return true;
    case Kind::Unknown:
        return false;
    }
    return false;
}

// --- Maximising ---

bool ChartWindow::eventFilter(QObject* watched, QEvent* event) {
    // Does not consume the event: the splitter still handles its own resize.
    if (watched == columns_ && event->type() == QEvent::Resize) FitChartArea();
    // Escape restores a maximised chart before the focused control sees it.
    if (event->type() == QEvent::KeyPress && maximized_) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only a bare Escape counts, so Shift+Escape passes through. isAncestorOf is false across
        // window boundaries, so Escape pressed in an open dialog still belongs to that dialog.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && widget &&
            (widget == this || isAncestorOf(widget))) {
            RestorePanels();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Panel 0 is the main chart and 1 to SidePaneCount are the side panes. A second call while
// maximised is refused, because it would record the hidden layout as the one to restore.
void ChartWindow::MaximizePanel(int panel) {
    if (maximized_ || panel < 0 || panel > SidePaneCount) return;
    MaximizedState state;
    // The splits must be measured before anything is hidden, since QSplitter reports a size of 0
    // for hidden widgets.
    const QList<int> rows = sideRows_->sizes();
    state.ChartsSplit = ChartsSplitNow();
    state.SideSplit = SplitOf(rows.value(0), rows.value(1));
    state.LeftPanelVisible = leftPanel_ ? !leftPanel_->isHidden() : true;
    // Records only the widgets hidden by this call. One that was already hidden is left out, so
    // RestorePanels does not make it appear.
    const auto hide = [&state](QWidget* widget) {
        if (!widget || widget->isHidden()) return;
        widget->hide();
        state.Hidden.push_back(widget);
    };
    // What the window's root holds besides the chart area (a replay bar stays).
    hide(menuRow_);
    hide(symbolRow_);
    hide(statusBar_);
    hide(leftPanel_);
    hide(leftHandle_);
    hide(leftTab_);
    if (panel == 0) {
        hide(mainTools_);
        hide(sideRows_);
    } else {
        hide(mainColumn_);
        // Side counts from 0, so panel 1 is Side(0) and hides Side(1), while panel 2 hides
        // Side(0). The chosen pane itself is not touched.
        hide(Side(panel == 1 ? 1 : 0));
    }
    // From here on FitChartArea returns at once, so it cannot bring back or resize columns while
    // one chart fills the window.
    maximized_ = std::move(state);
}

void ChartWindow::RestorePanels() {
    if (!maximized_) return;
    const MaximizedState state = std::move(*maximized_);
    // Moving out of an optional leaves it engaged, so it must be reset. This has to happen before
    // the FitChartArea call below, which does nothing while maximized_ is set.
    maximized_.reset();
    for (QWidget* widget : state.Hidden) widget->show();
    // A split that is not positive means there was no usable measure, and the default of two
    // thirds for the main column is used.
    const double charts = state.ChartsSplit > 0 ? state.ChartsSplit : 2.0 / 3.0;
    chosenSplit_ = charts;
    const double side = state.SideSplit > 0 ? state.SideSplit : 0.5;
    // QSplitter treats these sizes as weights and scales them to its real width: a split of 2/3
    // gives 6667 and 3333. FitChartArea then applies the minimum widths.
    columns_->setSizes({static_cast<int>(std::lround(charts * 10000)), static_cast<int>(std::lround((1 - charts) * 10000))});
    sideRows_->setSizes({static_cast<int>(std::lround(side * 10000)), static_cast<int>(std::lround((1 - side) * 10000))});
    FitChartArea();
}

// --- Fitting the chart area ---

QWidget* ChartWindow::SideColumn() const noexcept { return sideRows_; }

// The panes share one column, so the widest one sets the need, with SidePaneMinWidth as the floor.
int ChartWindow::SideNeed() const {
    int need = SidePaneMinWidth;
    for (const chart::SidePane* pane : sidePanes_) need = std::max(need, pane->WholeWidth());
    return need;
}

// Shares the width in three steps: first the left panel, then whether the side column fits at all,
// and last the divider between the columns.
void ChartWindow::FitChartArea() {
    if (maximized_ || !columns_ || !sideRows_) return;
    const int total = columns_->width() - columns_->handleWidth();
    if (total <= 0) return;
    // What the main column holds besides the chart.
    int fixed = 0;
    if (mainTools_ && !mainTools_->isHidden()) fixed += mainTools_->sizeHint().width();
    if (mainPanelHost_ && !mainPanelHost_->isHidden()) fixed += mainPanelHost_->minimumWidth();
    const int mainNeed = MainChartMinWidth + fixed;
    const int sideNeed = SideNeed();
    for (chart::SidePane* pane : sidePanes_)
        if (pane->minimumWidth() != sideNeed) pane->setMinimumWidth(sideNeed);
    if (leftPanel_ && !leftPanelWidthChosen_ && !leftPanel_->isHidden()) {
        // The room the chart area would have with the panel at its default width.
        const int atDefault = total + leftPanel_->width() - panel::LeftPanel::PanelWidth;
        // The panel gives up only what the main column lacks, not what the side column lacks. With
        // a default of 300 and a mainNeed of 700, a room of 650 gives 250; a room of 800 would
        // give 400, which the clamp brings back to 300.
        const int left = atDefault - mainNeed >= sideNeed
                             ? panel::LeftPanel::PanelWidth
                             : std::clamp(panel::LeftPanel::PanelWidth - (mainNeed - atDefault), LeftPanelMinWidth,
                                          int(panel::LeftPanel::PanelWidth));
        // setFixedWidth sets the minimum and maximum alike, so the maximum tells the width set
        // last. When columns_ resizes as a result, eventFilter runs the fit again with the new
        // total.
        if (left != leftPanel_->maximumWidth()) leftPanel_->setFixedWidth(left);
    }
    if (total - mainNeed < sideNeed) {
        // The flag is set only when this method does the hiding, so a side column hidden for
        // another reason is not shown again when room returns.
        if (!sidesHiddenForRoom_ && !sideRows_->isHidden()) {
            sidesHiddenForRoom_ = true;
            sideRows_->hide();
        }
        return;
    }
    if (sidesHiddenForRoom_) {
        sidesHiddenForRoom_ = false;
        sideRows_->show();
    }
    if (sideRows_->isHidden()) return;
    // The return above guarantees that the lower bound does not exceed the upper one, as
    // std::clamp requires. With a total of 1200, a split of 2/3 and a sideNeed of 450, 800 becomes
    // 750. chosenSplit_ stays as it was, so a wider window gets the chosen proportion back.
    const int main = std::clamp(static_cast<int>(std::lround(total * chosenSplit_)), mainNeed, total - sideNeed);
    if (columns_->sizes().value(0) != main) {
        // Raised around setSizes so that code running during the call can tell this adjustment
        // from other changes.
        fittingColumns_ = true;
        columns_->setSizes({main, total - main});
        fittingColumns_ = false;
    }
}

// --- Placement ---

void ChartWindow::KeepOnScreen() {
    const double scaling = devicePixelRatioF();
    std::vector<core::settings::WindowPlacement::Screen> screens;
    QString screenText;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        // Qt gives positions, sizes and working areas all in the same logical units: no scaling.
        screens.push_back({{area.x(), area.y(), area.width(), area.height()}, 1, screen == QGuiApplication::primaryScreen()});
        if (!screenText.isEmpty()) screenText += QStringLiteral("; ");
        screenText += QStringLiteral("%1,%2,%3,%4 x%5")
                          .arg(area.x())
                          .arg(area.y())
                          .arg(area.width())
                          .arg(area.height())
                          .arg(QString::fromStdString(core::common::FormatNumber(screen->devicePixelRatio(), "G")));
    }
    // Full screen is tested first because Qt can hold the maximised bit at the same time.
    const QString state = isFullScreen() ? QStringLiteral("FullScreen")
                          : isMaximized() ? QStringLiteral("Maximized")
                          : isMinimized() ? QStringLiteral("Minimized")
                                          : QStringLiteral("Normal");
    // Logged before any correction, so the line shows the geometry the window opened with.
    core::common::AppLog::Info(
        QStringLiteral("Ventana al abrir: %1, posicion %2,%3, tamano %4x%5, cliente %6x%7, escala %8, pantallas %9")
            .arg(state)
            .arg(pos().x())
            .arg(pos().y())
            .arg(width())
            .arg(height())
            .arg(contentsRect().width())
            .arg(contentsRect().height())
            .arg(QString::fromStdString(core::common::FormatNumber(scaling, "G")))
            .arg(screenText)
            .toStdString());
    // Moving or resizing below is meant for a normal window only; in these states the log line is
    // all that happens.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
    const auto moved = core::settings::WindowPlacement::KeepOnScreen({pos().x(), pos().y(), double(width()), double(height()), 1},
                                                                     screens);
    if (moved) {
        resize(static_cast<int>(moved->Width), static_cast<int>(moved->Height));
        move(moved->X, moved->Y);
        return;
    }
    // Saved on a larger screen: the frame, title bar and status bar included, comes whole inside.
    if (!placedFromLayout_) return;
    const QRect frame = frameGeometry();
    const auto whole = core::settings::WindowPlacement::BringWholeInside({frame.x(), frame.y(), frame.width(), frame.height()},
                                                                         screens);
    if (!whole) return;
    // The result is a frame size but resize() takes the size without the frame. A 1016x839 frame
    // around 1000x800 has 16 and 39 extra, so a 900x700 result becomes resize(884, 661). move()
    // takes the frame's corner, so X and Y go in unchanged.
    resize(whole->Width - (frame.width() - width()), whole->Height - (frame.height() - height()));
    move(whole->X, whole->Y);
}

}  // namespace vc::app
