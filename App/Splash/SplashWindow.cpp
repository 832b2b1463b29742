/*
 * Paints the start-up splash: a frameless window filled by one card that draws everything itself.
 * Each frame is computed from the elapsed seconds, the version and the status text, so a late
 * frame jumps ahead in the animation instead of slowing it down. The card's timer asks for
 * repaints while it is shown, but that needs a running event loop; start-up code that keeps the UI
 * thread busy calls Tick to get the pending paints and timers through.
 */
#include "App/Splash/SplashWindow.h"

#include <chrono>
#include <cmath>

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "App/AppVersion.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/NumberFormat.h"

namespace vc::app::splash {

namespace {

// Close to the start of the process: static data is made before main runs.
const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();

const QColor Accent(0x3d, 0x8b, 0xfd);
const QColor Muted(0x7d, 0x85, 0x90);
const QColor Track(0x21, 0x26, 0x2d);
const QColor Ink(0xe6, 0xed, 0xf3);

QPen Pen(const QColor& colour, double width, Qt::PenCapStyle cap) {
    QPen pen(colour, width, Qt::SolidLine, cap, Qt::BevelJoin);
    pen.setMiterLimit(10);
    return pen;
}

}  // namespace

// --- Card --------------------------------------------------------------------------------------

SplashWindow::SplashCard::SplashCard(std::function<double()> elapsedSeconds, QWidget* parent)
    : QWidget(parent), elapsed_(std::move(elapsedSeconds)) {
    // Started here so that paintEvent has a clock when no `elapsedSeconds` is given, as in
    // SplashWindow. The frame timer is only prepared: showEvent starts it and hideEvent stops it,
    // so a hidden card asks for no frames.
    watch_.start();
    setFixedSize(Width, Height);
    setAttribute(Qt::WA_TranslucentBackground);
    timer_ = new QTimer(this);
    timer_->setInterval(FrameMs);
    connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

bool SplashWindow::SplashCard::Animating() const { return timer_->isActive(); }

// Only schedules a repaint: the new text appears once events are processed, by the event loop or
// by Tick.
void SplashWindow::SplashCard::SetStatus(const QString& text) {
    status_ = text;
    update();
}

void SplashWindow::SplashCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_->start();
}

void SplashWindow::SplashCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

QFont SplashWindow::SplashCard::Typeface(bool bold, double pixelSize) const {
    // "Segoe UI" where the desktop has it, else the desktop's own font.
    QFont font = QGuiApplication::font();
    font.setFamilies({QStringLiteral("Segoe UI"), QGuiApplication::font().family()});
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    // Sizes are in pixels, not points, because the text is placed at fixed pixel positions in
    // Render. Qt takes whole pixels here, hence the rounding.
    font.setPixelSize(static_cast<int>(std::lround(pixelSize)));
    return font;
}

// A lit head runs to the last square and back in 2.6 s, 1.3 s each way, with three fading squares
// behind it. `d` counts squares behind the head in the direction of travel: 0 to 3 give alpha 255,
// 207, 159 and 112, and squares ahead or further behind keep the track colour. At 0.65 s the phase
// is 0.5 and the head is halfway, trailing to the left; at 1.95 s it is halfway again, trailing to
// the right. `seconds` must not be negative.
std::array<QColor, SplashWindow::SplashCard::Squares> SplashWindow::SplashCard::LoadingBar(double seconds) {
    const double phase = std::fmod(seconds / 1.3, 2.0);
    const double triangle = phase <= 1 ? phase : 2 - phase;
    const int head = static_cast<int>(std::nearbyint(triangle * (Squares - 1)));
    const int direction = phase <= 1 ? 1 : -1;
    std::array<QColor, Squares> colours;
    for (int i = 0; i < Squares; ++i) {
        const int d = direction * (head - i);
        if (d >= 0 && d <= 3) {
            QColor c = Accent;
            c.setAlpha(static_cast<int>(std::nearbyint((1 - 0.1875 * d) * 255)));
            colours[static_cast<std::size_t>(i)] = c;
        } else {
            colours[static_cast<std::size_t>(i)] = Track;
        }
    }
    return colours;
}

// Positions are fractions of the box, so the mark scales with it, and strokes never get thinner
// than one pixel. Radii use the width alone: the rings stay round, but the box should be square.
// Pen and brush are left changed, which Render undoes with its save and restore.
void SplashWindow::SplashCard::DrawLogoMark(QPainter& painter, double x, double y, double w, double h) {
    const auto at = [&](double u, double v) { return QPointF(x + u * w, y + v * h); };
    const auto lineWidth = [&](double f) { return std::max(1.0, f * w); };

    QLinearGradient tile(QPointF(x, y), QPointF(x + w, y + h));
    tile.setColorAt(0, QColor(0x1f, 0x26, 0x30));
    tile.setColorAt(1, QColor(0x0d, 0x11, 0x17));
    painter.setBrush(tile);
    painter.setPen(Pen(QColor(0x30, 0x36, 0x3d), std::max(1.0, w / 64), Qt::FlatCap));
    painter.drawRoundedRect(QRectF(x, y, w, h), 0.22 * w, 0.22 * w);

    const QPointF c = at(0.4667, 0.5333);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Pen(QColor(0x4a, 0x5a, 0x78), lineWidth(0.034), Qt::FlatCap));
    for (double r : {0.3 * w, 0.175 * w}) painter.drawEllipse(c, r, r);

