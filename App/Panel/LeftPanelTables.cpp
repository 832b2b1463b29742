/*
 * Builds the pieces of a left panel list. Header and Row both take their grid from AlignedGrid, so
 * the grids that must line up share one ColumnWidths. A list begins as a ListStack and is filled
 * through Add; StripeRows comes last, as it works on the children present at that moment. Clear
 * empties the stack for the next fill.
 */
#include "App/Panel/LeftPanelTables.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "App/Widgets/ButtonIcons.h"
#include "App/Panel/CellLabel.h"
#include "App/Panel/ColumnGrid.h"
#include "App/Panel/ColumnGrip.h"
#include "App/Panel/PanelBox.h"
#include "App/Panel/PanelHeaderStyle.h"

namespace vc::app::panel {

ColumnGrid* LeftPanelTables::AlignedGrid(std::string_view columns, ColumnWidths& widths) {
    auto* grid = new ColumnGrid(columns);
    // A width set by the user replaces the column's own sizing, so a rebuilt table keeps it; a
    // column without one stays as the column text describes it.
    for (int c = 0; c < grid->ColumnCount(); ++c)
        if (const auto width = widths.UserWidth(c)) grid->SetColumnPixels(c, *width);
    widths.Register(grid);
    return grid;
}

PanelBox* LeftPanelTables::Header(std::string_view columns, std::span<const QString> titles, ColumnWidths& widths,
                                  std::span<const int> rightAligned) {
    ColumnGrid* grid = AlignedGrid(columns, widths);
    const auto parsed = ColumnGrid::ParseColumns(columns);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const int c = static_cast<int>(i);
        // `rightAligned` holds column indexes, not flags: {1, 2} right-aligns the second and third
        // titles.
        const bool right = std::find(rightAligned.begin(), rightAligned.end(), c) != rightAligned.end();
        grid->AddCell(PanelHeaderStyle::Title(titles[i], right ? Qt::AlignRight : Qt::AlignLeft), c);
        // The bounds test keeps `parsed` from being read past its end when there are more titles
        // than columns.
        const bool star = i < parsed.size() && parsed[i].Kind == ColumnGrid::Sizing::Star;
        if (!star && !titles[i].isEmpty()) ResizeGrip(grid, c, widths);
    }
    PanelBox* bar = PanelHeaderStyle::Bar(grid);
    bar->SetOuterMargin(QMargins(0, 2, 0, 0));
    return bar;
}

ColumnGrip* LeftPanelTables::ResizeGrip(ColumnGrid* grid, int column, ColumnWidths& widths) {
    auto* grip = new ColumnGrip(grid, column, widths);
    grid->AddEdgeWidget(grip, column, ColumnGrip::Width);
    return grip;
}

PanelBox* LeftPanelTables::Row(std::string_view columns, ColumnWidths& widths, std::vector<QWidget*> cells) {
    ColumnGrid* grid = AlignedGrid(columns, widths);
    // The position in the vector is the column, so a null entry leaves a gap without shifting
    // later cells: {a, null, b} fills columns 0 and 2.
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i]) grid->AddCell(cells[i], static_cast<int>(i));
    auto* row = new PanelBox(grid);
    row->SetBorder(RowLineColour(), QMargins(0, 0, 0, 1));
    return row;
}

QWidget* LeftPanelTables::Cell(const QString& text, std::optional<QColor> colour, bool rightAligned) {
    return new CellLabel(text, colour.value_or(QColor()), rightAligned);
}

QLabel* LeftPanelTables::Hint(const QString& text) {
    auto* hint = new QLabel(text);
    QPalette p = hint->palette();
    p.setColor(QPalette::WindowText, HintColour());
    hint->setPalette(p);
    hint->setContentsMargins(6, 10, 6, 10);
    hint->setWordWrap(true);
    return hint;
}

QWidget* LeftPanelTables::ActionButton(const QString& text, const QString& iconPath, bool enabled, bool danger,
                                       const std::optional<QString>& tooltip) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(6, 4, 6, 4);
    auto* button = new QPushButton(text, holder);
    ButtonIcons::WithIcon(button, iconPath);
    button->setEnabled(enabled);
    // The danger red is the shade of NegativeColour written out again; to keep the two equal,
    // change both.
    button->setStyleSheet(danger ? QStringLiteral("QPushButton { padding: 3px 10px; color: #f85149; }")
                                 : QStringLiteral("QPushButton { padding: 3px 10px; }"));
    if (tooltip) button->setToolTip(*tooltip);
    layout->addWidget(button);
    return holder;
}

void LeftPanelTables::StripeRows(QWidget* listStack, ColumnWidths& widths) {
    widths.Align(listStack);
    QLayout* layout = listStack->layout();
    // With a header at 0 and four rows at 1 to 4, the rows at 2 and 4 get the stripe. The cast
    // gives null for a child that is not a PanelBox, such as a hint, which is then skipped.
    for (int i = 2; i < layout->count(); i += 2)
        if (auto* box = dynamic_cast<PanelBox*>(layout->itemAt(i)->widget())) box->SetBackground(StripeColour());
}

QColor LeftPanelTables::SignBrush(bool hasValue, double value) {
    // NaN passes the `!= 0` test and fails `> 0`, so it gets the negative colour; -0.0 equals 0
    // and stays neutral.
    if (hasValue && value != 0) return value > 0 ? PositiveColour() : NegativeColour();
    return NeutralColour();
}

PanelBox* LeftPanelTables::SectionTitle(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    font.setPixelSize(12);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, SectionTitleText());
    label->setPalette(p);
    auto* box = new PanelBox(label);
    box->SetBackground(SectionTitleBackground());
    box->SetBorder(PanelHeaderStyle::Line(), QMargins(0, 0, 0, 1));
    box->SetPadding(QMargins(8, 4, 8, 4));
    return box;
}

QWidget* LeftPanelTables::ListStack() {
    auto* stack = new QWidget;
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignTop);
    return stack;
}

void LeftPanelTables::Clear(QWidget* listStack) {
    QLayout* layout = listStack->layout();
    // takeAt hands the item over to this loop and returns null once the layout is empty. Deleting
    // an item leaves its widget alive, hence the separate deleteLater, which also allows a child's
    // own click handler to call Clear. The widget lives on until the event loop runs, so it is
    // hidden at once.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void LeftPanelTables::Add(QWidget* listStack, QWidget* child) {
    listStack->layout()->addWidget(child);
    // Counted by the list's layout at once, not only once the event loop has shown it.
    child->show();
}

}  // namespace vc::app::panel
