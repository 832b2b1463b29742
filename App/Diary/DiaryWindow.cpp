/*
 * Shows the trade journal as a scrolling page of cards, charts, a calendar and tables. The tool
 * row is built once, while the page under it is thrown away and rebuilt by Refresh, which runs at
 * the start, when the journal changes, when a filter or the month changes, and on request. Refresh
 * sets the filter options, filters the trades twice (by period, and over all time for the
 * calendar) and passes both lists to BuildContent. The line and daily charts and their mode
 * selector outlive the page, so they must be detached before the old one is deleted. A failure
 * while building is shown in place of the page.
 */
#include "App/Diary/DiaryWindow.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>
#include <string>

#include <fmt/format.h>

#include <QComboBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "App/Widgets/ButtonIcons.h"
#include "App/Diary/DiaryBarChart.h"
#include "App/Diary/DiaryLineChart.h"
#include "App/Diary/DiaryPalette.h"
#include "App/Diary/DiarySelectionButton.h"
#include "App/Diary/DiaryTexts.h"
#include "App/Dialogs/DialogKit.h"
#include "App/Widgets/FlowLayout.h"
#include "App/Utf8.h"
#include "Core/Brokers/Money.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Journal/JournalStatistics.h"
#include "Core/Journal/TradeJournal.h"
#include "Core/Journal/ZoneDays.h"

