/*
 * Lays out one table row by hand, without a QLayout. The column text becomes a list of sizing
 * rules, and Widths turns those rules and a total width into whole pixels; the size hints, the
 * position queries and Arrange go through it, so they agree with each other. Cells and edge
 * widgets share the placed_ list, told apart by EdgeWidth: cells decide the natural widths and the
 * height, while edge widgets are only positioned. Arrange runs on a resize and when a column is
 * pinned.
 */
#include "App/Panel/ColumnGrid.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Core/Common/Text.h"

namespace vc::app::panel {

namespace {
// Negative values become 0 and halves round up, so 29.5 gives 30.
int ToPixels(double value) { return static_cast<int>(std::lround(std::max(0.0, value))); }
}  // namespace

// Every comma-separated entry yields a column, even an empty or unreadable one, so column indices
// match the positions in the text. "2*, Auto, 80" gives a star of weight 2, an automatic column
// and 80 pixels. An empty text gives one star column.
std::vector<ColumnGrid::Column> ColumnGrid::ParseColumns(std::string_view text) {
    std::vector<Column> columns;
    std::size_t start = 0;
    // The comparison includes the end of the text so that a trailing comma still produces its
    // last, empty entry: "Auto," has two columns.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string_view entry =
            core::common::Text::Trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        Column column;
        if (entry == "Auto" || entry == "auto") {
            column.Kind = Sizing::Auto;
        } else if (!entry.empty() && entry.back() == '*') {
            // The weight stays 1 for a bare "*" or a number that cannot be read, and a weight of
            // zero or less is replaced by 1. Parsed star weights are therefore positive, which
            // Widths relies on when it divides by their sum.
            double weight = 1;
            const std::string_view number = entry.substr(0, entry.size() - 1);
            if (!number.empty()) std::from_chars(number.data(), number.data() + number.size(), weight);
            column = {Sizing::Star, weight > 0 ? weight : 1};
        } else {
            double pixels = 0;
            const auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), pixels);
            // The number must fill the whole entry: "80" is 80 pixels, while "80px" or "-5" leaves
            // the column as the default star.
            if (error == std::errc() && end == entry.data() + entry.size() && pixels >= 0)
                column = {Sizing::Pixels, pixels};
        }
        columns.push_back(column);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return columns;
}

ColumnGrid::ColumnGrid(std::string_view text, QWidget* parent)
    : QWidget(parent), columns_(ParseColumns(text)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Replaces the column's sizing rule, so a star or automatic column no longer follows the free
// space or its cells. Arrange is called directly because a changed split need not change the
// grid's own size, and then no resize event would come.
void ColumnGrid::SetColumnPixels(int column, double width) {
    if (column < 0 || column >= ColumnCount()) return;
    columns_[static_cast<std::size_t>(column)] = {Sizing::Pixels, std::max(0.0, width)};
    updateGeometry();
    Arrange();
}

void ColumnGrid::AddCell(QWidget* cell, int column) {
    cell->setParent(this);
    placed_.push_back({cell, column, 0});
    // A newly added child is stacked above its siblings, so the edge widgets are raised again to
    // keep receiving the mouse over the cell.
    for (const Placed& p : placed_)
        if (p.EdgeWidth > 0) p.Widget->raise();
    updateGeometry();
}

// The width must be above 0, since an EdgeWidth of 0 marks a cell. The size hints ignore edge
// widgets, so no geometry update is needed.
void ColumnGrid::AddEdgeWidget(QWidget* widget, int column, int width) {
    widget->setParent(this);
    widget->raise();
    placed_.push_back({widget, column, width});
}

std::vector<QWidget*> ColumnGrid::CellsIn(int column) const {
    std::vector<QWidget*> cells;
    for (const Placed& p : placed_)
        if (p.Column == column && p.EdgeWidth == 0) cells.push_back(p.Widget);
    return cells;
}

// A column without cells has natural width 0. Hidden cells count here, unlike in RowHeight.
int ColumnGrid::NaturalWidth(int column) const {
    int widest = 0;
    for (const Placed& p : placed_)
        if (p.Column == column && p.EdgeWidth == 0) widest = std::max(widest, p.Widget->sizeHint().width());
    return widest;
}

// Pixel and automatic columns take their width first, and the stars share what is left by weight.
// When the fixed columns exceed the total, the stars get 0 and the row runs past its right edge.
std::vector<int> ColumnGrid::Widths(int total) const {
    std::vector<int> widths(columns_.size(), 0);
    double stars = 0;
    int fixed = 0;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const Column& column = columns_[c];
        if (column.Kind == Sizing::Star) {
            stars += column.Value;
            continue;
        }
        widths[c] = column.Kind == Sizing::Pixels ? ToPixels(column.Value) : NaturalWidth(static_cast<int>(c));
        fixed += widths[c];
    }
    const int rest = std::max(0, total - fixed);
    if (stars > 0) {
        int given = 0;
        int lastStar = -1;
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            if (columns_[c].Kind != Sizing::Star) continue;
            widths[c] = static_cast<int>(std::floor(rest * columns_[c].Value / stars));
            given += widths[c];
            lastStar = static_cast<int>(c);
        }
        // Rounding down leaves a few pixels over, and the last star takes them so that the row is
        // filled exactly. With 100 pixels left and three equal stars, each gets 33 and the last
        // ends up with 34.
        widths[static_cast<std::size_t>(lastStar)] += rest - given;
    }
    return widths;
}

