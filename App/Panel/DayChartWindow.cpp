/*
 * Shows one instrument's price, change and day line in a window of its own, with at most one
 * registered window per symbol. ShowFor looks the symbol up in a shared map and either brings the
 * open window forward or creates and registers a new one. The constructor builds the widgets,
 * subscribes to the service's Changed signal and fills them once; from then on each signal queues
 * a Refresh, which reads the latest published snapshot. The destructor ends the subscription and
 * removes the map entry.
 */
#include "App/Panel/DayChartWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QVBoxLayout>

#include "App/Dialogs/DialogKit.h"
#include "App/Panel/DayLineChart.h"
#include "Core/Market/PriceMath.h"
#include "Core/Quotes/QuoteFormat.h"
#include "Ibkr/QuotesService.h"

namespace vc::app::panel {

namespace {

using core::quotes::ChangeSign;
using core::quotes::QuoteFormat;

// Keyed by symbol. The map does not own the windows: they delete themselves on closing, and the
// QPointer then reads as null.
std::map<std::string, QPointer<DayChartWindow>>& OpenWindows() {
    static std::map<std::string, QPointer<DayChartWindow>> windows;
    return windows;
}

// A pixel size of 0 keeps the default font size, and a null colour keeps the theme's.
QLabel* HeaderText(int pixelSize, int weight, const char* colour = nullptr) {
    auto* label = new QLabel;
    QFont f = label->font();
    if (pixelSize > 0) f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(f);
    if (colour) label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    return label;
}

}  // namespace

// For a symbol already open, the existing window keeps the service and instrument it was created
// with; the arguments passed now only serve to find it.
DayChartWindow* DayChartWindow::ShowFor(ibkr::QuotesService& service, const core::market::Instrument& instrument,
                                        QWidget* parent) {
    if (DayChartWindow* open = OpenFor(instrument.Symbol)) {
        open->showNormal();
        open->raise();
        open->activateWindow();
        return open;
    }
    // The parent's top-level window becomes the owner, so this window is destroyed along with it
    // even if it was never closed.
    auto* window = new DayChartWindow(service, instrument, parent ? parent->window() : nullptr);
    OpenWindows()[instrument.Symbol] = window;
    if (parent) {
        const QRect host = parent->window()->frameGeometry();
        window->move(host.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->show();
    return window;
}

// A lookup also tidies up: an entry whose window is gone is erased and counts as not open.
DayChartWindow* DayChartWindow::OpenFor(const std::string& symbol) {
    auto& windows = OpenWindows();
    const auto it = windows.find(symbol);
    if (it == windows.end()) return nullptr;
    if (!it->second) {
        windows.erase(it);
        return nullptr;
    }
    return it->second.data();
}

// The service is held by reference and must outlive the window. The instrument is the window's own
// copy, so the caller's may go away.
DayChartWindow::DayChartWindow(ibkr::QuotesService& service, core::market::Instrument instrument, QWidget* parent)
    : QWidget(parent, Qt::Window), service_(service), instrument_(std::move(instrument)) {
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title = QString::fromStdString(instrument_.Symbol) + QStringLiteral(" · evolución del día");
    setWindowTitle(title);
    resize(DefaultWidth, DefaultHeight);
    setMinimumSize(MinimumWidth, MinimumHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(QStringLiteral("#111823")));
    setPalette(palette);

    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);

    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setSpacing(16);
    headerLayout->setContentsMargins(18, 14, 18, 6);
    QLabel* symbol = HeaderText(20, 700);
    symbol->setText(QString::fromStdString(instrument_.Symbol));
    QLabel* description = HeaderText(0, 400, DayLineChart::TextColor);
    description->setText(QString::fromStdString(instrument_.Description));
    // These two labels stay empty here and get their text in Refresh, as they change with the
    // quote; symbol and description are set once.
    price_ = HeaderText(20, 600);
    change_ = HeaderText(15, 400);
    for (QLabel* label : {symbol, description, price_, change_}) headerLayout->addWidget(label, 0, Qt::AlignVCenter);
    headerLayout->addStretch(1);
    bodyLayout->addWidget(header);

    chart_ = new DayLineChart(core::market::PriceMath::DecimalsOf(instrument_.TickSize));
    auto* chartBorder = new QWidget;
    auto* chartLayout = new QVBoxLayout(chartBorder);
    chartLayout->setContentsMargins(12, 0, 4, 10);
    chartLayout->addWidget(chart_);
    bodyLayout->addWidget(chartBorder, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DialogKit::WithHero(body, QString::fromLatin1(DialogKit::RisingLineIcon.data()), title,
                                         QStringLiteral("Recorrido del precio durante la sesión"), DialogKit::Teal));

    const QPointer<DayChartWindow> self(this);
    // The queued call makes Refresh run later from the window's event loop, in the window's
    // thread, and not inside the service's signal. The window may be destroyed between the two, so
    // self is tested again before use.
    changed_ = service_.Changed.connect([self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) self->Refresh();
            },
            Qt::QueuedConnection);
    });
    // Shows what the service has already published; otherwise the window would stay blank until
    // the next Changed signal.
    Refresh();
}

DayChartWindow::~DayChartWindow() {
    changed_.disconnect();
    auto& windows = OpenWindows();
    const auto it = windows.find(instrument_.Symbol);
    // The entry is removed only if it is dead or points to this window, so another window
    // registered under the same symbol would keep its place.
    if (it != windows.end() && (!it->second || it->second.data() == this)) windows.erase(it);
}

void DayChartWindow::Refresh() {
    // Quote and points come from the same snapshot, so the header and the line describe the same
    // state even if the service publishes again meanwhile.
    const auto snapshot = service_.Published();
    const auto quote = snapshot->QuoteOf(instrument_.Symbol);
    const auto points = snapshot->DayPoints.find(instrument_.Symbol);
    const auto [text, sign] = QuoteFormat::Change(quote ? quote->ChangePercent() : std::nullopt);
    price_->setText(QString::fromStdString(QuoteFormat::PriceWithCurrency(quote, instrument_)));
    change_->setText(QString::fromStdString(text));
    // Only a negative change takes the down colour; an unchanged price or a missing quote gets the
    // up colour, and the chart is told the same.
    change_->setStyleSheet(QStringLiteral("color: %1;").arg(
        QLatin1String(sign == ChangeSign::Negative ? DayLineChart::DownColor : DayLineChart::UpColor)));
    // Without recorded points the chart gets an empty list, and without a quote a previous close
    // of 0 together with a false flag, which tells it that the 0 is not a price.
    chart_->Show(points == snapshot->DayPoints.end() ? std::vector<DayLineChart::Point>{} : points->second,
                 quote.has_value(), sign != ChangeSign::Negative, quote ? quote->PreviousClose : 0);
}

}  // namespace vc::app::panel