namespace vc::app::diary {

using namespace std::chrono;
using core::brokers::ClosedTrade;
using core::brokers::Money;
using core::journal::BucketResult;
using core::journal::JournalFilter;
using core::journal::JournalStatistics;
using core::journal::JournalSummary;
using core::journal::ZoneDays;

namespace {

constexpr std::string_view RefreshIcon = "M13,8 A5,5 0 1 1 11.2,4.2 M13,2.5 V5.5 H10";

// The size is in pixels, not points. The transparent background lets the card or cell behind the
// label show through.
QLabel* Text(const QString& text, const QColor& colour, int size, bool semiBold = false, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(size);
    if (semiBold) font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    return label;
}

QFrame* Card(const QString& name) {
    auto* card = new QFrame();
    card->setObjectName(name);
    // The selector names the object, so the border and background apply to the card and are not
    // inherited by the labels inside it.
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                            .arg(name, DiaryPalette::Surface.name(), DiaryPalette::Border.name()));
    return card;
}

// A card with a title row (and an optional control at its right) above the content.
QFrame* Section(const QString& title, QWidget* content, QWidget* control = nullptr) {
    QFrame* card = Card(QStringLiteral("diarySection"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    QLabel* label = Text(title, DiaryPalette::Text, 15, true);
    label->setObjectName(QStringLiteral("sectionTitle"));
    header->addWidget(label, 1, Qt::AlignVCenter);
    // Adding a widget to the layout also hands it to the card. For the charts and the mode
    // selector this is how they join the new page, and why they would be deleted with it unless
    // detached first.
    if (control) header->addWidget(control, 0, Qt::AlignVCenter);
    layout->addLayout(header);
    layout->addWidget(content);
    return card;
}

QFrame* SummaryCard(const QString& label, const QString& value, const QColor& colour) {
    QFrame* card = Card(QStringLiteral("diaryCard"));
    card->setMinimumWidth(150);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(2);
    layout->addWidget(Text(label, DiaryPalette::Neutral, 12));
    QLabel* shown = Text(value, colour, 22, true);
    shown->setObjectName(QStringLiteral("cardValue"));
    layout->addWidget(shown);
    return card;
}

// The colour of a money text by its sign; plain text while amounts are hidden, so that colour
// does not tell what the mask hides.
QColor SignColour(double amount) { return Money::Hidden() ? DiaryPalette::Text : DiaryPalette::For(amount); }

// The drawdown arrives as a positive amount and is shown negated, so the test is for above zero.
// No drawdown, or hidden amounts, leaves the main text colour.
QColor DrawdownColour(double drawdown) {
    return drawdown > 0 && !Money::Hidden() ? DiaryPalette::Negative : DiaryPalette::Text;
}

QString Count(std::int64_t n) { return QString::number(n); }

// A bar of the instrument table: a rounded bar at the left of its cell. It asks for its width but
// does not insist on it: in a narrow window the column shrinks and the bar is cut at its edge.
class TableBar final : public QWidget {
public:
    TableBar(double width, QColor colour) : width_(width), colour_(colour) {
        setFixedHeight(10);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // Rounded up so that a fractional width is not cut by a pixel when there is room for the whole
    // bar.
    QSize sizeHint() const override { return {static_cast<int>(std::ceil(width_)), 10}; }
    QSize minimumSizeHint() const override { return {0, 10}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        // Where the column is narrower than the wanted width, the bar is drawn to the widget's
        // edge with its rounded end still visible.
        painter.drawRoundedRect(QRectF(0, 0, std::min<double>(width_, width()), 10), 3, 3);
    }

private:
    double width_;
    QColor colour_;
};

std::vector<ChartBar> BucketBars(const std::vector<BucketResult>& buckets) {
    std::vector<ChartBar> bars;
    for (const BucketResult& b : buckets) {
        // A bucket without trades keeps its bar and label, so the axis has no gaps, but gets an
        // empty tip.
        QString tip;
        if (b.Trades > 0)
            tip = QString::fromStdString(b.Label) + QStringLiteral(": ") + DiaryTexts::Signed(b.Pnl) +
                  QStringLiteral(" · %1 trades · ").arg(b.Trades) + DiaryTexts::WholePercent(b.WinRate(), true) +
                  QStringLiteral(" ganadores");
        bars.push_back({QString::fromStdString(b.Label), b.Pnl, tip});
    }
    return bars;
}

QWidget* Cards(const JournalSummary& s) {
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("summaryCards"));
    // A flow layout wraps the cards onto further rows in a narrow window; the page has no
    // horizontal scroll bar to reach cards that do not fit.
    auto* flow = new FlowLayout(row, 12, 12);
    flow->addWidget(SummaryCard(QStringLiteral("P&L neto"), DiaryTexts::Signed(s.NetPnl), SignColour(s.NetPnl)));
    flow->addWidget(SummaryCard(QStringLiteral("Trades"), Count(s.Trades), DiaryPalette::Text));
    flow->addWidget(SummaryCard(QStringLiteral("% ganadores"), DiaryTexts::PercentOneDecimal(s.WinRate), DiaryPalette::Text));
    flow->addWidget(SummaryCard(QStringLiteral("Profit factor"), DiaryTexts::Ratio(s.ProfitFactor), DiaryPalette::Text));
    flow->addWidget(SummaryCard(QStringLiteral("Ganancia / pérdida media"), DiaryTexts::Ratio(s.WinLossRatio),
                                DiaryPalette::Text));
    // The summary holds the drawdown as a positive amount, so it is negated for display, while
    // DrawdownColour takes it as stored.
    flow->addWidget(SummaryCard(QStringLiteral("Drawdown máximo"), DiaryTexts::Plain(-s.MaxDrawdown),
                                DrawdownColour(s.MaxDrawdown)));
    flow->addWidget(SummaryCard(QStringLiteral("Mejor día"), DiaryTexts::Signed(s.BestDay), SignColour(s.BestDay)));
    flow->addWidget(SummaryCard(QStringLiteral("Peor día"), DiaryTexts::Signed(s.WorstDay), SignColour(s.WorstDay)));
    return row;
}

// Lays out two columns of label and value. Each value label carries its row's label as object
// name, so a single value can be found with findChild; changing a label text changes that name
// too.
QWidget* Statistics(const JournalSummary& s) {
    struct Row {
        const char* Label;
        QString Value;
        QColor Colour;
    };
    // Gross and average loss are negated for display, whereas the largest loss is passed on with
    // the sign it has in the summary.
    const std::vector<Row> first = {
        {"Trades", Count(s.Trades), DiaryPalette::Text},
        {"Ganadores", Count(s.Wins), DiaryPalette::Positive},
        {"Perdedores", Count(s.Losses), DiaryPalette::Negative},
        {"Sin ganancia ni pérdida", Count(s.BreakEven), DiaryPalette::Text},
        {"Ganancia bruta", DiaryTexts::Plain(s.GrossProfit), DiaryPalette::Positive},
        {"Pérdida bruta", DiaryTexts::Plain(-s.GrossLoss), DiaryPalette::Negative},
        {"Ganancia media", DiaryTexts::Plain(s.AverageWin), DiaryPalette::Positive},
        {"Pérdida media", DiaryTexts::Plain(-s.AverageLoss), DiaryPalette::Negative},
        {"Resultado medio por trade", DiaryTexts::Signed(s.AverageTrade), SignColour(s.AverageTrade)},
        {"Mayor ganancia", DiaryTexts::Signed(s.LargestWin), SignColour(s.LargestWin)},
        {"Mayor pérdida", DiaryTexts::Signed(s.LargestLoss), SignColour(s.LargestLoss)},
    };
    const std::vector<Row> second = {
        {"Racha ganadora máxima", Count(s.MaxConsecutiveWins), DiaryPalette::Text},
        {"Racha perdedora máxima", Count(s.MaxConsecutiveLosses), DiaryPalette::Text},
        {"Largos", Count(s.LongTrades) + QStringLiteral(" · ") + DiaryTexts::Signed(s.LongPnl),
         SignColour(s.LongPnl)},
        {"Cortos", Count(s.ShortTrades) + QStringLiteral(" · ") + DiaryTexts::Signed(s.ShortPnl),
         SignColour(s.ShortPnl)},
        {"Duración media", DiaryTexts::Hold(s.AverageHold), DiaryPalette::Text},
        {"Contratos operados", Count(s.Contracts), DiaryPalette::Text},
        {"Días operados", Count(s.TradingDays), DiaryPalette::Text},
        {"Días ganadores", Count(s.WinningDays), DiaryPalette::Positive},
        {"Días perdedores", Count(s.LosingDays), DiaryPalette::Negative},
        {"Drawdown máximo", DiaryTexts::Plain(-s.MaxDrawdown), DrawdownColour(s.MaxDrawdown)},
    };
    auto* columns = new QWidget();
    columns->setObjectName(QStringLiteral("statistics"));
    auto* layout = new QHBoxLayout(columns);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    // Pointers to the two lists avoid copying the rows.
    for (const std::vector<Row>* rows : {&first, &second}) {
        auto* column = new QVBoxLayout();
        column->setSpacing(6);
        for (const Row& r : *rows) {
            auto* line = new QHBoxLayout();
            line->addWidget(Text(QString::fromUtf8(r.Label), DiaryPalette::Neutral, 13));
            line->addStretch(1);
            QLabel* value = Text(r.Value, r.Colour, 13, true);
            value->setObjectName(QString::fromUtf8(r.Label));
            line->addWidget(value);
            column->addLayout(line);
        }
        // The columns have 11 and 10 rows; the stretch keeps the rows packed at the top, so that
        // they line up across both columns.
        column->addStretch(1);
        layout->addLayout(column, 1);
    }
    return columns;
}

QWidget* InstrumentTable(const std::vector<BucketResult>& buckets) {
    // With no buckets there is nothing to scale the bars by, and a header alone would say little,
    // so a sentence takes the table's place.
    if (buckets.empty()) return Text(QStringLiteral("Sin trades en este periodo"), DiaryPalette::Neutral, 13);
    auto* table = new QWidget();
    table->setObjectName(QStringLiteral("instrumentTable"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    // A width of 0 marks the bar column: it gets no minimum and takes all the stretch, so it is
    // the one that gives way when the window narrows.
    const int widths[] = {110, 80, 100, 110, 0, 110};
    for (int c = 0; c < 6; ++c) {
        if (widths[c] > 0) grid->setColumnMinimumWidth(c, widths[c]);
        grid->setColumnStretch(c, widths[c] > 0 ? 0 : 1);
    }
    const char* headers[] = {"Instrumento", "Trades", "% ganadores", "P&L", "", "% de los trades"};
    for (int c = 0; c < 6; ++c) {
        QLabel* h = Text(QString::fromUtf8(headers[c]), DiaryPalette::Neutral, 12);
        h->setContentsMargins(0, 0, 0, 6);
        grid->addWidget(h, 0, c);
    }
    // Both values need a full pass before the first row is built: the largest absolute result sets
    // the scale of the bars, and the trade total is the base of the last column.
    double largest = 0;
    std::int64_t total = 0;
    for (const BucketResult& b : buckets) {
        largest = std::max(largest, std::fabs(b.Pnl));
        total += b.Trades;
    }
    // Row 0 holds the headers.
    int row = 1;
    for (const BucketResult& b : buckets) {
        const auto cell = [&](QWidget* w, int column) {
            w->setContentsMargins(0, 4, 0, 4);
            grid->addWidget(w, row, column, Qt::AlignVCenter | Qt::AlignLeft);
        };
        cell(Text(QString::fromStdString(b.Label), DiaryPalette::Text, 13), 0);
        cell(Text(Count(b.Trades), DiaryPalette::Text, 13), 1);
        cell(Text(DiaryTexts::WholePercent(b.WinRate()), DiaryPalette::Text, 13), 2);
        cell(Text(DiaryTexts::Signed(b.Pnl), SignColour(b.Pnl), 13), 3);
        // The largest absolute result gets 240 pixels and the others a proportional part: with a
        // largest of 500, a result of -125 gives 60. Small results are raised to 2 pixels so that
        // the bar stays visible, and if all results are 0 the division is skipped.
        const double width = largest == 0 ? 2 : std::max(2.0, std::fabs(b.Pnl) / largest * 240);
        auto* bar = new TableBar(width, DiaryPalette::For(Money::Hidden() ? 0 : b.Pnl));
        grid->addWidget(bar, row, 4, Qt::AlignVCenter | Qt::AlignLeft);
        // The share is of the trades in this table, so after filtering it refers to the filtered
        // set: 3 trades out of 12 give 25 %.
        cell(Text(DiaryTexts::WholePercent(total == 0 ? 0 : static_cast<double>(b.Trades) / total),
                  DiaryPalette::Neutral, 13),
             5);
        ++row;
    }
    return table;
}

// A calendar cell: a framed stack of the label and, with a result, the result and the trades.
QWidget* CalendarCell(const QString& label, std::optional<std::pair<double, std::int32_t>> result) {
    // The grid has no spacing of its own; the holder's 2 pixel margins on each side make the gap
    // between neighbouring cells.
    auto* holder = new QWidget();
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* cell = new QFrame();
    cell->setObjectName(QStringLiteral("calendarCell"));
    cell->setMinimumHeight(70);
    QString background = QStringLiteral("transparent");
    // A cell without a result stays transparent and shows its label alone, which tells a day
    // without trades from one that ended at 0, as that gets a neutral tint.
    if (result) {
        // While amounts are hidden, 0 selects the neutral colour: the tint still marks a day with
        // trades but not whether it gained or lost.
        const QColor tint = DiaryPalette::For(Money::Hidden() ? 0 : result->first);
        // The tint is the result colour at 18 % opacity; a gain gives rgba(63, 185, 80, 0.18).
        background = QStringLiteral("rgba(%1, %2, %3, 0.18)").arg(tint.red()).arg(tint.green()).arg(tint.blue());
    }
    cell->setStyleSheet(QStringLiteral("#calendarCell { background: %1; border: 1px solid %2; border-radius: 6px; }")
                            .arg(background, DiaryPalette::Border.name()));
    auto* stack = new QVBoxLayout(cell);
    stack->setContentsMargins(8, 6, 8, 6);
    stack->setSpacing(2);
    stack->addWidget(Text(label, DiaryPalette::Neutral, 11));
    if (result) {
        QLabel* pnl = Text(DiaryTexts::Signed(result->first), SignColour(result->first), 13, true);
        pnl->setAlignment(Qt::AlignCenter);
        stack->addWidget(pnl);
        QLabel* trades = Text(DiaryTexts::Trades(result->second), DiaryPalette::Neutral, 11);
        trades->setAlignment(Qt::AlignCenter);
        stack->addWidget(trades);
    }
    stack->addStretch(1);
    outer->addWidget(cell);
    return holder;
}

}  // namespace

// The closure holds its own copy of the zone and reads the system time on each call, so a window
// left open past midnight gets the new date at its next refresh. Passing another Clock to the
// constructor fixes both the zone and the date.
DiaryWindow::Clock DiaryWindow::LocalClock() {
    core::common::TimeZone zone = core::common::TimeZone::Local();
    return {zone, [zone] {
                ZoneDays days(zone);
                const double now = duration<double>(system_clock::now().time_since_epoch()).count();
                return ZoneDays::DateOf(days.Day(now));
            }};
}

// Turns an index of the period selector into a first and a last date. The cases must keep the
// order of PeriodLabels, since the combo box index is passed straight in. Apart from the previous
// month, the ranges end today.
DiaryWindow::Period DiaryWindow::PeriodRange(int index, year_month_day today) {
    const sys_days day{today};
    switch (index) {
        case 0: return {today, today};
        // WeekdayIndex counts from Monday as 0, so the week starts on Monday: on a Wednesday the
        // index is 2 and the range begins two days back.
        case 1: return {year_month_day{day - days{ZoneDays::WeekdayIndex(ZoneDays::DayOf(today))}}, today};
        case 2: return {today.year() / today.month() / 1, today};
        case 3: {
            // Month arithmetic carries into the year, so in January this is December of the year
            // before. The last day is taken from the calendar, which covers months of 28 to 31
            // days.
            const year_month previous = today.year() / today.month() - months{1};
            return {previous / 1, year_month_day{previous / last}};
        }
        // 29 days back, because today counts too: the two ends and the days between make 30.
        case 4: return {year_month_day{day - days{29}}, today};
        case 5: return {today.year() / January / 1, today};
        // Other indexes, including the -1 of a combo box without a selection, give a default
        // Period.
        default: return {};
    }
}

// The order matters here: the shown month and the widgets must exist before the first Refresh,
// which reads both. Qt::Window makes this a window of its own even when it has a parent.
DiaryWindow::DiaryWindow(std::shared_ptr<core::journal::TradeJournal> journal, std::optional<Clock> clock,
                         QWidget* parent)
    : QWidget(parent, Qt::Window), journal_(std::move(journal)), clock_(clock ? std::move(*clock) : LocalClock()) {
    const year_month_day today = clock_.Today();
    shownMonth_ = today.year() / today.month();
    BuildLayout();
    // The refresh is queued, not run inside the journal's signal: it happens later in this
    // window's thread, once the code that changed the journal can have finished. With this as
    // context, Qt drops a pending call if the window is destroyed first.
    journalChanged_ = journal_->Changed.connect([this] {
        QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
    });
    Refresh();
}

// Normally both widgets sit in the page and are deleted with it by Qt, so deleting them here
// without checking the parent would free them twice. The line and daily charts are pages of
// charts_ and go with it.
DiaryWindow::~DiaryWindow() {
    // Between two contents (after a failure) the charts and the mode selector have no parent.
    if (!charts_->parent()) delete charts_;
    if (!mode_->parent()) delete mode_;
}

void DiaryWindow::BuildLayout() {
    setWindowTitle(QStringLiteral("Diario de trades"));
    setObjectName(QStringLiteral("diaryWindow"));
    resize(DefaultWidth, DefaultHeight);
    setMinimumWidth(MinimumWidth);
    // A plain widget used as a child does not paint its own background, so the palette colour is
    // filled in explicitly.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, DiaryPalette::Background);
    setPalette(palette);
    // The primary screen can be null, in which case the system places the window. The available
    // area leaves out task bars and docks.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(DefaultWidth / 2, DefaultHeight / 2));
    }

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(DialogKit::Hero(Q(DialogKit::CalendarIcon), QStringLiteral("Diario de trades"),
                                    QStringLiteral("Resultados de los trades cerrados desde VeltranoCharts"),
                                    DialogKit::Teal));

    auto* tools = new QWidget();
    tools->setObjectName(QStringLiteral("diaryTools"));
    auto* flow = new FlowLayout(tools, 12, 8);
    flow->setContentsMargins(20, 16, 20, 0);
    period_ = new QComboBox();
    for (const std::string_view label : PeriodLabels) period_->addItem(Q(label));
    // Set before the signals are connected below, so that it does not start a refresh while the
    // layout is half built.
    period_->setCurrentIndex(ThisMonth);
    period_->setMinimumWidth(150);
    accounts_ = new DiarySelectionButton(QStringLiteral("Cuentas"));
    instruments_ = new DiarySelectionButton(QStringLiteral("Instrumentos"));
    refresh_ = new QPushButton();
    ButtonIcons::SetText(refresh_, QStringLiteral("Actualizar"), Q(RefreshIcon));
    summary_ = Text(QString(), DiaryPalette::Neutral, 13);
    summary_->setObjectName(QStringLiteral("diarySummary"));
    for (QWidget* item : std::initializer_list<QWidget*>{period_, accounts_, instruments_, refresh_, summary_})
        flow->addWidget(item);
    root->addWidget(tools);
    root->addSpacing(8);

    scroll_ = new QScrollArea();
    scroll_->setObjectName(QStringLiteral("diaryScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // With no horizontal scrolling, the content has to fit the width: the cards wrap and the bar
    // column of the instrument table shrinks.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: %1; }").arg(DiaryPalette::Background.name()));
    root->addWidget(scroll_, 1);

    mode_ = new QComboBox();
    // The order must match that of the pages added to charts_, because the selected index is used
    // directly as the page index.
    mode_->addItems({QStringLiteral("P&L acumulado"), QStringLiteral("P&L diario")});
    charts_ = new QStackedWidget();
    line_ = new DiaryLineChart();
    daily_ = new DiaryBarChart();
    charts_->addWidget(line_);
    charts_->addWidget(daily_);
    // The holder takes the height of the chart it shows.
    charts_->setFixedHeight(DiaryLineChart::DefaultHeight);
    // The line chart is already the current page when this is connected, so its height is set by
    // hand above. On later changes the height is the minimum height of the new page, which a chart
    // must therefore keep up to date.
    connect(charts_, &QStackedWidget::currentChanged, this,
            [this] { charts_->setFixedHeight(charts_->currentWidget()->minimumHeight()); });

    connect(period_, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(accounts_, &DiarySelectionButton::Changed, this, [this] { Refresh(); });
    connect(instruments_, &DiarySelectionButton::Changed, this, [this] { Refresh(); });
    connect(refresh_, &QPushButton::clicked, this, [this] { Refresh(); });
    // Switching charts only changes the visible page; both charts were filled by the last refresh,
    // so nothing is computed again.
    connect(mode_, &QComboBox::currentIndexChanged, this, [this](int index) { charts_->setCurrentIndex(index); });
}

QWidget* DiaryWindow::Content() const { return scroll_->widget(); }

// Rebuilds the whole page, not just the calendar, so filters and statistics are evaluated again as
// well.
void DiaryWindow::ShowMonth(year_month month) {
    shownMonth_ = month;
    Refresh();
}

// The new content must already be complete, and the charts and mode selector must be out of the
// old one, because whatever is still inside it is destroyed here.
void DiaryWindow::SetContent(QWidget* content) {
    scroll_->setWidget(content);  // deletes the previous content
}

// Rebuilds the page from the journal: collects the filter options, leaves out trades without
// usable times, filters, builds and swaps the content.
void DiaryWindow::Refresh() {
    // A call that arrives while a refresh is running is dropped, not queued, because the running
    // one is in the middle of replacing the widgets.
    if (refreshing_) return;
    refreshing_ = true;
    // The destructor clears the flag on every way out, including an exception from the code
    // outside the try block; otherwise the window would never refresh again.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{refreshing_};

    const core::journal::TradeJournal::TradeList& stored = journal_->Trades();
    std::vector<std::string> accountNames;
    std::vector<std::string> symbols;
    std::vector<ClosedTrade> usable;
    std::size_t unusable = 0;
    {
        // The sets give each name once. They are filled from all stored trades, not from the
        // chosen period, so that changing the period does not remove options and with them the
        // user's selection.
        std::set<std::string, std::less<>> seenAccounts;
        std::set<std::string, std::less<>> seenSymbols;
        for (const ClosedTrade& t : stored) {
            if (!seenAccounts.contains(t.AccountName())) seenAccounts.emplace(t.AccountName());
            seenSymbols.insert(t.TradedSymbol);
            if (!JournalStatistics::HasCalendarTimes(t)) ++unusable;
        }
        accountNames.assign(seenAccounts.begin(), seenAccounts.end());
        symbols.assign(seenSymbols.begin(), seenSymbols.end());
    }
    // The trades are copied only when some have to be left out; in the usual case the journal's
    // own list is filtered directly.
    if (unusable > 0) {
        for (const ClosedTrade& t : stored)
            if (JournalStatistics::HasCalendarTimes(t)) usable.push_back(t);
        // Refresh runs often, so the warning is written once per window and not on each pass.
        if (!loggedUnusableTimes_) {
            loggedUnusableTimes_ = true;
            core::common::AppLog::Warning(fmt::format(
                "El diario deja fuera {} trades cuya hora no es un número o queda fuera de los años 1 a 9999",
                unusable));
        }
    }
    // The options must be set before the selections are read below, since SetOptions drops chosen
    // names that no longer exist. It does not raise Changed, so no further refresh follows from
    // it.
    accounts_->SetOptions(std::move(accountNames));
    instruments_->SetOptions(std::move(symbols));

    // The date is read again on each refresh, so periods such as today or this week move on with
    // the calendar.
    const Period range = PeriodRange(period_->currentIndex(), clock_.Today());
    const JournalFilter periodFilter{range.From, range.To, accounts_->Selected(), instruments_->Selected()};
    // Keeps the account and instrument choice but no dates: the calendar can be paged to months
    // outside the selected period and still shows their trades.
    const JournalFilter allTimeFilter{std::nullopt, std::nullopt, periodFilter.Accounts, periodFilter.Symbols};

    // The charts and the mode selector live on from one content to the next: out of the old one
    // before it goes.
    charts_->setParent(nullptr);
    mode_->setParent(nullptr);
    QWidget* content = nullptr;
    // An error in the statistics or in building the page must not leave the window without
    // content, so the handler below builds a page with the error text instead.
    try {
        std::vector<ClosedTrade> period;
        std::vector<ClosedTrade> allTime;
        if (unusable > 0) {
            period = JournalStatistics::Filter(usable, periodFilter, clock_.Zone);
            allTime = JournalStatistics::Filter(usable, allTimeFilter, clock_.Zone);
        } else {
            period = JournalStatistics::Filter(stored, periodFilter, clock_.Zone);
            allTime = JournalStatistics::Filter(stored, allTimeFilter, clock_.Zone);
        }
        summary_->setText(QStringLiteral("%1 trades · importes brutos, sin comisiones").arg(period.size()));
        // The empty text depends on the whole journal, not on the filtered trades: a filter that
        // matches nothing shows zeros, not the text for an empty journal.
        content = BuildContent(period, allTime, stored.empty());
    } catch (...) {
        const auto error = std::current_exception();
        const core::common::ErrorDescription described = core::common::DescribeError(error);
        // The log gets the full description, while the window shows only the short message.
        core::common::AppLog::Warning(std::string(FailureText) + described.FullText);
        auto* failure = new QWidget();
        auto* layout = new QVBoxLayout(failure);
        layout->setContentsMargins(20, 8, 20, 24);
        QLabel* text = Text(Q(FailureText) + QString::fromStdString(described.Message), DiaryPalette::Negative, 13);
        text->setObjectName(QStringLiteral("diaryFailure"));
        text->setWordWrap(true);
        layout->addWidget(text);
        layout->addStretch(1);
        content = failure;
    }
    // Both paths arrive here with a widget of their own, so the old page is replaced even after a
    // failure.
    SetContent(content);
}

// Builds a new page from the two filtered lists. The calendar is drawn from allTime, everything
// else from period. The returned widget has no parent until SetContent gives it to the scroll
// area.
QWidget* DiaryWindow::BuildContent(const std::vector<ClosedTrade>& period, const std::vector<ClosedTrade>& allTime,
                                   bool journalEmpty) {
    const core::common::TimeZone& zone = clock_.Zone;
    const JournalSummary summary = JournalStatistics::Summarize(period, zone);
    const auto daily = JournalStatistics::DailyResults(period, zone);
    QWidget* calendar = BuildCalendar(allTime);

    auto* column = new QWidget();
    column->setObjectName(QStringLiteral("diaryContent"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 8, 20, 24);
    layout->setSpacing(18);
    if (journalEmpty) {
        QLabel* empty = Text(Q(EmptyJournalText), DiaryPalette::Neutral, 13);
        empty->setObjectName(QStringLiteral("diaryEmpty"));
        empty->setWordWrap(true);
        layout->addWidget(empty);
    }
    layout->addWidget(Cards(summary));

    // The two kept charts are refilled, not created again, so the chosen mode and the page survive
    // the refresh.
    line_->SetPoints(JournalStatistics::EquityCurve(period), zone);
    std::vector<ChartBar> days;
    for (const auto& d : daily)
        days.push_back({DiaryTexts::DayMonth(d.Date), d.Pnl,
                        DiaryTexts::DayMonthYear(d.Date) + QStringLiteral(": ") + DiaryTexts::Signed(d.Pnl) +
                            QStringLiteral(" · %1 trades").arg(d.Trades)});
    daily_->SetBars(std::move(days));
    // Brings the visible page in line with the selector, whose choice persists between refreshes.
    charts_->setCurrentIndex(mode_->currentIndex());
    layout->addWidget(Section(QStringLiteral("Rendimiento"), charts_, mode_));
    layout->addWidget(Section(QStringLiteral("Estadísticas avanzadas"), Statistics(summary)));
    layout->addWidget(Section(QStringLiteral("Calendario"), calendar));
    layout->addWidget(Section(QStringLiteral("Rendimiento por instrumento"), InstrumentTable(JournalStatistics::BySymbol(period))));
    // Unlike the charts above, the hour and weekday charts belong to this page alone and are
    // deleted with it.
    auto* hours = new DiaryBarChart();
    hours->setObjectName(QStringLiteral("hourChart"));
    hours->SetBars(BucketBars(JournalStatistics::ByEntryHour(period, zone)));
    layout->addWidget(Section(QStringLiteral("Rendimiento por hora de entrada"), hours));
    auto* weekdays = new DiaryBarChart();
    weekdays->setObjectName(QStringLiteral("weekdayChart"));
    weekdays->SetBars(BucketBars(JournalStatistics::ByWeekday(period, zone)));
    layout->addWidget(Section(QStringLiteral("Rendimiento por día de la semana"), weekdays));
    layout->addStretch(1);
    return column;
}

// Builds the month in shownMonth_ as a grid of seven day columns and a week total. Results are
// computed for all the filtered trades, and CalendarMonth then picks out the weeks of that month.
QWidget* DiaryWindow::BuildCalendar(const std::vector<ClosedTrade>& allTime) {
    const auto daily = JournalStatistics::DailyResults(allTime, clock_.Zone);
    const int year = static_cast<int>(shownMonth_.year());
    const int month = static_cast<int>(static_cast<unsigned>(shownMonth_.month()));
    const auto weeks = JournalStatistics::CalendarMonth(daily, year, month);

    auto* calendar = new QWidget();
    calendar->setObjectName(QStringLiteral("calendar"));
    auto* layout = new QVBoxLayout(calendar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* title = new QHBoxLayout();
    title->setSpacing(12);
    title->addStretch(1);
    auto* previous = new QPushButton(QStringLiteral("◀"));
    previous->setObjectName(QStringLiteral("previousMonth"));
    previous->setMinimumSize(40, 30);
    auto* next = new QPushButton(QStringLiteral("▶"));
    next->setObjectName(QStringLiteral("nextMonth"));
    next->setMinimumSize(40, 30);
    // Months count from 1 and the name table from 0.
    QLabel* name = Text(Q(MonthNames[static_cast<std::size_t>(month - 1)]) + QStringLiteral(" %1").arg(year),
                        DiaryPalette::Text, 13, true);
    name->setObjectName(QStringLiteral("monthTitle"));
    name->setAlignment(Qt::AlignCenter);
    name->setMinimumWidth(160);
    title->addWidget(previous);
    title->addWidget(name);
    title->addWidget(next);
    title->addStretch(1);
    layout->addLayout(title);
    // Adding or subtracting a month carries over the year end, so going back from January reaches
    // December of the previous year.
    connect(previous, &QPushButton::clicked, this, [this] { ShowMonth(shownMonth_ - months{1}); });
    connect(next, &QPushButton::clicked, this, [this] { ShowMonth(shownMonth_ + months{1}); });

    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    // The week column gets a weight of 13 against 10 for a day, so it is 30 % wider when space is
    // shared out.
    for (int c = 0; c < 8; ++c) grid->setColumnStretch(c, c < 7 ? 10 : 13);
    for (int c = 0; c < 8; ++c) {
        QLabel* header = Text(c < 7 ? Q(JournalStatistics::WeekdayNames[static_cast<std::size_t>(c)])
                                    : QStringLiteral("Semana"),
                              DiaryPalette::Neutral, 12);
        header->setAlignment(Qt::AlignCenter);
        header->setContentsMargins(0, 0, 0, 4);
        grid->addWidget(header, 0, c);
    }
    // The grid starts on the Monday on or before the 1st. If the 1st is a Thursday, its index is
    // 3, so the first cell lies three days earlier, in the previous month.
    const std::int32_t first = ZoneDays::DayOf(shownMonth_ / 1);
    const std::int32_t firstMonday = first - ZoneDays::WeekdayIndex(first);
    for (std::size_t w = 0; w < weeks.size(); ++w) {
        // Row 0 holds the weekday names, so week 0 goes into row 1.
        const int row = static_cast<int>(w) + 1;
        for (int d = 0; d < 7; ++d) {
            const year_month_day date = ZoneDays::DateOf(firstMonday + static_cast<std::int32_t>(w * 7) + d);
            if (date.year() / date.month() != shownMonth_) {
                grid->addWidget(new QWidget(), row, d);  // a day of another month: empty, frameless
                continue;
            }
            // Days is indexed from Monday, the same order as the columns. A day without an entry
            // had no trades and is drawn with its number alone.
            const auto& entry = weeks[w].Days[static_cast<std::size_t>(d)];
            std::optional<std::pair<double, std::int32_t>> result;
            if (entry) result = std::make_pair(entry->Pnl, entry->Trades);
            grid->addWidget(CalendarCell(QString::number(static_cast<unsigned>(date.day())), result), row, d);
        }
        std::optional<std::pair<double, std::int32_t>> week;
        // A week without trades gets no result, so it is not shown as a week that ended at 0.
        if (weeks[w].Trades > 0) week = std::make_pair(weeks[w].Pnl, weeks[w].Trades);
        // The row number doubles as the label, so weeks are counted from the start of the shown
        // month, not of the year.
        grid->addWidget(CalendarCell(QStringLiteral("Semana %1").arg(row), week), row, 7);
    }
    layout->addLayout(grid);
    return calendar;
}

// After closing, journal changes no longer rebuild a page that is not on screen, even if the
// window object lives on. A refresh that was already queued still runs.
void DiaryWindow::closeEvent(QCloseEvent* event) {
    journalChanged_.disconnect();
    QWidget::closeEvent(event);
}

}  // namespace vc::app::diary
