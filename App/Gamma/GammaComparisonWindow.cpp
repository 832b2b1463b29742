/*
 * Shows the logged comparison samples as a summary per level and a table of the newest download
 * per symbol, filtered by period and symbol. The constructor only lays out the frame; the first
 * show event and then each change of filter or press of the refresh button run Refresh, which
 * reads the log again and rebuilds the whole body. Refresh also refills the symbol list, whose
 * signals lead back to it, so a flag stops the nested calls. One shared window exists at a time
 * and deletes itself when closed.
 */
#include "App/Gamma/GammaComparisonWindow.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <tuple>

#include "App/Widgets/ButtonIcons.h"
#include "App/Dialogs/DialogKit.h"
#include "App/Gamma/WrapRow.h"
#include "App/Widgets/OnScreen.h"
#include "App/Utf8.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Gamma/GammaComparisonLog.h"

namespace vc::app::gamma {

using core::common::FormatNumber;
using core::common::NumberCulture;
using core::gamma::GammaComparisonLog;
using core::gamma::GammaComparisonSample;

namespace {

constexpr auto MainText = "#e6edf3";
constexpr auto SecondaryText = "#8b95a5";
const QString Dash = QString::fromUtf8("\u2013");

// The label's own transparent background matters: the body's style sheet has no selector and so
// reaches its descendants, and would otherwise paint its colour over the section boxes.
QLabel* Text(const QString& text, const char* colour, bool wrap = false) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QString::fromLatin1(colour)));
    label->setWordWrap(wrap);
    return label;
}

// The cast comes before the division because 3 / 4 in integers would be 0, not 75 percent. Without
// samples there is no share to show, so the dash also avoids dividing by zero.
QString Share(int part, int samples) {
    if (samples == 0) return Dash;
    return Q(FormatNumber(static_cast<double>(part) / samples, "P0", NumberCulture::Spanish));
}

QString Value(const std::optional<double>& value, const char* pattern = "0.##") {
    return value ? Q(FormatNumber(*value, pattern, NumberCulture::Spanish)) : Dash;
}

// Compares by the user's locale rather than by bytes, so accented letters sort where a reader
// expects them. It is strictly "less", as std::sort requires: equal texts give false.
bool TextBefore(const std::string& a, const std::string& b) { return QString::localeAwareCompare(Q(a), Q(b)) < 0; }

// A titled, bordered box around a table whose first row is the header.
QWidget* Section(const QString& title, const std::vector<std::vector<QString>>& rows) {
    auto* box = new QFrame();
    box->setObjectName(QStringLiteral("comparisonSection"));
    // The selector by object name keeps border and background on the box itself; without it the
    // labels inside would inherit both.
    box->setStyleSheet(QStringLiteral("#comparisonSection { background: #1b2028; border: 1px solid #2d343f; border-radius: 6px; }"));
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(10);
    auto* heading = Text(title, MainText);
    // setStyleSheet replaces the previous text, so the font rules are appended to the colour
    // already set by Text.
    heading->setStyleSheet(heading->styleSheet() + QStringLiteral(" font-size: 15px; font-weight: 600;"));
    stack->addWidget(heading);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(6);
    // The first column takes the spare width, which keeps the right-aligned columns together at
    // the right edge.
    grid->setColumnStretch(0, 1);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(rows[static_cast<std::size_t>(r)].size()); ++c) {
            auto* cell = Text(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)], r == 0 ? SecondaryText : MainText);
            cell->setAlignment((c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            grid->addWidget(cell, r, c);
        }
    stack->addLayout(grid);
    return box;
}

QPushButton* ToolButton(const QString& text, const char* icon) {
    auto* button = new QPushButton(text);
    ButtonIcons::WithIcon(button, QString::fromLatin1(icon));
    button->setMinimumHeight(32);
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 14px; }"));
    return button;
}

}  // namespace

