/*
 * Drives a real chart control with simulated mouse and key input and checks what becomes of its
 * drawings, tools, menus and dialogs. A tool set on the chart turns presses into points; a
 * finished drawing joins the list, is selected and is reported by one DrawingsChanged, while
 * previews and unfinished drags report nothing. The fixture records the chart's events in changes_
 * and tools_, and turns prices into pixels through the chart's last layout, so a frame must be
 * prepared before any coordinate is asked for. The style dialog and the toolbar are tested alone
 * and together with the chart.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "App/Chart/DrawingStyleDialog.h"
#include "App/Chart/DrawingToolbar.h"
#include "App/Chart/FootprintChartControl.h"
#include "Core/Brokers/OrderKind.h"
#include "Core/Brokers/Side.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Drawings/DrawingGeometry.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Support/Pictures.h"

namespace drawing_tools_test {

using vc::app::chart::DrawingStyleDialog;
using vc::app::chart::DrawingToolbar;
using vc::app::chart::FootprintChartControl;
using vc::core::chart::ChartEngine;
using vc::core::drawings::Drawing;
using vc::core::drawings::DrawingGeometry;
using vc::core::drawings::DrawingKind;
using vc::core::drawings::DrawingList;
using vc::core::drawings::DrawingPoint;
using vc::core::drawings::DrawingRef;
using vc::core::drawings::MakeDrawing;
using vc::core::drawings::MakePoints;
using vc::core::market::Instruments;
using vc::core::market::Timeframes;

namespace {

constexpr double Now = 1704189600.0;

// 60 one-minute ES candles on a 900 × 600 chart with a prepared frame, and counters of the
// chart's drawing events.
class DrawingToolsTest : public ::testing::Test {
protected:
    // The order matters: the engine has its candles before the chart is attached, the window is
    // shown and its events are handled so that the chart has its size, and PrepareFrame then makes
    // the layout that YOf and PlotX read.
    DrawingToolsTest() {
        engine_ = std::make_shared<ChartEngine>(Instruments::Get("ES"), Timeframes::M1, 0);
        vc::core::chart::SimulatedTickSource source(Instruments::Get("ES"), 5);
        engine_->PostTicks(std::make_shared<const std::vector<vc::core::market::Tick>>(
            source.InitialTicks(Timeframes::M1, 60, Now, 30)));
        // Waits for the engine, so that the snapshot holds the posted trades.
        snapshot_ = engine_->FlushAsync().get();
        host_.resize(900, 600);
        // The host is the parent and deletes the chart; the fixture must not.
        chart_ = new FootprintChartControl(&host_);
        chart_->setGeometry(host_.rect());
        chart_->Attach(engine_);
        host_.show();
        QCoreApplication::processEvents();
        chart_->PrepareFrame();
        // Connected after the set-up, so the lists hold just what the test itself causes.
        QObject::connect(chart_, &FootprintChartControl::DrawingsChanged, chart_,
                         [this](const DrawingList& list) { changes_.push_back(list); });
        QObject::connect(chart_, &FootprintChartControl::ToolChanged, chart_,
                         [this](std::optional<DrawingKind> tool) { tools_.push_back(tool); });
    }
    // The body runs before the members are destroyed, so the engine is stopped while the host and
    // its chart still exist.
    ~DrawingToolsTest() override { engine_->Dispose(); }

    // A price in the middle of the candles shown, and its row's y.
    double MidPrice() const {
        // The close of the tenth candle from the end, so it needs a chart of at least ten.
        const auto& c = snapshot_->Candles[snapshot_->Candles.Count() - 10];
        return c.Close();
    }
    // The middle of the row leaves room on both sides, so cutting the value to a whole pixel does
    // not move the click to the next price.
    double YOf(double price) const { return DrawingGeometry::RowMiddle(price, *chart_->LastLayout()); }
    // Halfway between the left edge and the price axis, clear of the axis.
    double PlotX() const { return chart_->LastLayout()->AxisLeft * 0.5; }
    // A horizontal line at the price, with its alarm on and not fired. A horizontal line needs one
    // point; its time is that of the first candle.
    DrawingRef Line(double price, bool locked = false) const {
        Drawing d;
        d.Kind = DrawingKind::HorizontalLine;
        d.Points = MakePoints({{snapshot_->Candles[0].OpenTime(), price}});
        d.Alarm = true;
        d.Locked = locked;
        return MakeDrawing(d);
    }
    void Press(Qt::MouseButton button, double x, double y, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(chart_, button, modifiers, QPoint(static_cast<int>(x), static_cast<int>(y)));
    }
    void Move(double x, double y) { QTest::mouseMove(chart_, QPoint(static_cast<int>(x), static_cast<int>(y))); }
    void Release(Qt::MouseButton button, double x, double y) {
        QTest::mouseRelease(chart_, button, {}, QPoint(static_cast<int>(x), static_cast<int>(y)));
    }
    // The order items the menu offers at a point, as the chart's order suggestions give them.
    std::vector<QString> OrderItems(double x, double y) const {
        // Stays empty unless the point lies above or below the last price.
        std::vector<QString> items;
        const auto at = chart_->OrderPriceAt(x, y);
        if (!at || at->first == at->second) return items;
        // Formats with a decimal point first and then swaps it for a comma, so the text does not
        // depend on the machine's locale.
        const QString price = QString::number(at->first, 'f', 2).replace('.', ',');
        if (at->first > at->second) return {"Sell Limit en " + price, "Buy Stop en " + price};
        return {"Buy Limit en " + price, "Sell Stop en " + price};
    }
    // Lists the menu as texts with "-" for each separator, so a whole menu can be compared in one
    // go.
    static std::vector<QString> Texts(const QMenu& menu) {
        std::vector<QString> texts;
        for (const QAction* action : menu.actions()) texts.push_back(action->isSeparator() ? "-" : action->text());
        return texts;
    }

    std::shared_ptr<ChartEngine> engine_;
    std::shared_ptr<const vc::core::chart::ChartSnapshot> snapshot_;
    QWidget host_;
    // Owned by host_, its parent widget.
    FootprintChartControl* chart_;
    std::vector<DrawingList> changes_;
    std::vector<std::optional<DrawingKind>> tools_;
};

TEST_F(DrawingToolsTest, OneClickMakesASelectedHorizontalLineWithItsAlarmOnAndEndsTheTool) {
    // Raises the first of the two tool events; the second, with nullopt, comes when the click has
    // finished the line.
    chart_->SetTool(DrawingKind::HorizontalLine);
    Press(Qt::LeftButton, PlotX(), YOf(MidPrice()));
    Release(Qt::LeftButton, PlotX(), YOf(MidPrice()));

    ASSERT_EQ(chart_->Drawings().size(), 1u);
    const DrawingRef& line = chart_->Drawings()[0];
    EXPECT_EQ(line->Kind, DrawingKind::HorizontalLine);
    EXPECT_DOUBLE_EQ(line->PointList()[0].Price, MidPrice());
    EXPECT_TRUE(line->Alarm);
    EXPECT_FALSE(line->AlarmFired);
    // The new line is selected at once, so it can be edited or deleted without another click.
    EXPECT_EQ(chart_->SelectedDrawing(), line);
    EXPECT_FALSE(chart_->Tool());
    ASSERT_EQ(tools_.size(), 2u);
    EXPECT_EQ(tools_.back(), std::nullopt);
    EXPECT_EQ(changes_.size(), 1u);
}

TEST_F(DrawingToolsTest, ATwoPointToolPreviewsAfterTheFirstClick) {
    chart_->SetTool(DrawingKind::TrendLine);
    Press(Qt::LeftButton, PlotX() - 100, YOf(MidPrice()));
    // Without a second click the moving pointer serves as the second point.
    Move(PlotX(), YOf(MidPrice()) - 40);
    const auto overlay = chart_->CurrentDrawingsOverlay();
    ASSERT_TRUE(overlay && overlay->Preview);
    // One point is fixed by the click and the other follows the pointer; the list of drawings
    // stays empty meanwhile.
    EXPECT_EQ(overlay->Preview->PointCount(), 2u);
    EXPECT_TRUE(chart_->Drawings().empty());
    // The second press alone completes the line. Presses set the points, so the test sends no
    // release.
    Press(Qt::LeftButton, PlotX(), YOf(MidPrice()) - 40);
    EXPECT_EQ(chart_->Drawings().size(), 1u);
    EXPECT_EQ(changes_.size(), 1u);
}

// The drawing starts with a fired alarm, to show that the copy gets a fresh one while the original
// keeps its state.
TEST_F(DrawingToolsTest, ACtrlDragMovesACopyAndReportsOnceOnRelease) {
    Drawing fired = *Line(MidPrice());
    fired.AlarmFired = true;
    const DrawingRef original = MakeDrawing(fired);
    chart_->SetDrawings({original});
    const double y = YOf(MidPrice());
    const double row = chart_->LastLayout()->RowHeight;
    Press(Qt::LeftButton, PlotX(), y, Qt::ControlModifier);
    // Two moves, yet no event: the copy follows the pointer, and the change is reported once, on
    // release.
    Move(PlotX(), y - 3 * row);
    Move(PlotX(), y - 4 * row);
    EXPECT_TRUE(changes_.empty());
    Release(Qt::LeftButton, PlotX(), y - 4 * row);

    ASSERT_EQ(changes_.size(), 1u);
    ASSERT_EQ(chart_->Drawings().size(), 2u);
    // The original must be unchanged and still first; the copy is added at the end and becomes the
    // selection.
    EXPECT_EQ(chart_->Drawings()[0], original);
    const DrawingRef& copy = chart_->Drawings()[1];
    EXPECT_FALSE(copy->AlarmFired);
    // y grows downwards, so a drag of four rows up must raise the price.
    EXPECT_GT(copy->PointList()[0].Price, MidPrice());
    EXPECT_EQ(chart_->SelectedDrawing(), copy);
}

// A press on a line selects it, but selecting is no change to the drawings, so no event may
// follow.
TEST_F(DrawingToolsTest, ADragThatNeverMovesReportsNothing) {
    chart_->SetDrawings({Line(MidPrice())});
    Press(Qt::LeftButton, PlotX(), YOf(MidPrice()));
    Release(Qt::LeftButton, PlotX(), YOf(MidPrice()));
    EXPECT_TRUE(changes_.empty());
    EXPECT_EQ(chart_->SelectedDrawing(), chart_->Drawings()[0]);
}

TEST_F(DrawingToolsTest, LockedDrawingsRefuseUndoDeleteAndDragAndSurviveClearing) {
    // Four ticks between the lines keep them on separate rows, so a click hits one of them.
    const double step = snapshot_->Instrument.TickSize * 4;
    const DrawingRef a = Line(MidPrice());
    const DrawingRef b = Line(MidPrice() + step, true);
    const DrawingRef c = Line(MidPrice() + 2 * step);
    const DrawingRef locked = Line(MidPrice() + 3 * step, true);
    // The last in the list counts as the newest; here that is a locked one, at the highest price.
    chart_->SetDrawings({a, b, c, Line(MidPrice() + 4 * step), locked});

    chart_->UndoLastDrawing();  // the newest is locked
    // Undo does not pass over the locked drawing to take the one before it: all five stay.
    EXPECT_EQ(chart_->Drawings().size(), 5u);

    const double y = YOf(locked->PointList()[0].Price);
    Press(Qt::LeftButton, PlotX(), y);
    // A lock does not prevent selecting, so the Delete key below really has the locked line as its
    // target.
    EXPECT_EQ(chart_->SelectedDrawing(), locked);
    Move(PlotX(), y + 60);
    Release(Qt::LeftButton, PlotX(), y + 60);
    EXPECT_EQ(chart_->Drawings().back(), locked);
    QTest::keyClick(chart_, Qt::Key_Delete);
    EXPECT_EQ(chart_->Drawings().size(), 5u);
    // Refused actions report nothing, so the single event checked at the end comes from the
    // clearing.
    EXPECT_TRUE(changes_.empty());

    chart_->ClearDrawings();
    // The two locked lines survive in their old order.
    EXPECT_EQ(chart_->Drawings(), (DrawingList{b, locked}));
    ASSERT_EQ(changes_.size(), 1u);
}

TEST_F(DrawingToolsTest, DeleteUndoAndEscapeActOnTheSelection) {
    const DrawingRef a = Line(MidPrice());
    const DrawingRef b = Line(MidPrice() + 2);
    chart_->SetDrawings({a, b});
    Press(Qt::LeftButton, PlotX(), YOf(MidPrice()));
    Release(Qt::LeftButton, PlotX(), YOf(MidPrice()));
    // Removes the selected line a, although b is the newer one.
    QTest::keyClick(chart_, Qt::Key_Delete);
    EXPECT_EQ(chart_->Drawings(), DrawingList{b});
    // Undo takes away the newest drawing left; it does not bring back the one just deleted, so the
    // list ends up empty.
    QTest::keyClick(chart_, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(chart_->Drawings().empty());
    EXPECT_EQ(changes_.size(), 2u);

    // Escape with nothing to cancel is left to the window.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The event is sent directly because its accepted flag has to be read afterwards. An event
    // that is not accepted passes on to the parent widget.
    QCoreApplication::sendEvent(chart_, &escape);
    EXPECT_FALSE(escape.isAccepted());
    chart_->SetMeasureTool(true);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(chart_, &again);
    // Now Escape has a tool to switch off, so the chart takes the key for itself.
    EXPECT_TRUE(again.isAccepted());
    EXPECT_FALSE(chart_->MeasureTool());
}

// Holding the middle button measures without choosing a tool. The overlay exists just while the
// button is down, and the drawings stay as they were.
TEST_F(DrawingToolsTest, TheMiddleButtonMeasuresAndKeepsNothing) {
    const double y = YOf(MidPrice());
    Press(Qt::MiddleButton, PlotX() - 50, y);
    EXPECT_TRUE(chart_->Measuring());
    Move(PlotX(), y - 8 * chart_->LastLayout()->RowHeight);
    const auto overlay = chart_->CurrentDrawingsOverlay();
    ASSERT_TRUE(overlay && overlay->Measure);
    // One row stands for one tick, so a move of eight rows up measures 8.
    EXPECT_EQ(overlay->Measure->Result.Ticks, 8);
    Release(Qt::MiddleButton, PlotX(), y);
    EXPECT_FALSE(chart_->Measuring());
    EXPECT_FALSE(chart_->CurrentDrawingsOverlay());
    EXPECT_TRUE(chart_->Drawings().empty());
    EXPECT_TRUE(changes_.empty());
}

TEST_F(DrawingToolsTest, TheToolsExcludeOneAnother) {
    bool measure = false;
    // Starts out false, so the check that it became true shows that the event was raised.
    QObject::connect(chart_, &FootprintChartControl::MeasureToolChanged, chart_, [&](bool on) { measure = on; });
    chart_->SetMeasureTool(true);
    EXPECT_TRUE(measure);
    chart_->SetTool(DrawingKind::Rectangle);
    EXPECT_FALSE(measure);
    EXPECT_FALSE(chart_->MeasureTool());
    // Choosing the profile tool puts the rectangle tool away, and the chart reports that with
    // nullopt.
    chart_->SetVolumeProfileTool(true);
    EXPECT_FALSE(chart_->Tool());
    EXPECT_EQ(tools_.back(), std::nullopt);
}

TEST_F(DrawingToolsTest, ContextMenuOfADrawingOfferItsThreeItems) {
    const DrawingRef locked = Line(MidPrice(), true);
    chart_->SetDrawings({locked});
    // The caller owns the menu that is returned, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(chart_->BuildContextMenu(PlotX(), YOf(MidPrice())));
    EXPECT_EQ(Texts(*menu), (std::vector<QString>{"Propiedades…", "Desbloquear", "Borrar"}));
    // A locked drawing still lists its delete item, but disabled.
    EXPECT_FALSE(menu->actions()[2]->isEnabled());
    // Building the menu over a drawing also selects it.
    EXPECT_EQ(chart_->SelectedDrawing(), locked);
    // Unlocking puts a changed drawing in place of the old one; the selection must move on to the
    // new one, and the change counts as one event.
    menu->actions()[1]->trigger();  // unlock
    EXPECT_FALSE(chart_->Drawings()[0]->Locked);
    EXPECT_EQ(chart_->SelectedDrawing(), chart_->Drawings()[0]);
    EXPECT_EQ(changes_.size(), 1u);
}

// Each case sets up the chart anew and compares the complete menu, with the order items in front
// where they apply. The case with a tool opens the menu right on a line and must still get the
// chart's menu, not that of the drawing.
TEST_F(DrawingToolsTest, ContextMenuOfTheChart) {
    struct Case {
        const char* name;
        bool drawings;
        bool strategies;
        std::optional<DrawingKind> tool;
        std::vector<QString> texts;
        bool overTheLine = false;
    };
    const std::vector<Case> cases = {
        {"plain", false, false, std::nullopt, {"Recargar velas", "Refrescar velas visibles", "-", "Preferencias"}},
        {"drawings", true, false, std::nullopt,
         {"Borrar todos los dibujos", "-", "Recargar velas", "Refrescar velas visibles", "-", "Preferencias"}},
        {"tool over a drawing", true, false, DrawingKind::TrendLine,
         {"Borrar todos los dibujos", "-", "Recargar velas", "Refrescar velas visibles", "-", "Preferencias"}, true},
        {"strategies", false, true, std::nullopt,
         {"Estrategias…", "-", "Recargar velas", "Refrescar velas visibles", "-", "Preferencias"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chart_->SetDrawings(c.drawings ? DrawingList{Line(MidPrice())} : DrawingList{});
        chart_->SetTool(c.tool);
        chart_->SetShowStrategiesItem(c.strategies);
        // 60 px below the line is far enough away for the click not to hit it.
        const double y = YOf(MidPrice()) + (c.overTheLine ? 0 : 60);
        std::unique_ptr<QMenu> menu(chart_->BuildContextMenu(PlotX(), y));
        // While a tool is chosen the menu offers no orders.
        std::vector<QString> expected = c.tool ? std::vector<QString>{} : OrderItems(PlotX(), y);
        // The separator belongs to the order items and is left out together with them.
        if (!expected.empty()) expected.push_back("-");
        expected.insert(expected.end(), c.texts.begin(), c.texts.end());
        EXPECT_EQ(Texts(*menu), expected);
    }
    int reloads = 0;
    QObject::connect(chart_, &FootprintChartControl::ReloadRequested, chart_, [&] { ++reloads; });
    chart_->SetTool(std::nullopt);
    std::unique_ptr<QMenu> menu(chart_->BuildContextMenu(PlotX(), YOf(MidPrice())));
    // Finds the item by its text, because the number of order items before it depends on the price
    // under the pointer.
    for (QAction* action : menu->actions())
        if (action->text() == "Recargar velas") action->trigger();
    EXPECT_EQ(reloads, 1);
}

// Above the last close a sell limit and a buy stop, below it a buy limit and a sell stop, at it
// nothing; the price with the instrument's decimals and a decimal comma.
TEST_F(DrawingToolsTest, ContextMenuOrderItemsFollowTheLastClose) {
    const double last = snapshot_->Candles[snapshot_->Candles.Count() - 1].Close();
    const auto text = [](const char* order, double price) {
        return QString::fromLatin1(order) + " en " + QString::number(price, 'f', 2).replace('.', ',');
    };
    // Two ticks above the last close; the menu below is opened one tick under it, the nearest
    // price on that side.
    std::unique_ptr<QMenu> above(chart_->BuildContextMenu(PlotX(), YOf(last + 0.5)));
    // Has to hold before the first three items are read by index.
    ASSERT_GE(above->actions().size(), 3);
    EXPECT_EQ(Texts(*above)[0], text("Sell Limit", last + 0.5));
    EXPECT_EQ(Texts(*above)[1], text("Buy Stop", last + 0.5));
    EXPECT_EQ(Texts(*above)[2], "-");
    std::unique_ptr<QMenu> below(chart_->BuildContextMenu(PlotX(), YOf(last - 0.25)));
    EXPECT_EQ(Texts(*below)[0], text("Buy Limit", last - 0.25));
    EXPECT_EQ(Texts(*below)[1], text("Sell Stop", last - 0.25));
    std::unique_ptr<QMenu> at(chart_->BuildContextMenu(PlotX(), YOf(last)));
    // At the last close itself the menu starts straight with the reload item, without a leading
    // separator.
    EXPECT_EQ(Texts(*at).front(), "Recargar velas");

    std::vector<std::tuple<int, int, double>> requests;
    // The signal carries side and kind as plain integers, so the check casts the enum values the
    // same way.
    QObject::connect(chart_, &FootprintChartControl::OrderRequested, chart_,
                     [&](int side, int kind, double price) { requests.emplace_back(side, kind, price); });
    // The second item of the lower menu is the sell stop; the order must carry the price the menu
    // was opened at.
    below->actions()[1]->trigger();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], std::make_tuple(static_cast<int>(vc::core::brokers::Side::Sell),
                                           static_cast<int>(vc::core::brokers::OrderKind::Stop), last - 0.25));
}

// Each change in the dialog shows on the chart at once but is not reported. Cancelling, or closing
// the window, puts the very same drawing back, so no DrawingsChanged may be seen at any time.
TEST_F(DrawingToolsTest, TheStyleDialogPreviewsLiveAndCancelRestoresTheDrawingExactly) {
    const DrawingRef line = Line(MidPrice());
    chart_->SetDrawings({line});
    DrawingStyleDialog* dialog = chart_->EditDrawing(line);
    ASSERT_TRUE(dialog);
    dialog->WidthBox()->setValue(3.5);
    EXPECT_DOUBLE_EQ(chart_->Drawings()[0]->Style.Width, 3.5);
    dialog->ColorBox()->setText("12AB34");
    // setText does not raise editingFinished by itself, so the end of typing is signalled by hand.
    Q_EMIT dialog->ColorBox()->editingFinished();
    // The colour is brought into one form: a missing # is added and the letters become lower case.
    EXPECT_EQ(dialog->ColorBox()->text(), "#12ab34");
    EXPECT_EQ(chart_->Drawings()[0]->Style.Color, "#12ab34");
    dialog->ColorBox()->setText("zz");
    Q_EMIT dialog->ColorBox()->editingFinished();
    // Text that is no colour is replaced by the last valid one.
    EXPECT_EQ(dialog->ColorBox()->text(), "#12ab34");
    dialog->CancelButton()->click();
    // Compares with the reference kept from the start, not just with the old width.
    EXPECT_EQ(chart_->Drawings()[0], line);
    EXPECT_TRUE(changes_.empty());

    dialog = chart_->EditDrawing(line);
    dialog->WidthBox()->setValue(3.5);
    // Closing must count as cancelling, or the preview would stay on the chart without having been
    // accepted.
    dialog->close();  // the window's own close control
    EXPECT_EQ(chart_->Drawings()[0], line);
    EXPECT_TRUE(changes_.empty());
}

// The alarm has fired before the edit. Switching it off and on again in the dialog must not make
// it fresh, as the accepted drawing ends with the same setting it began with.
TEST_F(DrawingToolsTest, AcceptingTheStyleDialogStoresTheEditAndTheStyleForNewDrawings) {
    Drawing fired = *Line(MidPrice());
    fired.AlarmFired = true;
    chart_->SetDrawings({MakeDrawing(fired)});
    DrawingStyleDialog* dialog = chart_->EditDrawing(chart_->Drawings()[0]);
    dialog->WidthBox()->setValue(3.5);
    // The spaces around the text are removed on the way to the drawing.
    dialog->TextBox()->setText("  soporte  ");
    dialog->AlarmBox()->setChecked(false);
    dialog->AlarmBox()->setChecked(true);  // every preview starts from the drawing as it was
    dialog->AcceptButton()->click();
    // The previews before it reported nothing; accepting gives the one event for the whole edit.
    ASSERT_EQ(changes_.size(), 1u);
    const DrawingRef& edited = chart_->Drawings()[0];
    EXPECT_DOUBLE_EQ(edited->Style.Width, 3.5);
    EXPECT_EQ(edited->Text, "soporte");
    EXPECT_TRUE(edited->AlarmFired);
    // The accepted style is also kept as the one that new drawings start with.
    EXPECT_DOUBLE_EQ(chart_->StyleForNewDrawings().Width, 3.5);
}

TEST(DrawingStyleDialogTest, SectionsAndColourControlsFollowTheKind) {
    struct Case {
        DrawingKind kind;
        std::vector<QString> sections;
        bool colours;
        const char* picture;
    };
    // Per kind: the sections shown, whether the colour controls can be used, and a picture to
    // keep, if any. The colour controls exist for each kind and are merely disabled for the
    // Fibonacci extension.
    const Case cases[] = {
        {DrawingKind::FibExtension, {"Aspecto"}, false, "style-dialog-fib-extension.png"},
        {DrawingKind::Long, {"Aspecto"}, true, nullptr},
        {DrawingKind::HorizontalLine, {"Aspecto", "Texto", "Alarma"}, true, "style-dialog-line.png"},
        {DrawingKind::Rectangle, {"Aspecto", "Texto", "Alarma"}, true, "style-dialog-rectangle.png"},
    };
    for (const Case& c : cases) {
        Drawing d;
        d.Kind = c.kind;
        d.Text = "Zona de demanda";
        std::vector<DrawingRef> seen;
        // Collects the previews the dialog sends; filling in the controls at the start must not
        // send one.
        DrawingStyleDialog dialog(MakeDrawing(d), [&](DrawingRef r) { seen.push_back(r); });
        EXPECT_EQ(dialog.SectionTitles(), c.sections);
        EXPECT_EQ(dialog.ColorBox()->isEnabled(), c.colours);
        EXPECT_EQ(dialog.ColorPalette().front()->isEnabled(), c.colours);
        EXPECT_EQ(dialog.WidthBox()->minimum(), 1);
        EXPECT_EQ(dialog.WidthBox()->maximum(), 8);
        // Kinds without a text section have no text box, so the pointer may be null.
        if (dialog.TextBox()) EXPECT_EQ(dialog.TextBox()->maxLength(), 60);
        EXPECT_TRUE(seen.empty());
        if (c.picture) {
            dialog.show();
            // Lets the dialog lay itself out and paint before it is grabbed.
            QCoreApplication::processEvents();
            vc::test::KeepPicture(dialog.grab().toImage(), c.picture);
        }
    }
}

// The toolbar holds no choice of its own: a click raises an event, and its owner answers with
// Highlight. That highlight decides what the next click means, as a highlighted button asks to
// switch its tool off.
TEST(DrawingToolbarTest, ClicksRaiseEventsAndOnlyHighlightChangesTheColours) {
    DrawingToolbar bar;
    for (const auto& [button, kind] : bar.ToolButtons()) EXPECT_FALSE(DrawingToolbar::IsHighlighted(button));
    EXPECT_FALSE(DrawingToolbar::IsHighlighted(bar.MeasureButton()));
    std::vector<std::optional<DrawingKind>> selected;
    std::vector<bool> measure;
    QObject::connect(&bar, &DrawingToolbar::ToolSelected, &bar, [&](auto kind) { selected.push_back(kind); });
    QObject::connect(&bar, &DrawingToolbar::MeasureSelected, &bar, [&](bool on) { measure.push_back(on); });

    bar.ToolButton(DrawingKind::Rectangle)->click();
    EXPECT_EQ(selected.back(), DrawingKind::Rectangle);
    // The click alone must leave the button as it was.
    EXPECT_FALSE(DrawingToolbar::IsHighlighted(bar.ToolButton(DrawingKind::Rectangle)));
    bar.Highlight(DrawingKind::Rectangle);
    EXPECT_TRUE(DrawingToolbar::IsHighlighted(bar.ToolButton(DrawingKind::Rectangle)));
    bar.ToolButton(DrawingKind::Rectangle)->click();
    // nullopt asks for no tool, since the button clicked was the highlighted one.
    EXPECT_EQ(selected.back(), std::nullopt);
    bar.ToolButton(DrawingKind::Long)->click();
    // Clicking a different button asks for that tool directly, even while the rectangle is still
    // highlighted.
    EXPECT_EQ(selected.back(), DrawingKind::Long);

    bar.HighlightMeasure(true);
    bar.MeasureButton()->click();
    // The measure button follows the same rule: highlighted, it sends false.
    EXPECT_EQ(measure, std::vector<bool>{false});
}

// A short bar lowers its buttons, then moves the tools that still do not fit into the "more" menu;
// none is ever cut, undo stays, and a tool from the menu is picked as from its button.
TEST(DrawingToolbarTest, AShortBarKeepsEveryButtonWholeAndListsTheRestInItsMenu) {
    struct Case {
        int Height;
        int ButtonHeight;
        bool More;
    };
    // At 420 px the buttons keep their full height of 32; at 330 px lowering them to 26 is enough;
    // at 240 and 90 px some have to move into the menu as well.
    for (const Case c : {Case{420, 32, false}, Case{330, 26, false}, Case{240, 26, true}, Case{90, 26, true}}) {
        SCOPED_TRACE(c.Height);
        DrawingToolbar bar;
        bar.resize(44, c.Height);
        // The bar must be shown, because isVisible is false for the children of a hidden window
        // and each button would count as moved.
        bar.show();
        QCoreApplication::processEvents();
        // Forces a pending layout to be carried out now, so the geometry read below is final.
        bar.layout()->activate();
        std::vector<QPushButton*> all;
        for (const auto& [button, kind] : bar.ToolButtons()) all.push_back(button);
        // Follows the order of the bar, with the measure button last, so moved gets the same order
        // as the menu entries.
        all.insert(all.end(), {bar.VolumeProfileButton(), bar.MeasureButton()});
        std::vector<QPushButton*> moved;
        for (QPushButton* button : all) {
            if (button->isVisible()) {
                EXPECT_TRUE(bar.rect().contains(button->geometry())) << button->toolTip().toStdString();
                EXPECT_EQ(button->height(), c.ButtonHeight);
            } else {
                moved.push_back(button);
            }
        }
        EXPECT_TRUE(bar.UndoButton()->isVisible());
        // For the 90 px bar the test asks just that undo is visible, not that it fits.
        if (c.Height > 100) EXPECT_TRUE(bar.rect().contains(bar.UndoButton()->geometry()));
        EXPECT_EQ(bar.MoreButton()->isVisible(), c.More);
        EXPECT_EQ(!moved.empty(), c.More);
        if (!c.More) continue;
        // The entries are made when the menu is about to open. The test does not open it, so it
        // raises the signal itself.
        Q_EMIT bar.MoreMenu()->aboutToShow();
        ASSERT_EQ(bar.MoreMenu()->actions().size(), static_cast<qsizetype>(moved.size()));
        std::vector<std::optional<DrawingKind>> selected;
        std::vector<bool> measure;
        QObject::connect(&bar, &DrawingToolbar::ToolSelected, &bar, [&](auto kind) { selected.push_back(kind); });
        QObject::connect(&bar, &DrawingToolbar::MeasureSelected, &bar, [&](bool on) { measure.push_back(on); });
        bar.MoreMenu()->actions().back()->trigger();  // the last moved: the measure toggle
        EXPECT_EQ(measure, std::vector<bool>{true});
        // A highlighted tool that has moved into the menu shows its highlight on the "more" button
        // instead.
        bar.HighlightMeasure(true);
        EXPECT_TRUE(DrawingToolbar::IsHighlighted(bar.MoreButton()));
        const QPushButton* firstMoved = moved.front();
        // Looks up the kind that belongs to the first moved button, as the menu entry must select
        // the same one.
        for (const auto& [button, kind] : bar.ToolButtons()) {
            if (button != firstMoved) continue;
            bar.MoreMenu()->actions().front()->trigger();
            EXPECT_EQ(selected, std::vector<std::optional<DrawingKind>>{kind});
        }
    }
}

// Bind works in both directions: a click on the bar sets the chart's tool, and the chart's events
// set the highlights. The button lights up because the chart took the tool, not because of the
// click.
TEST_F(DrawingToolsTest, TheToolbarFollowsTheChart) {
    DrawingToolbar bar;
    bar.Bind(chart_);
    bar.ToolButton(DrawingKind::HorizontalLine)->click();
    EXPECT_EQ(chart_->Tool(), DrawingKind::HorizontalLine);
    EXPECT_TRUE(DrawingToolbar::IsHighlighted(bar.ToolButton(DrawingKind::HorizontalLine)));
    // Finishing the drawing clears the tool and the highlight.
    Press(Qt::LeftButton, PlotX(), YOf(MidPrice()));
    EXPECT_FALSE(DrawingToolbar::IsHighlighted(bar.ToolButton(DrawingKind::HorizontalLine)));
    chart_->SetMeasureTool(true);
    EXPECT_TRUE(DrawingToolbar::IsHighlighted(bar.MeasureButton()));
    // The undo button reaches the chart as well and removes the line drawn above.
    bar.UndoButton()->click();
    EXPECT_TRUE(chart_->Drawings().empty());
}

TEST_F(DrawingToolsTest, AVolumeProfileToolMarksOneRangeAndSwitchesOff) {
    std::vector<std::vector<vc::core::indicators::ProfileRange>> ranges;
    QObject::connect(chart_, &FootprintChartControl::ProfileRangesChanged, chart_,
                     [&](const auto& list) { ranges.push_back(list); });
    chart_->SetVolumeProfileTool(true);
    const auto& layout = *chart_->LastLayout();
    const int count = snapshot_->Candles.Count();
    // The middle of the column, so that rounding the x to a pixel cannot pick the neighbouring
    // candle.
    const double first = layout.ColumnLeft(count - 30) + layout.ColumnPitch * 0.5;
    const double second = layout.ColumnLeft(count - 20) + layout.ColumnPitch * 0.5;
    Press(Qt::LeftButton, first, YOf(MidPrice()));
    // The first click just sets the anchor; there is no range and no event until the second.
    ASSERT_TRUE(chart_->PendingRangeAnchor());
    Press(Qt::LeftButton, second, YOf(MidPrice()));
    EXPECT_FALSE(chart_->VolumeProfileTool());
    ASSERT_EQ(ranges.size(), 1u);
    ASSERT_EQ(chart_->ProfileRanges().size(), 1u);
    EXPECT_FALSE(chart_->ProfileRanges()[0].Live);
    // Both end candles belong to the range: from count - 30 to count - 20 there are 11, each 60
    // seconds long, and EndTime is the end of the last one.
    EXPECT_DOUBLE_EQ(chart_->ProfileRanges()[0].EndTime - chart_->ProfileRanges()[0].StartTime, 11 * 60.0);

    // The same range again: one range, no event.
    chart_->MarkProfileRangePoint(first, 0);
    chart_->MarkProfileRangePoint(second, 0);
    EXPECT_EQ(chart_->ProfileRanges().size(), 1u);
    EXPECT_EQ(ranges.size(), 1u);
}

}  // namespace

}  // namespace drawing_tools_test
