/*
 * Turns one published chain state into ready-made texts at construction, then paints them and
 * translates pointer positions back into option cells. Painting and hit testing share the same
 * column and row geometry, so what is drawn and what reacts to the pointer cannot drift apart.
 * Pointer moves write the hover record that the constructor received by reference and request a
 * repaint; a left press goes out through the press handler. The texts never change afterwards, so
 * a new state needs a new grid.
 */
#include "App/Chains/OptionChainGrid.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Core/Common/NumberFormat.h"

namespace vc::app::chains {

namespace {

using core::common::FormatNumber;
using core::common::NumberCulture;

// Widths are counted in ordinary columns: twelve of 1 unit plus the strike's 1.2 make 13.2. At
// 1320 pixels an option column gets 100 and the strike column 120.
constexpr double StrikeUnits = 1.2;
constexpr double TotalUnits = OptionChainGrid::Columns - 1 + StrikeUnits;
constexpr double MarginX = 10, MarginY = 5;
// Doubles as a marker: Cells and ValueBrush compare a text with it to recognise a missing value.
const QString MissingText = QStringLiteral("–");

const QColor MutedColour("#8b95a5");
const QColor CallsColour("#4c9aff");
const QColor PutsColour("#f0883e");
const QColor StrikeColour("#e3b341");
const QColor SellColour("#ff6b6b");
const QColor BuyColour("#3ddc6f");
const QColor MissingColour("#5b6472");
const QColor CallsBand("#1d3557");
const QColor PutsBand("#4a2a14");
const QColor TitleBand("#1c222b");
const QColor StrikeBand("#222a36");
const QColor CallCell("#171f2b");
const QColor CallCellInTheMoney("#1f3454");
const QColor PutCell("#241c18");
const QColor PutCellInTheMoney("#4a2d1b");
const QColor CallHighlight("#3a7bd5");
const QColor PutHighlight("#d9772f");
const QColor SelectedBorder(255, 215, 0);

QFont GridFont(int pixelSize, int weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// Rounded up to whole pixels so that a line of this font is never given less than its height.
double LineHeight(int pixelSize, int weight) { return std::ceil(QFontMetricsF(GridFont(pixelSize, weight)).height()); }

// The scale is applied before formatting; an empty, NaN or infinite value yields the missing mark
// instead of a number.
QString GridNumber(const std::optional<double>& value, double scale, const char* pattern) {
    if (!value || !std::isfinite(*value)) return MissingText;
    return QString::fromStdString(FormatNumber(*value * scale, pattern, NumberCulture::Spanish));
}

void GridText(QPainter& p, const QRectF& cell, const QString& text, Qt::Alignment align, int size, int weight,
              const QColor& colour) {
    p.setFont(GridFont(size, weight));
    p.setPen(colour);
    p.drawText(cell.adjusted(MarginX, MarginY, -MarginX, -MarginY), static_cast<int>(align | Qt::AlignVCenter),
               text);
}

}  // namespace

// Prices, strikes and texts are copied, so the state may go away after construction. The hover
// record is held by reference and must outlive the grid.
OptionChainGrid::OptionChainGrid(const OptionChainState& state, Hover& hover, SelectedCheck selected,
                                 PressHandler pressed, QWidget* parent)
    : QWidget(parent),
      hover_(hover),
      selected_(std::move(selected)),
      pressed_(std::move(pressed)),
      price_(state.UnderlyingPrice),
      atTheMoney_(state.AtTheMoney) {
    if (state.Underlying) symbol_ = QString::fromStdString(state.Underlying->Symbol);
    rows_.reserve(state.Rows.size());
    for (const auto& row : state.Rows)
        rows_.push_back({row.Strike, QString::fromStdString(FormatNumber(row.Strike, "0.##", NumberCulture::Spanish)),
                         Cells(row.Call), Cells(row.Put)});
    // Heights come from the very fonts paintEvent uses in that row, the bold of a selected cell
    // included, so selecting a cell never changes the row height. A font changed there has to be
    // changed here too.
    titleHeight_ = std::max(LineHeight(14, QFont::DemiBold), LineHeight(12, QFont::Normal)) + 2 * MarginY;
    headerHeight_ = LineHeight(12, QFont::DemiBold) + 2 * MarginY;
    rowHeight_ = std::max({LineHeight(13, QFont::Normal), LineHeight(13, QFont::Bold), LineHeight(14, QFont::DemiBold)}) +
                 2 * MarginY;
    // Without tracking, Qt sends move events only while a button is held, and the hover highlight
    // would not follow the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

std::array<QString, 6> OptionChainGrid::Cells(const std::optional<core::options::ChainQuoteView>& view) {
    if (!view) return {MissingText, MissingText, MissingText, MissingText, MissingText, MissingText};
    // Volatility arrives as a fraction: 0.253 is scaled to 25.3 before formatting. The percent
    // sign is left off a missing value, as otherwise ValueBrush would no longer recognise the
    // mark.
    QString volatility = GridNumber(view->ImpliedVolatility, 100, "0.0");
    if (volatility != MissingText) volatility += QStringLiteral(" %");
    return {GridNumber(view->Delta, 1, "0.00"),     volatility,
            GridNumber(view->OpenInterest, 1, "#,##0"), GridNumber(view->Volume, 1, "#,##0"),
            GridNumber(view->Bid, 1, "0.00"),       GridNumber(view->Ask, 1, "0.00")};
}

QString OptionChainGrid::Title(int column) {
    static const char* const titles[] = {"Δ", "IV", "OI", "Vol", "Bid", "Ask"};
    return QString::fromUtf8(titles[std::clamp(column, 0, 5)]);
}

QColor OptionChainGrid::TitleBrush(int column) {
    return column == 4 ? SellColour : column == 5 ? BuyColour : MutedColour;
}

QColor OptionChainGrid::ValueBrush(const QString& text, int column) {
    if (text == MissingText) return MissingColour;
    return column == 4 ? SellColour : column == 5 ? BuyColour : QColor(Qt::white);
}

// Columns up to the strike start at their own index; those after it start 0.2 units later. Column
// 13 is accepted and gives the right edge: 13 − 1 + 1.2 = 13.2 units, the full width. CellRect
// relies on that for the last column.
double OptionChainGrid::ColumnLeft(int column) const {
    const double units = column <= StrikeColumn ? column : column - 1 + StrikeUnits;
    return width() * units / TotalUnits;
}

// A row equal to RowCount() gives the bottom of the grid, which sizeHint and paintEvent use as the
// total height.
double OptionChainGrid::RowTop(int row) const {
    if (row <= 0) return 0;
    if (row == 1) return titleHeight_;
    return titleHeight_ + headerHeight_ + (row - TitleRows) * rowHeight_;
}

double OptionChainGrid::RowHeight(int row) const {
    return row == 0 ? titleHeight_ : row == 1 ? headerHeight_ : rowHeight_;
}

QRectF OptionChainGrid::CellRect(int row, int column) const {
    const double left = ColumnLeft(column);
    return {left, RowTop(row), ColumnLeft(column + 1) - left, RowHeight(row)};
}

// The put side mirrors the call side through 12 − column: column 12 reads index 0 and column 7
// reads index 5. Title cells answer for the whole span they belong to, and a row past the end
// gives an empty text.
QString OptionChainGrid::CellText(int row, int column) const {
    if (row == 0) return column < StrikeColumn ? QStringLiteral("CALLS") : column > StrikeColumn ? QStringLiteral("PUTS") : symbol_;
    if (row == 1) return column == StrikeColumn ? QStringLiteral("STRIKE") : Title(column < StrikeColumn ? column : 12 - column);
    const int index = row - TitleRows;
    if (index < 0 || index >= static_cast<int>(rows_.size())) return {};
    const RowTexts& r = rows_[static_cast<std::size_t>(index)];
    if (column == StrikeColumn) return r.strikeText;
    return column < StrikeColumn ? r.call[static_cast<std::size_t>(column)] : r.put[static_cast<std::size_t>(12 - column)];
}

QSize OptionChainGrid::sizeHint() const {
    return {static_cast<int>(TotalUnits * 64), static_cast<int>(std::ceil(RowTop(RowCount())))};
}

// A zero width lets a layout squeeze the columns, while the height stays that of the full row
// stack.
QSize OptionChainGrid::minimumSizeHint() const { return {0, sizeHint().height()}; }

void OptionChainGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Clipping everything to one rounded outline rounds the outer corners without special shapes
    // for the edge cells.
    const QRectF all(0, 0, width(), RowTop(RowCount()));
    QPainterPath clip;
    clip.addRoundedRect(all, 6, 6);
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    const auto band = [&](int row, int from, int span, const QColor& colour) {
        const double left = ColumnLeft(from);
        p.fillRect(QRectF(left, RowTop(row), ColumnLeft(from + span) - left, RowHeight(row)), colour);
    };
    const auto spanRect = [&](int row, int from, int span) {
        const double left = ColumnLeft(from);
        return QRectF(left, RowTop(row), ColumnLeft(from + span) - left, RowHeight(row));
    };

    band(0, 0, 6, CallsBand);
    band(0, 7, 6, PutsBand);
    band(0, StrikeColumn, 1, StrikeBand);
    GridText(p, spanRect(0, 0, 6), QStringLiteral("CALLS"), Qt::AlignHCenter, 14, QFont::DemiBold, CallsColour);
    GridText(p, spanRect(0, 7, 6), QStringLiteral("PUTS"), Qt::AlignHCenter, 14, QFont::DemiBold, PutsColour);
    if (!symbol_.isEmpty()) GridText(p, spanRect(0, StrikeColumn, 1), symbol_, Qt::AlignHCenter, 12, QFont::Normal, MutedColour);

    band(1, 0, Columns, TitleBand);
    for (int j = 0; j < 6; ++j) {
        GridText(p, CellRect(1, j), Title(j), Qt::AlignRight, 12, QFont::DemiBold, TitleBrush(j));
        GridText(p, CellRect(1, 12 - j), Title(j), Qt::AlignRight, 12, QFont::DemiBold, TitleBrush(j));
    }
    GridText(p, CellRect(1, StrikeColumn), QStringLiteral("STRIKE"), Qt::AlignHCenter, 12, QFont::DemiBold, StrikeColour);

    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const RowTexts& r = rows_[i];
        const int row = TitleRows + static_cast<int>(i);
        // A call is tinted below the underlying's price and a put above it: at 100, strike 95
        // tints the call side and 105 the put side. A strike equal to the price tints neither, and
        // without a price both stay plain.
        band(row, 0, 6, price_ && r.strike < *price_ ? CallCellInTheMoney : CallCell);
        band(row, 7, 6, price_ && r.strike > *price_ ? PutCellInTheMoney : PutCell);
        band(row, StrikeColumn, 1, StrikeBand);
        for (int j = 0; j < 6; ++j) {
            for (const bool isCall : {true, false}) {
                const QRectF cell = CellRect(row, isCall ? j : 12 - j);
                const QString& text = isCall ? r.call[static_cast<std::size_t>(j)] : r.put[static_cast<std::size_t>(j)];
                // Asked again at every paint, so a changed selection shows after a plain update()
                // with no rebuild.
                const bool selected = selected_ && selected_(isCall, j, r.strike);
                const QColor highlight = isCall ? CallHighlight : PutHighlight;
                if (selected || hover_.Matches(r.strike, j, isCall)) p.fillRect(cell, highlight);
                if (selected) {
                    // The frame is inset by one pixel, half its pen's width, to stay inside the
                    // cell; otherwise cells painted later would cover part of it.
                    p.setPen(QPen(SelectedBorder, 2));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(cell.adjusted(1, 1, -1, -1));
                    p.setPen(Qt::NoPen);
                }
                GridText(p, cell, text, Qt::AlignRight, 13, selected ? QFont::Bold : QFont::Normal,
                         selected ? QColor(Qt::white) : ValueBrush(text, j));
            }
        }
        GridText(p, CellRect(row, StrikeColumn), r.strikeText, Qt::AlignHCenter, 14, QFont::DemiBold, StrikeColour);
        // Exact equality works because the at-the-money value is expected to be one of the row
        // strikes, not a computed price. The frame comes after the row's cells, which would
        // otherwise paint over it, and its 0.75 inset keeps the 1.5 pen within the row.
        if (atTheMoney_ && *atTheMoney_ == r.strike) {
            p.setPen(QPen(StrikeColour, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(0, RowTop(row), width(), rowHeight_).adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
            p.setPen(Qt::NoPen);
        }
    }
}

// Yields nothing over the two title rows, the strike column, or outside the rows. The row follows
// from dividing by the common row height; the column is the first whose right edge lies beyond the
// point, so a point exactly on a border belongs to the cell on its right.
std::optional<OptionChainGrid::OptionCellHit> OptionChainGrid::HitOption(const QPointF& point) const {
    const double top = RowTop(TitleRows);
    if (point.y() < top || point.x() < 0 || point.x() >= width() || rowHeight_ <= 0) return std::nullopt;
    const int index = static_cast<int>((point.y() - top) / rowHeight_);
    if (index >= static_cast<int>(rows_.size())) return std::nullopt;
    for (int c = 0; c < Columns; ++c) {
        if (point.x() >= ColumnLeft(c + 1)) continue;
        if (c == StrikeColumn) return std::nullopt;
        return OptionCellHit{index, c < StrikeColumn ? c : 12 - c, c < StrikeColumn};
    }
    return std::nullopt;
}

void OptionChainGrid::SetHover(const std::optional<OptionCellHit>& hit) {
    Hover next;
    if (hit) next = {true, rows_[static_cast<std::size_t>(hit->row)].strike, hit->column, hit->isCall};
    // Repaints are skipped while the pointer stays within one cell, or stays off the option cells,
    // since a move event comes for nearly every pixel.
    if (next.Active == hover_.Active && (!next.Active || hover_.Matches(next.Strike, next.Column, next.IsCall))) return;
    hover_ = next;
    update();
}

void OptionChainGrid::mouseMoveEvent(QMouseEvent* event) {
    const auto hit = HitOption(event->position());
    setCursor(hit ? Qt::PointingHandCursor : Qt::ArrowCursor);
    SetHover(hit);
}

// No move event follows once the pointer is outside, so the highlight has to be cleared here.
void OptionChainGrid::leaveEvent(QEvent*) { SetHover(std::nullopt); }

void OptionChainGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const auto hit = HitOption(event->position());
    if (!hit || !pressed_) return;
    // the handler may replace this grid (it is then deleted later, never here)
    pressed_(hit->isCall, hit->column == 4 ? -1 : 1, rows_[static_cast<std::size_t>(hit->row)].strike);
}

}  // namespace vc::app::chains
