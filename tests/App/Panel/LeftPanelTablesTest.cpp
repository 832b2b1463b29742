// The left panel's table builders: user column widths kept across rebuilds, automatic columns
// aligned over every row, grips only where a width can change, striping and sign colours.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include "App/Panel/CellLabel.h"
#include "App/Panel/ColumnGrid.h"
#include "App/Panel/ColumnGrip.h"
#include "App/Panel/LeftPanelTables.h"
#include "App/Panel/ListScroller.h"
#include "App/Panel/PanelBox.h"
#include "Support/ThemedApplication.h"

namespace left_panel_tables_test {

using vc::app::panel::CellLabel;
using vc::app::panel::ColumnGrid;
using vc::app::panel::ColumnGrip;
using vc::app::panel::ColumnWidths;
using vc::app::panel::PanelBox;
using Tables = vc::app::panel::LeftPanelTables;

// Checks the builders of the left panel's tables by the widths, colours and texts of the widgets
// they make. Each header and row is a grid of its own inside a box, and the grids are tied
// together only by the ColumnWidths object passed to all of them. TableList keeps one such object
// across refills, which lets a test drag a column, rebuild the list and see the width again. The
// rows must be shown and events processed before widths are read, because the layout sets them.
constexpr std::string_view Columns = "*,Auto,Auto,Auto";
// The empty last title is deliberate: it belongs to the column that must get no grip.
const std::array<QString, 4> Titles = {QStringLiteral("Instrumento"), QStringLiteral("Lado"), QStringLiteral("Cant."),
                                       QString()};

// A list as the panel fills it: header, rows with the given texts in column 1, striped.
struct TableList {
    // Lives longer than any rebuild, as Clear empties only the stack. The destructor's body
    // deletes the stack before this member is destroyed, so the grids go before the widths they
    // share.
    ColumnWidths widths;
    QWidget* stack = Tables::ListStack();
    TableList() { stack->resize(460, 300); }
    ~TableList() { delete stack; }
    void Fill(std::initializer_list<QString> side) {
        // A second Fill replaces the rows but not the widths, as a refresh of the panel does.
        Tables::Clear(stack);
        Tables::Add(stack, Tables::Header(Columns, Titles, widths, std::array{2}));
        for (const QString& s : side)
            Tables::Add(stack, Tables::Row(Columns, widths,
                                           {Tables::Cell("ES"), Tables::Cell(s), Tables::Cell("1", std::nullopt, true),
                                            Tables::Cell("x")}));
        // Runs once all rows are in, since the stripes depend on each row's position in the stack.
        Tables::StripeRows(stack, widths);
        stack->show();
        // Lets the layout run; ActualWidth is read right after Fill by the tests.
        QApplication::processEvents();
    }
    // Child 0 is the header and the rows start at 1. The index must exist in the layout; a child
    // that is not a box around a grid gives null, which the tests use for their checks.
    ColumnGrid* Grid(int child) const {
        auto* box = dynamic_cast<PanelBox*>(stack->layout()->itemAt(child)->widget());
        return box ? dynamic_cast<ColumnGrid*>(box->Child()) : nullptr;
    }
    // Needs a child that holds a grid, as the result of Grid is used without a check.
    std::vector<ColumnGrip*> Grips(int child) const {
        auto grips = Grid(child)->findChildren<ColumnGrip*>();
        return {grips.begin(), grips.end()};
    }
};

// The last argument is the set of buttons still down after the event: the left one for a press and
// a drag, none for a release. The position is relative to the target widget.
void Mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST(LeftPanelTablesTest, ColumnListsReadStarAutoAndPixels) {
    // The space before Auto must be ignored, and a number before the star is its weight, so "2*"
    // is a star column with value 2 while "120" is a width in pixels.
    const auto columns = ColumnGrid::ParseColumns("*, Auto,120,2*");
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0].Kind, ColumnGrid::Sizing::Star);
    EXPECT_EQ(columns[1].Kind, ColumnGrid::Sizing::Auto);
    EXPECT_EQ(columns[2].Kind, ColumnGrid::Sizing::Pixels);
    EXPECT_EQ(columns[2].Value, 120);
    EXPECT_EQ(columns[3].Kind, ColumnGrid::Sizing::Star);
    EXPECT_EQ(columns[3].Value, 2);
}