    painter.setPen(Pen(Ink, lineWidth(0.034), Qt::RoundCap));
    painter.drawLine(at(0.825, 0.175), at(0.5, 0.5));
    painter.setPen(Pen(Ink, lineWidth(0.025), Qt::RoundCap));
    // Both points lie on the shaft, where u + v = 1, so the short strokes start exactly on it. The
    // shaft stops about 0.047 of the width from the centre, inside the dot of radius 0.05 that is
    // painted last and covers its end.
    for (const QPointF& p : {at(0.758, 0.242), at(0.7, 0.3)}) {
        painter.drawLine(p, p - QPointF(0, 0.067 * h));
        painter.drawLine(p, p + QPointF(0.067 * w, 0));
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(Accent);
    painter.drawEllipse(c, 0.05 * w, 0.05 * w);
}

void SplashWindow::SplashCard::Render(QPainter& painter, double seconds, const QString& version) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    // The coordinates from here on are written for a card of 560 by 300. The one-pixel inset keeps
    // the 1.5-wide outline, half of which falls outside the rectangle, from being cut off.
    QLinearGradient background(QPointF(1, 1), QPointF(559, 299));
    background.setColorAt(0, QColor(0x16, 0x1b, 0x22));
    background.setColorAt(1, QColor(0x0d, 0x11, 0x17));
    painter.setBrush(background);
    painter.setPen(Pen(QColor(0x30, 0x36, 0x3d), 1.5, Qt::FlatCap));
    painter.drawRoundedRect(QRectF(1, 1, 558, 298), 18, 18);

    DrawLogoMark(painter, 48, 70, 150, 150);

    const QFont bold = Typeface(true, 34);
    const QString first = QStringLiteral("Veltrano");
    painter.setFont(bold);
    painter.setPen(Ink);
    painter.drawText(QPointF(228, 138), first);
    painter.setPen(Accent);
    // The second half of the name starts where the first one's measured advance ends, so the two
    // colours read as one word in any font.
    painter.drawText(QPointF(228 + QFontMetricsF(bold).horizontalAdvance(first), 138), QStringLiteral("Charts"));

    painter.setFont(Typeface(false, 15));
    painter.setPen(Muted);
    painter.drawText(QPointF(228, 168), QStringLiteral("Todos los datos para dar en la diana"));

    const QFont small = Typeface(false, 12);
    const QString versionText = QStringLiteral("v") + version;
    painter.setFont(small);
    painter.drawText(QPointF(528 - QFontMetricsF(small).horizontalAdvance(versionText), 252), versionText);

    if (!status_.isEmpty()) {
        painter.setPen(Muted);
        // Relies on the small font set for the version above; the text is cut with an ellipsis at
        // 300 pixels, the right edge the version is aligned to.
        painter.drawText(QPointF(228, 278),
                         QFontMetricsF(small).elidedText(status_, Qt::ElideRight, 528 - 228));
    }

    const auto squares = LoadingBar(seconds);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < Squares; ++i) {
        painter.setBrush(squares[static_cast<std::size_t>(i)]);
        painter.drawRoundedRect(QRectF(228 + 12 * i, 244, 8, 8), 2, 2);
    }
    painter.restore();
}

void SplashWindow::SplashCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double seconds = elapsed_ ? elapsed_() : watch_.elapsed() / 1000.0;
    Render(painter, seconds, QString::fromStdString(AppVersion::Current()));
}

// --- Window ------------------------------------------------------------------------------------

SplashWindow::SplashWindow() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("splash"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedSize(Width, Height);
    card_ = new SplashCard(nullptr, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card_);
    // Centred on the whole screen, panels included; without a primary screen the position is left
    // to the platform.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(Width / 2, Height / 2));
}

// update() only queues the paint, and processEvents delivers it. It also delivers input, timers
// and queued calls, so the caller must be ready for other UI code to run inside this call.
void SplashWindow::Tick() {
    card_->update();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void SplashWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show is timed; a later one would measure something other than the start-up.
    if (logged_) return;
    logged_ = true;
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - processStart).count();
    core::common::AppLog::Info("Splash visible a los " + core::common::FormatNumber(ms, "0") + " ms de lanzar el proceso");
}

}  // namespace vc::app::splash
