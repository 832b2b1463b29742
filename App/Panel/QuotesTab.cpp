/*
 * Draws a table of quotes from an immutable snapshot and turns mouse input on its rows into clicks
 * or reordering. A change signal queues Refresh, which passes the service's published snapshot to
 * Show; Show fills a pool of row widgets that grows but does not shrink. Rows hold no gesture
 * state: they forward press, move and release with their index to the tab, which keeps the pressed
 * row, the start height and whether a drag has begun. Release then either moves the row in the
 * service, opens the day chart or emits the symbol.
 */
#include "App/Panel/QuotesTab.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "App/Panel/DayChartWindow.h"
#include "App/Panel/PanelBox.h"
#include "App/Panel/PanelHeaderStyle.h"
#include "App/Panel/Sparkline.h"
#include "Core/Quotes/QuoteFormat.h"
#include "Core/Quotes/QuotesSnapshot.h"
#include "Core/Quotes/RowDrag.h"
#include "Ibkr/QuotesService.h"

namespace vc::app::panel {

namespace {

using core::quotes::ChangeSign;
using core::quotes::QuoteFormat;
using core::quotes::RowDrag;

QColor Colour(const char* text) { return QColor(QString::fromLatin1(text)); }

QLabel* Cell(Qt::Alignment horizontal) {
    auto* label = new QLabel;
    label->setMargin(6);
    label->setAlignment(horizontal | Qt::AlignVCenter);
    return label;
}

void SetTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

void SetText(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

// A sign other than Positive or Negative, including that of a missing quote, falls to the flat
// colour unless QuoteFormat gives it one of those two.
QColor ChangeColour(ChangeSign sign) {
    switch (sign) {
    case ChangeSign::Positive: return Colour(QuotesTab::UpColour);
    case ChangeSign::Negative: return Colour(QuotesTab::DownColour);
    default: return Colour(QuotesTab::FlatColour);
    }
}

// The column widths "100,*,Auto,Auto".
void Columns(QGridLayout* grid) {
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnMinimumWidth(0, 100);
    grid->setColumnStretch(1, 1);
}

}  // namespace

// Builds the cells once; Show later changes only their contents. The index is fixed for the row's
// life and matches its place in the tab's pool, so it also serves as the watchlist position.
QuotesRow::QuotesRow(QuotesTab& tab, int index) : tab_(tab), index_(index) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString::fromUtf8(QuotesTab::RowHint));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto* grid = new QGridLayout(this);
    Columns(grid);
    // Replaces the zero margins set by Columns: the bottom pixel stays free of cells for the line
    // that paintEvent draws.
    grid->setContentsMargins(0, 0, 0, 1);
    symbol_ = Cell(Qt::AlignLeft);
    symbol_->setFixedWidth(100);
    line_ = new Sparkline({}, Colour(QuotesTab::FlatColour), false, 0);
    lineBox_ = new QWidget;
    // The box and the line inside it let the mouse through, so a press there reaches the row,
    // which tells the line from the rest by x alone.
    lineBox_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* lineLayout = new QHBoxLayout(lineBox_);
    lineLayout->setContentsMargins(6, 3, 6, 3);
    lineLayout->addWidget(line_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    lineLayout->addStretch(1);
    price_ = Cell(Qt::AlignRight);
    change_ = Cell(Qt::AlignRight);
    grid->addWidget(symbol_, 0, 0);
    grid->addWidget(lineBox_, 0, 1);
    grid->addWidget(price_, 0, 2);
    grid->addWidget(change_, 0, 3);
}

// Widens the line by the 6-pixel side margins of its box. With the symbol cell 100 wide, the line
// starts at 106 and is 72 wide, so the span runs from 100 to 184.
std::pair<double, double> QuotesRow::DayLineSpan() const {
    const QPoint at = line_->mapTo(this, QPoint(0, 0));
    return {at.x() - 6.0, at.x() + line_->width() + 6.0};
}

void QuotesRow::SetEdge(Edge edge) {
    if (edge == edge_) return;
    edge_ = edge;
    // The margins follow the border thickness so cells do not cover it: top and bottom are 0 and 1
    // for Normal, 0 and 2 for DropBelow, 2 and 0 for DropAbove. A marked row therefore asks for
    // one pixel more in height.
    layout()->setContentsMargins(0, edge == Edge::DropAbove ? 2 : 0, 0, edge == Edge::DropAbove ? 0 : edge == Edge::DropBelow ? 2 : 1);
    update();
}

// The presence of the effect doubles as the dragged flag, so clearing a row that was not dragged
// costs nothing and leaves its cursor alone. The widget owns the effect, and setting null deletes
// it.
void QuotesRow::SetDragged(bool dragged) {
    if (dragged) {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.5);
        setGraphicsEffect(effect);
        setCursor(Qt::SizeAllCursor);
    } else if (graphicsEffect()) {
        setGraphicsEffect(nullptr);
        setCursor(Qt::PointingHandCursor);
    }
}