// `log` must not be null: Refresh and the open buttons use it unchecked. The filters get their
// initial entries before their signals are connected, so building the window does not read the
// log.
GammaComparisonWindow::GammaComparisonWindow(std::shared_ptr<GammaComparisonLog> log, QWidget* parent)
    : QWidget(parent, Qt::Window), log_(std::move(log)) {
    setWindowTitle(QStringLiteral("Comparación Dorade vs niveles propios"));
    resize(900, 700);
    setMinimumWidth(640);
    setObjectName(QStringLiteral("gammaComparisonWindow"));
    setStyleSheet(QStringLiteral("#gammaComparisonWindow { background: #14171c; }"));

    auto* tools = new QWidget();
    // Each element keeps 12 to its right and 8 below: with them the row's margins are 20, 16, 20, 8.
    auto* toolRow = new WrapRow(tools, 12, 8);
    toolRow->setContentsMargins(20, 16, 8, 0);
    period_ = new QComboBox();
    period_->setObjectName(QStringLiteral("periodChoice"));
    period_->setMinimumWidth(150);
    period_->addItems({QStringLiteral("Hoy"), QStringLiteral("Últimos 7 días"), QStringLiteral("Todo")});
    // Refresh tells the periods apart by index: 0 is today, 1 the last seven days, anything else
    // has no limit. Reordering the entries means changing those tests too.
    period_->setCurrentIndex(2);
    symbol_ = new QComboBox();
    symbol_->setObjectName(QStringLiteral("symbolChoice"));
    symbol_->setMinimumWidth(110);
    // Index 0 must stay the entry for every symbol; Refresh relies on it.
    symbol_->addItem(QStringLiteral("Todos"));
    auto* refresh = ToolButton(QStringLiteral("Actualizar"), "M13,8 A5,5 0 1 1 11.2,4.2 M13,2.5 V5 H10.5");
    auto* openCsv = ToolButton(QStringLiteral("Abrir CSV"), "M4,2 H9.5 L12.5,5 V14 H4 Z M9.5,2 V5 H12.5");
    auto* openFolder = ToolButton(QStringLiteral("Abrir carpeta"), "M2,4 H6.5 L8,5.5 H14 V13 H2 Z");
    status_ = Text(QString(), SecondaryText);
    status_->setObjectName(QStringLiteral("comparisonStatus"));
    for (QWidget* w : std::initializer_list<QWidget*>{period_, symbol_, refresh, openCsv, openFolder, status_})
        toolRow->addWidget(w);

    auto* bodyWidget = new QWidget();
    bodyWidget->setStyleSheet(QStringLiteral("background: #14171c;"));
    body_ = new QVBoxLayout(bodyWidget);
    body_->setContentsMargins(20, 8, 20, 24);
    body_->setSpacing(18);
    auto* scroll = new QScrollArea();
    // The body follows the width of the viewport, so its wrapping text reflows when the window is
    // resized, and no horizontal bar is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(bodyWidget);

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(tools);
    column->addWidget(scroll, 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DialogKit::WithHero(content, QString::fromLatin1(DialogKit::RisingLineIcon),
                                         QStringLiteral("Dorade vs niveles propios"),
                                         QStringLiteral("Comparación de los niveles gamma de DoradeTrade con los calculados aquí"),
                                         DialogKit::ColorOf("#8b7cf6")));

    connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(period_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) { Refresh(); });
    // Refresh itself changes this list and so triggers this signal; its `refreshing_` flag makes
    // those calls return at once.
    connect(symbol_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) { Refresh(); });
    connect(openCsv, &QPushButton::clicked, this, [this] { Open(log_->Path()); });
    connect(openFolder, &QPushButton::clicked, this, [this] { Open(log_->Path().parent_path()); });

    // Centres by the intended size, as the window has not been shown yet: at 900 by 700 the corner
    // lies 450 left of and 350 above the centre of the area free of system bars.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

GammaComparisonWindow* GammaComparisonWindow::ShowShared(const QWidget* opener) {
    // QPointer turns null when the window is destroyed. Together with delete-on-close this makes
    // the next call after a close create a new window instead of using a dangling pointer.
    static QPointer<GammaComparisonWindow> open;
    if (!open) {
        open = new GammaComparisonWindow(GammaComparisonLog::Default());
        open->setAttribute(Qt::WA_DeleteOnClose);
        OnScreen::OpenedBy(open, opener);
    }
    // For a new window this brings the show event that loads the data. A window already open is
    // only brought forward, with the contents it had.
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}

void GammaComparisonWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again, for instance after the window is minimised and restored; only the
    // first one loads, so that the tables are not rebuilt each time.
    if (shownOnce_) return;
    shownOnce_ = true;
    Refresh();
}

void GammaComparisonWindow::Open(const std::filesystem::path& path) {
    std::error_code ec;
    // The overload with an error code does not throw; a missing file or folder, or a failed check,
    // leaves the button without effect.
    if (!std::filesystem::exists(path, ec)) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.string())));
}

