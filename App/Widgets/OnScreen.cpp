#include "App/Widgets/OnScreen.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include "Core/Settings/WindowPlacement.h"

namespace vc::app {

namespace {

using core::settings::WindowPlacement;

constexpr const char* PlacesItselfProperty = "vcPlacesItself";
constexpr const char* KeptInsideProperty = "vcKeptInside";
constexpr const char* OpenerProperty = "vcOpener";

WindowPlacement::Rect Of(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

QMargins FrameMargins(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// The frame around the client area; before the window manager has framed a window, the frame of the
// window that opened it stands in.
QMargins Margins(const QWidget* window, const QWidget* opener) {
    const QMargins own = FrameMargins(window);
    if (!own.isNull() || !opener || window->windowFlags().testFlag(Qt::FramelessWindowHint)) return own;
    return FrameMargins(opener);
}

// The window it belongs to (its parent's, else the one named as its opener), or at its opening the
// active one.
const QWidget* Opener(const QWidget* window, bool opening) {
    if (const QWidget* parent = window->parentWidget()) return parent->window();
    // The opener OpenedBy named (it may have gone first).
    if (const auto named = window->property(OpenerProperty).value<QPointer<const QWidget>>()) return named->window();
    if (!opening) return nullptr;
    const QWidget* active = QApplication::activeWindow();
    return active && active != window ? active : nullptr;
}

// The first row below the opener's menu bar, when the frame's columns meet the opener's.
std::optional<int> BelowMenuBar(const QRect& frame, const QWidget* opener) {
    if (!opener) return std::nullopt;
    const auto* bar = opener->findChild<QMenuBar*>();
    if (!bar || !bar->isVisible()) return std::nullopt;
    const QRect openerFrame = opener->frameGeometry();
    if (frame.right() < openerFrame.left() || frame.left() > openerFrame.right()) return std::nullopt;
    return bar->mapToGlobal(QPoint(0, bar->height())).y();
}

void Fit(QWidget* window, const QScreen* screen, const QWidget* opener) {
    if (!screen) return;
    const QMargins margins = Margins(window, opener);
    const QRect frame = window->geometry().marginsAdded(margins);
    QRect area = screen->availableGeometry();
    if (const std::optional<int> foot = BelowMenuBar(frame, opener); foot && *foot > area.top()) {
        // Below the bar, unless the room left there is less than the window's least height.
        const int least = std::max(window->minimumHeight(), window->minimumSizeHint().height()) + margins.top() +
                          margins.bottom();
        if (area.bottom() + 1 - *foot >= least) area.setTop(*foot);
    }
    const WindowPlacement::Rect fitted = WindowPlacement::FitInside(Of(frame), Of(area));
    const QSize client(fitted.Width - margins.left() - margins.right(), fitted.Height - margins.top() - margins.bottom());
    if (client != window->size()) {
        // Its least (or fixed) height gives way to the screen's: the content scrolls. A fixed width
        // (a dialog laid out for it, never wider than the traders' screens) stays.
        if (window->minimumWidth() > client.width() && window->minimumWidth() != window->maximumWidth())
            window->setMinimumWidth(client.width());
        if (window->minimumHeight() > client.height()) window->setMinimumHeight(client.height());
        window->resize(client);
    }
    // move() places the frame's corner.
    if (fitted.X != frame.x() || fitted.Y != frame.y()) window->move(fitted.X, fitted.Y);
}

bool Placed(Qt::WindowType type) {
    switch (type) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Tool:
    case Qt::SplashScreen:
        return true;
    default:
        return false;  // popups and tooltips place themselves
    }
}

// A popup that grows, or that the platform shifts, once shown is moved back inside.
class PopupKeeper final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Resize && type != QEvent::Move) return false;
        auto* popup = static_cast<QWidget*>(watched);
        // At its show its layout has given it its final size.
        if (type == QEvent::Show || popup->isVisible()) Fit(popup, popup->screen(), nullptr);
        return false;
    }
};

class Placer final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (window->isWindow() && Placed(window->windowType()) && !window->property(PlacesItselfProperty).toBool())
            OnScreen::Place(window);
        return false;
    }
};

}  // namespace

void OnScreen::KeepInside(QWidget* window, const QScreen* screen) {
    if (!window) return;
    Fit(window, screen ? screen : window->screen(), Opener(window, false));
}

void OnScreen::Place(QWidget* window) {
    if (!window || !window->isWindow()) return;
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
    const QWidget* opener = Opener(window, true);
    const QMargins margins = Margins(window, opener);
    if (opener && !window->testAttribute(Qt::WA_Moved)) {
        const QSize frame = window->size().grownBy(margins);
        window->move(opener->frameGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
    const QScreen* screen = QGuiApplication::screenAt(window->geometry().marginsAdded(margins).center());
    if (!screen && opener) screen = opener->screen();
    Fit(window, screen ? screen : window->screen(), opener);
}

std::unique_ptr<QObject> OnScreen::PlaceEveryWindow() {
    auto placer = std::make_unique<Placer>();
    if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(placer.get());
    return placer;
}

void OnScreen::OpenedBy(QWidget* window, const QWidget* opener) {
    if (window) window->setProperty(OpenerProperty, QVariant::fromValue(QPointer<const QWidget>(opener)));
}

void OnScreen::PlacesItself(QWidget* window) { window->setProperty(PlacesItselfProperty, true); }

void OnScreen::ShowPopup(QWidget* popup, QPoint at) {
    if (!popup) return;
    // Style sheets reach the children at polish: the size counts them.
    popup->ensurePolished();
    popup->adjustSize();
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const WindowPlacement::Rect fitted =
            WindowPlacement::FitInside({at.x(), at.y(), popup->width(), popup->height()}, Of(screen->availableGeometry()));
        at = QPoint(fitted.X, fitted.Y);
    }
    popup->move(at);
    if (!popup->property(KeptInsideProperty).toBool()) {
        popup->setProperty(KeptInsideProperty, true);
        popup->installEventFilter(new PopupKeeper(popup));
    }
    popup->show();
    // Some platforms shift a popup as they map it.
    Fit(popup, popup->screen(), nullptr);
}

}  // namespace vc::app