TEST(LeftPanelTablesTest, AutomaticColumnsTakeTheWidestCellInEveryRowAndTheStarTheRest) {
    TableList list;
    list.Fill({"Largo", "Corto con un texto mucho más largo"});
    // The expected width is measured from a label with the same text, because it depends on the
    // font in use and a fixed number would not hold everywhere.
    const int widest = CellLabel("Corto con un texto mucho más largo", {}, false).sizeHint().width();
    for (int child = 0; child < 3; ++child) {
        ColumnGrid* grid = list.Grid(child);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->ActualWidth(1), widest) << child;
        EXPECT_EQ(grid->ActualWidth(2), list.Grid(0)->ActualWidth(2)) << child;
        // The four widths must add up to the grid's own, so any width the automatic columns gain
        // is taken from the star column.
        int sum = 0;
        for (int c = 0; c < grid->ColumnCount(); ++c) sum += grid->ActualWidth(c);
        EXPECT_EQ(sum, grid->width()) << "the star column takes what is left";
    }
}

TEST(LeftPanelTablesTest, GripsOnlyOnSizableTitledColumns) {
    TableList list;
    list.Fill({"Largo"});
    std::vector<int> columns;
    for (ColumnGrip* grip : list.Grips(0)) columns.push_back(grip->Column());
    // Of the four columns, 0 is the star and 3 has no title, which leaves 1 and 2.
    EXPECT_EQ(columns, (std::vector<int>{1, 2})) << "no grip on the star column nor on the empty title";
    EXPECT_TRUE(list.Grips(1).empty()) << "rows have no grips";
}

TEST(LeftPanelTablesTest, DraggingAGripResizesEveryRowKeepsThirtyAndSurvivesTheRebuild) {
    TableList list;
    list.Fill({"Largo", "Corto"});
    ColumnGrip* grip = list.Grips(0).front();
    ASSERT_EQ(grip->Column(), 1);
    const int start = list.Grid(0)->ActualWidth(1);
    Mouse(grip, QEvent::MouseButtonPress, {3, 5}, Qt::LeftButton);
    EXPECT_TRUE(list.widths.Dragging);
    // The press was at x 3, so moving to 43 widens the column by 40. Header and both rows must
    // follow during the drag, without waiting for the release.
    Mouse(grip, QEvent::MouseMove, {3 + 40, 5}, Qt::LeftButton);
    for (int child = 0; child < 3; ++child) EXPECT_EQ(list.Grid(child)->ActualWidth(1), start + 40) << child;
    // Moving 400 to the left of the press asks for far less than the column may have, and it stops
    // at 30 pixels.
    Mouse(grip, QEvent::MouseMove, {3 - 400, 5}, Qt::LeftButton);
    for (int child = 0; child < 3; ++child) EXPECT_EQ(list.Grid(child)->ActualWidth(1), 30) << child;
    Mouse(grip, QEvent::MouseButtonRelease, {3 - 400, 5}, Qt::NoButton);
    EXPECT_FALSE(list.widths.Dragging);

    // The new text would need much more than 30 pixels. The width set by the drag wins over the
    // automatic one because it is kept in widths, which the refill does not touch.
    list.Fill({"Un lado mucho más ancho que treinta píxeles"});
    EXPECT_EQ(list.Grid(0)->ActualWidth(1), 30) << "a user width is never re-sized by the alignment";
    EXPECT_EQ(list.Grid(1)->ActualWidth(1), 30);
    EXPECT_NE(dynamic_cast<CellLabel*>(list.Grid(1)->CellsIn(1).front())->ShownText(),
              "Un lado mucho más ancho que treinta píxeles")
        << "the cut text ends in an ellipsis";
}

TEST(LeftPanelTablesTest, DroppedGridsAreForgotten) {
    TableList list;
    list.Fill({"Largo", "Corto"});
    list.Fill({"Largo"});
    // Carries out the deletion of the first filling's grids, which no running event loop would do
    // here. Of the three old and two new grids, only the new header and its single row may still
    // be counted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    list.widths.Set(1, 50);
    EXPECT_EQ(list.widths.LiveGrids(), 2);
}