// Paints the background before the border, as the border would otherwise vanish under it on odd
// rows. Even rows paint no background and show what lies behind them.
void QuotesRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (Odd()) p.fillRect(rect(), Colour(QuotesTab::OddRowBackground));
    switch (edge_) {
    case Edge::Normal: p.fillRect(QRect(0, height() - 1, width(), 1), Colour(QuotesTab::RowLine)); break;
    case Edge::DropBelow: p.fillRect(QRect(0, height() - 2, width(), 2), Colour(QuotesTab::DropTarget)); break;
    case Edge::DropAbove: p.fillRect(QRect(0, 0, width(), 2), Colour(QuotesTab::DropTarget)); break;
    }
}

void QuotesRow::mousePressEvent(QMouseEvent* event) {
    // The y is mapped to the rows panel, the system RowBottoms uses. Qt keeps sending moves to the
    // pressed row even when the pointer is over another one, so a local y would not tell which row
    // lies under it.
    tab_.Pressed(index_, mapTo(tab_.rows_, event->position()).y());
    event->accept();
}

void QuotesRow::mouseMoveEvent(QMouseEvent* event) {
    tab_.Moved(index_, mapTo(tab_.rows_, event->position()).y());
    event->accept();
}

void QuotesRow::mouseReleaseEvent(QMouseEvent* event) {
    tab_.Released(index_, event->position().x(), mapTo(tab_.rows_, event->position()).y());
    event->accept();
}

QuotesTab::QuotesTab(ibkr::QuotesService& service, QWidget* parent) : QWidget(parent), service_(service) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* headerGrid = new QWidget;
    auto* headerLayout = new QGridLayout(headerGrid);
    Columns(headerLayout);
    QLabel* activo = PanelHeaderStyle::Title(QStringLiteral("Activo"), Qt::AlignLeft);
    activo->setFixedWidth(100);
    QLabel* day = PanelHeaderStyle::Title(QStringLiteral("Día"), Qt::AlignRight);
    day->setFixedWidth(Sparkline::Width);
    // Overrides the right alignment passed to Title, so the heading is centred over a width equal
    // to the line's.
    day->setAlignment(Qt::AlignCenter);
    headerLayout->addWidget(activo, 0, 0);
    headerLayout->addWidget(day, 0, 1, Qt::AlignLeft);
    headerLayout->addWidget(PanelHeaderStyle::Title(QStringLiteral("Precio"), Qt::AlignRight), 0, 2);
    headerLayout->addWidget(PanelHeaderStyle::Title(QStringLiteral("Cambio %"), Qt::AlignRight), 0, 3);
    header_ = PanelHeaderStyle::Bar(headerGrid);
    layout->addWidget(header_);

    rows_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    layout->addWidget(rows_);

    status_ = new QLabel;
    status_->setWordWrap(true);
    status_->setContentsMargins(6, 8, 6, 8);
    QPalette statusPalette = status_->palette();
    statusPalette.setColor(QPalette::WindowText, Colour(StatusColour));
    status_->setPalette(statusPalette);
    layout->addWidget(status_);
    layout->addStretch(1);

    const QPointer<QuotesTab> self(this);
    // The signal handler only queues the refresh on the tab's thread, so rows are not rebuilt
    // inside the service's emission. The guarded pointer is tested again when the queued call
    // runs.
    changed_ = service_.Changed.connect([self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) self->Refresh();
            },
            Qt::QueuedConnection);
    });
    Refresh();
}

QuotesTab::~QuotesTab() { changed_.disconnect(); }

// Gives null for an index outside the shown rows, even when a hidden pooled row exists there.
QuotesRow* QuotesTab::Row(int index) const {
    return index >= 0 && index < shown_ ? rowPool_[static_cast<std::size_t>(index)] : nullptr;
}

void QuotesTab::Refresh() { Show(service_.Published()); }