void GammaComparisonWindow::Refresh() {
    // Guards against re-entry on the same thread: clearing, filling and selecting in the symbol
    // list below emit the index signal connected to this method. Without it, nested runs would
    // rebuild the list while the outer one is still filling it.
    if (refreshing_) return;
    refreshing_ = true;
    // The destructor resets the flag on every way out, including the early return for no samples
    // and an exception; otherwise later refreshes would all be ignored.
    struct Clear {
        bool& Flag;
        ~Clear() { Flag = false; }
    } clear{refreshing_};

    const std::vector<GammaComparisonSample> all = log_->ReadAll();

    std::vector<std::string> symbols;
    for (const auto& s : all)
        if (std::find(symbols.begin(), symbols.end(), s.Symbol) == symbols.end()) symbols.push_back(s.Symbol);
    std::sort(symbols.begin(), symbols.end(), TextBefore);
    // Has to be read before the list is cleared, because clearing loses the selection.
    const QString selected = symbol_->currentText();
    symbol_->clear();
    symbol_->addItem(QStringLiteral("Todos"));
    for (const auto& s : symbols) symbol_->addItem(Q(s));
    const int keep = symbol_->findText(selected);
    // findText gives -1 when the chosen symbol is no longer in the log, and the filter then falls
    // back to every symbol.
    symbol_->setCurrentIndex(keep >= 0 ? keep : 0);
    const bool everySymbol = symbol_->currentIndex() == 0;
    const std::string symbol = symbol_->currentText().toStdString();

    using namespace std::chrono;
    std::optional<sys_seconds> earliest;
    // Flooring the system clock to days gives midnight in UTC, not local midnight.
    const sys_days today = floor<days>(system_clock::now());
    if (period_->currentIndex() == 0) earliest = sys_seconds{today};
    // Today counts as one of the seven days: on the 10th the range starts at midnight of the 4th.
    if (period_->currentIndex() == 1) earliest = sys_seconds{today - days{6}};

    std::vector<GammaComparisonSample> samples;
    for (const auto& s : all)
        if ((!earliest || s.SnapshotAt >= *earliest) && (everySymbol || s.Symbol == symbol)) samples.push_back(s);

    // One download leaves a sample per level, so the count uses distinct combinations of instant,
    // symbol and expiry. Five levels sharing all three count as one download; a second expiry at
    // the same instant adds another.
    std::set<std::tuple<long long, std::string, int>> downloads;
    for (const auto& s : samples)
        downloads.emplace(s.SnapshotAt.time_since_epoch().count(), s.Symbol,
                          static_cast<int>(sys_days{s.Expiry}.time_since_epoch().count()));
    status_->setText(QString::number(downloads.size()) + QStringLiteral(" descargas de Dorade registradas"));

    // takeAt hands over the layout item but not the widget it holds, so both are released. Widgets
    // go through deleteLater, which waits for the event loop; a stretch has no widget and only its
    // item is deleted.
    while (QLayoutItem* item = body_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    body_->addWidget(Text(QStringLiteral("Dorade frente al cálculo propio con las cadenas de opciones de CBOE, para el "
                                         "mismo vencimiento acumulado. Se registra una vez por cada descarga de Dorade "
                                         "mientras la aplicación tiene el indicador de gamma activo con la fuente "
                                         "DoradeTrade. «Cerca» cuenta las veces que la diferencia es de un escalón de "
                                         "strike como máximo."),
                          SecondaryText, true));
    if (samples.empty()) {
        body_->addWidget(Text(QStringLiteral("Todavía no hay datos para este filtro. Con la fuente Dorade activa se irán "
                                             "acumulando solos."),
                              MainText, true));
        body_->addStretch(1);
        return;
    }

    // The first row is the header, and the rows added below must keep its seven cells in the same
    // order.
    std::vector<std::vector<QString>> summary{{QStringLiteral("Nivel"), QStringLiteral("Muestras"), QStringLiteral("Idénticos"),
                                               QStringLiteral("Cerca"), QStringLiteral("Dif. media"),
                                               QStringLiteral("Dif. mediana"), QStringLiteral("Dif. máxima")}};
    for (const auto& s : GammaComparisonLog::Summarize(samples))
        summary.push_back({Q(s.Label), QString::number(s.Samples), Share(s.Identical, s.Samples),
                           Share(s.WithinTolerance, s.Samples), Value(s.MeanAbsoluteDifference),
                           Value(s.MedianAbsoluteDifference), Value(s.MaxAbsoluteDifference)});
    body_->addWidget(Section(QStringLiteral("Resumen"), summary));

    std::vector<std::vector<QString>> latest{{QStringLiteral("Activo"), QStringLiteral("Nivel"), QStringLiteral("Propio"),
                                              QStringLiteral("Dorade"), QStringLiteral("Diferencia")}};
    std::vector<std::string> groups;
    // Groups come from the filtered samples, not from the symbol list, so each has at least one
    // sample and the search for its newest instant always finds one.
    for (const auto& s : samples)
        if (std::find(groups.begin(), groups.end(), s.Symbol) == groups.end()) groups.push_back(s.Symbol);
    std::sort(groups.begin(), groups.end(), TextBefore);
    for (const std::string& g : groups) {
        sys_seconds newest = sys_seconds::min();
        for (const auto& s : samples)
            if (s.Symbol == g) newest = std::max(newest, s.SnapshotAt);
        // These pointers refer to elements of `samples`, which must not grow or be reordered while
        // they are in use.
        std::vector<const GammaComparisonSample*> rows;
        for (const auto& s : samples)
            if (s.Symbol == g && s.SnapshotAt == newest) rows.push_back(&s);
        // Being stable, the sort leaves rows with equal labels in the order the log returned them.
        std::stable_sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return TextBefore(a->Label, b->Label); });
        const QString when = Q(g) + QString::fromUtf8(" · ") +
                             Q(core::common::FormatLocalTime(system_clock::time_point{newest},
                                                             core::common::LocalTimeFormat::DayMonthHourMinute));
        for (const auto* s : rows)
            latest.push_back({when, Q(s->Label), Value(s->Own), Value(s->Dorade), Value(s->Difference(), "+0.##;-0.##;0")});
    }
    body_->addWidget(Section(QString::fromUtf8("Última descarga de cada activo"), latest));
    // Takes the spare height, so that short tables stay at the top instead of being spread out.
    body_->addStretch(1);
}

}  // namespace vc::app::gamma