TEST(LeftPanelTablesTest, StripesEverySecondBorderedChildFromPositionTwo) {
    TableList list;
    list.Fill({"a", "b", "c", "d"});
    for (int child = 0; child < 5; ++child) {
        auto* box = dynamic_cast<PanelBox*>(list.stack->layout()->itemAt(child)->widget());
        if (child == 0) continue;  // the header keeps its own fill
        // Compares two truths: a box has the stripe colour exactly when its position is even. With
        // the header at 0, the rows at 2 and 4 are striped and those at 1 and 3 are not.
        EXPECT_EQ(box->Background() == Tables::StripeColour(), child % 2 == 0) << child;
        EXPECT_EQ(box->BorderColour(), QColor(255, 255, 255, 0x22));
        EXPECT_EQ(box->BorderThickness(), QMargins(0, 0, 0, 1));
    }
    // With one line above the header, the first row is striped.
    Tables::Clear(list.stack);
    // The extra label moves the header to 1 and the rows to 2 and 3, which shows that stripes
    // follow the position in the stack and not the number of the row.
    Tables::Add(list.stack, new QLabel("3 trades"));
    Tables::Add(list.stack, Tables::Header(Columns, Titles, list.widths));
    Tables::Add(list.stack, Tables::Row(Columns, list.widths, {Tables::Cell("a")}));
    Tables::Add(list.stack, Tables::Row(Columns, list.widths, {Tables::Cell("b")}));
    Tables::StripeRows(list.stack, list.widths);
    EXPECT_EQ(dynamic_cast<PanelBox*>(list.stack->layout()->itemAt(2)->widget())->Background(), Tables::StripeColour());
    // An invalid colour means that the row has no fill of its own.
    EXPECT_FALSE(dynamic_cast<PanelBox*>(list.stack->layout()->itemAt(3)->widget())->Background().isValid());
}

TEST(LeftPanelTablesTest, SignBrushTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        bool has;
        double value;
        QColor expected;
    };
    // Zero and a missing value are both grey, and with no value the number beside it is ignored,
    // as with the 5. NaN is neither above zero nor equal to it and comes out in the colour of a
    // loss.
    for (const Case& c : {Case{true, 12.5, QColor("#3fb950")}, Case{true, -0.01, QColor("#f85149")},
                          Case{true, 0, QColor("#8b949e")}, Case{false, 5, QColor("#8b949e")},
                          Case{true, nan, QColor("#f85149")}})
        EXPECT_EQ(Tables::SignBrush(c.has, c.value), c.expected) << c.value;
}

TEST(LeftPanelTablesTest, ActionButtonCarriesStateTooltipAndDangerColour) {
    // The builder returns the widget around the button, without a parent, so the test owns it and
    // looks for the button inside. The two flags say that it is disabled and that it is a
    // dangerous action, which gives it the red of a loss.
    std::unique_ptr<QWidget> holder(Tables::ActionButton("Cancelar", "M3,4.5 H13", false, true, QString("Cancela la orden")));
    auto* button = holder->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "Cancela la orden");
    EXPECT_TRUE(button->styleSheet().contains("#f85149"));
    EXPECT_EQ(holder->layout()->contentsMargins(), QMargins(6, 4, 6, 4));
}

TEST(LeftPanelTablesTest, ANarrowListScrollsSidewaysRatherThanCuttingItsFirstColumn) {
    vc::test::ThemedApplication theme;
    // The accounts list as the panel shows it, in a view as wide as the panel's.
    constexpr std::string_view columns = "*,Auto,Auto,Auto,Auto";
    const std::array<QString, 5> titles = {QStringLiteral("Conexión"), QStringLiteral("Cuenta"),
                                           QStringLiteral("Balance"), QStringLiteral("PnL abierto"),
                                           QStringLiteral("PnL cerrado")};
    ColumnWidths widths;
    QWidget* stack = Tables::ListStack();
    Tables::Add(stack, Tables::Header(columns, titles, widths, std::array{2, 3, 4}));
    Tables::Add(stack, Tables::Row(columns, widths,
                                   {Tables::Cell("Simulado"), Tables::Cell("SIMULADO (paper)"), Tables::Cell("—"),
                                    Tables::Cell("+$0.00", std::nullopt, true), Tables::Cell("+$0.00", std::nullopt, true)}));
    vc::app::panel::ListScroller scroller(stack);
    scroller.resize(380, 200);
    scroller.show();
    QApplication::processEvents();
    // Fit is called between two rounds of events: the first lets the list take its natural size,
    // the second applies what Fit changed before anything is measured.
    scroller.Fit();
    QApplication::processEvents();
    auto* header = dynamic_cast<ColumnGrid*>(dynamic_cast<PanelBox*>(stack->layout()->itemAt(0)->widget())->Child());
    ASSERT_NE(header, nullptr);
    for (int c = 0; c < header->ColumnCount(); ++c)
        for (QWidget* cell : header->CellsIn(c)) {
            const auto* title = qobject_cast<QLabel*>(cell);
            ASSERT_NE(title, nullptr);
            // A title narrower than its size hint would be cut. At 380 pixels the five columns do
            // not fit, so the missing room has to show up as scrolling range, which the last check
            // asks for.
            EXPECT_GE(title->width(), title->sizeHint().width()) << title->text().toStdString() << " is cut";
        }
    EXPECT_GT(scroller.horizontalScrollBar()->maximum(), 0) << "the last columns are reached by scrolling";
}

}  // namespace left_panel_tables_test