int ColumnGrid::ActualWidth(int column) const {
    const auto widths = Widths(width());
    return column >= 0 && column < ColumnCount() ? widths[static_cast<std::size_t>(column)] : 0;
}

// A column index past the end gives the right edge of the last column.
int ColumnGrid::ColumnLeft(int column) const {
    const auto widths = Widths(width());
    int x = 0;
    for (int c = 0; c < column && c < ColumnCount(); ++c) x += widths[static_cast<std::size_t>(c)];
    return x;
}

int ColumnGrid::RowHeight(const std::vector<int>& widths) const {
    int height = 0;
    for (const Placed& p : placed_) {
        // Qt reports a child that has not been shown yet as hidden too. Testing for an explicit
        // hide as well lets a row be measured before its first show, while cells hidden on purpose
        // add no height.
        if (p.EdgeWidth > 0 || p.Column < 0 || p.Column >= ColumnCount() || (p.Widget->isHidden() && p.Widget->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            continue;
        const int w = widths[static_cast<std::size_t>(p.Column)];
        const int h = p.Widget->hasHeightForWidth() ? p.Widget->heightForWidth(w) : p.Widget->sizeHint().height();
        height = std::max(height, h);
    }
    return height;
}

QSize ColumnGrid::sizeHint() const {
    int w = 0;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const Column& column = columns_[c];
        w += column.Kind == Sizing::Pixels ? ToPixels(column.Value) : NaturalWidth(static_cast<int>(c));
    }
    return {w, RowHeight(Widths(w))};
}

// A star column keeps at least its widest cell, so that a narrow list scrolls rather than cutting
// its first column ("Con" for "Conexión").
QSize ColumnGrid::minimumSizeHint() const {
    int w = 0;
    for (std::size_t c = 0; c < columns_.size(); ++c)
        w += columns_[c].Kind == Sizing::Pixels ? ToPixels(columns_[c].Value) : NaturalWidth(static_cast<int>(c));
    return {w, RowHeight(Widths(w))};
}

int ColumnGrid::heightForWidth(int width) const { return RowHeight(Widths(width)); }

void ColumnGrid::resizeEvent(QResizeEvent*) { Arrange(); }

void ColumnGrid::Arrange() {
    const auto widths = Widths(width());
    // One entry more than there are columns, so lefts[c + 1] is the right edge of column c. Widths
    // 100 and 50 give 0, 100, 150, and a 7 pixel edge widget on column 0 starts at 93.
    std::vector<int> lefts(widths.size() + 1, 0);
    for (std::size_t c = 0; c < widths.size(); ++c) lefts[c + 1] = lefts[c] + widths[c];
    for (const Placed& p : placed_) {
        if (p.Column < 0 || p.Column >= ColumnCount()) {
            p.Widget->setGeometry(0, 0, 0, 0);
            continue;
        }
        const auto c = static_cast<std::size_t>(p.Column);
        if (p.EdgeWidth > 0)
            p.Widget->setGeometry(lefts[c + 1] - p.EdgeWidth, 0, p.EdgeWidth, height());
        else
            p.Widget->setGeometry(lefts[c], 0, widths[c], height());
    }
}

}  // namespace vc::app::panel