// The snapshot must not be null, as it is dereferenced at once. It is kept so that a later click
// can look up the instrument that its row shows. Going from five instruments to three hides the
// last two rows and leaves them in the pool for reuse.
void QuotesTab::Show(std::shared_ptr<const core::quotes::QuotesSnapshot> snapshot) {
    snapshot_ = std::move(snapshot);
    const core::quotes::QuotesSnapshot& s = *snapshot_;
    const int count = static_cast<int>(s.Watchlist.size());
    while (static_cast<int>(rowPool_.size()) < count) {
        auto* row = new QuotesRow(*this, static_cast<int>(rowPool_.size()));
        rowPool_.push_back(row);
        rowsLayout_->addWidget(row);
    }
    for (int i = 0; i < static_cast<int>(rowPool_.size()); ++i) rowPool_[static_cast<std::size_t>(i)]->setVisible(i < count);
    shown_ = count;
    const QColor defaultText = palette().color(QPalette::WindowText);
    for (int i = 0; i < count; ++i) {
        const auto& instrument = s.Watchlist[static_cast<std::size_t>(i)];
        QuotesRow* row = rowPool_[static_cast<std::size_t>(i)];
        // Clears the marks of a drag; Released relies on this when a drop changes nothing.
        row->SetEdge(QuotesRow::Edge::Normal);
        row->SetDragged(false);
        const auto quote = s.QuoteOf(instrument.Symbol);
        const auto [changeText, sign] = QuoteFormat::Change(quote ? quote->ChangePercent() : std::nullopt);
        const QColor changeColour = ChangeColour(sign);

        const auto open = s.MarketOpen.find(instrument.Symbol);
        QColor symbolColour = defaultText;
        QString state;
        // An instrument without a known market state keeps the default text colour and gets no
        // bracketed note, even if it has a session zone.
        if (open != s.MarketOpen.end()) {
            symbolColour = Colour(open->second ? OpenSymbol : ClosedSymbol);
            state = open->second ? QStringLiteral(" (mercado abierto") : QStringLiteral(" (mercado cerrado");
            const auto zone = s.SessionZones.find(instrument.Symbol);
            if (zone != s.SessionZones.end())
                state += QStringLiteral(", horario ") + QString::fromStdString(zone->second);
            state += QStringLiteral(")");
        }
        SetText(row->symbol_, QString::fromStdString(instrument.Symbol));
        // The remembered colours start as invalid colours, so the first fill differs and sets the
        // palette; later fills touch it only on a change.
        if (row->symbolColour_ != symbolColour) {
            row->symbolColour_ = symbolColour;
            SetTextColour(row->symbol_, symbolColour);
        }
        const QString tip =
            QString::fromStdString(instrument.Description) + state + QStringLiteral(": pulsa para verlo en el gráfico");
        if (row->symbol_->toolTip() != tip) row->symbol_->setToolTip(tip);

        const auto prices = s.DayPrices.find(instrument.Symbol);
        // Missing prices become an empty list, for which the line paints nothing, and a missing
        // quote switches the previous close off.
        row->line_->Set(prices == s.DayPrices.end() ? std::vector<double>{} : prices->second, changeColour,
                        quote.has_value(), quote ? quote->PreviousClose : 0);
        SetText(row->price_, QString::fromStdString(QuoteFormat::PriceWithCurrency(quote, instrument)));
        SetText(row->change_, QString::fromStdString(changeText));
        if (row->changeColour_ != changeColour) {
            row->changeColour_ = changeColour;
            SetTextColour(row->change_, changeColour);
        }
    }
    const QString status = QString::fromStdString(s.Status);
    SetText(status_, status);
    status_->setVisible(!status.isEmpty());
}

// Lists the lower edge of each shown row from top to bottom, as y plus height, one past the last
// pixel. Two rows 30 high give 30 and 60.
std::vector<double> QuotesTab::RowBottoms() const {
    std::vector<double> bottoms;
    for (int i = 0; i < shown_; ++i) {
        const QRect g = rowPool_[static_cast<std::size_t>(i)]->geometry();
        bottoms.push_back(g.y() + g.height());
    }
    return bottoms;
}

void QuotesTab::Pressed(int row, double y) {
    pressed_ = row;
    pressY_ = y;
    dragging_ = false;
}

void QuotesTab::Moved(int row, double y) {
    if (row != pressed_) return;
    // The threshold is tested only until the drag begins; returning to the start afterwards does
    // not turn the gesture back into a click.
    if (!dragging_ && RowDrag::IsDrag(pressY_, y)) {
        dragging_ = true;
        if (QuotesRow* r = Row(row)) r->SetDragged(true);
    }
    if (dragging_) MarkDropTarget(y);
}

// Marks the side on which the row would land. With row 1 pressed, a pointer over row 3 marks its
// bottom and one over row 0 marks its top; over row 1 itself no row is marked.
void QuotesTab::MarkDropTarget(double y) {
    const int target = RowDrag::IndexAt(RowBottoms(), y);
    for (int j = 0; j < shown_; ++j) {
        QuotesRow* row = rowPool_[static_cast<std::size_t>(j)];
        if (j == target && target != pressed_)
            row->SetEdge(pressed_ < j ? QuotesRow::Edge::DropBelow : QuotesRow::Edge::DropAbove);
        else
            row->SetEdge(QuotesRow::Edge::Normal);
    }
}

void QuotesTab::Released(int row, double x, double y) {
    if (row != pressed_) return;
    // The gesture state is copied and reset before acting, so whatever the actions below trigger
    // finds no press in progress.
    const bool dragged = dragging_;
    pressed_ = -1;
    dragging_ = false;
    if (dragged) {
        const int target = RowDrag::IndexAt(RowBottoms(), y);
        if (target >= 0 && target != row)
            service_.Move(row, target);
        else
            Refresh();
        return;
    }
    QuotesRow* r = Row(row);
    // A refresh between press and release may have shortened the watchlist, leaving the pressed
    // row hidden.
    if (!r || !snapshot_ || row >= static_cast<int>(snapshot_->Watchlist.size())) return;
    const auto& instrument = snapshot_->Watchlist[static_cast<std::size_t>(row)];
    const auto [left, right] = r->DayLineSpan();
    // Both ends count as part of the line, and x is in row coordinates, as DayLineSpan returns it.
    if (x >= left && x <= right)
        DayChartWindow::ShowFor(service_, instrument, window());
    else
        Q_EMIT SymbolRequested(QString::fromStdString(instrument.Symbol));
}

}  // namespace vc::app::panel
