/*
 * Draws the eye button and keeps it in step with the process-wide AmountPrivacy switch. A click
 * only flips the switch; the new look arrives through the switch's change signal, by the same path
 * as a change made elsewhere. The button then updates itself before it calls the window's
 * callback.
 */
#include "App/Window/HideAmountsButton.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "App/Widgets/OutlineIcon.h"
#include "Core/Common/AmountPrivacy.h"

namespace vc::app {

namespace {
using core::common::AmountPrivacy;

// The three paths use the coordinates of the 18 × 16 Drawing below, so they must be changed
// together with it.
const QString Eye = QStringLiteral("M 1,8 Q 9,-2 17,8 Q 9,18 1,8 Z");
const QString Pupil = QStringLiteral("M 6,8 A 3,3 0 1 0 12,8 A 3,3 0 1 0 6,8 Z");
const QString Slash = QStringLiteral("M 2,15 L 16,1");
constexpr QSize Drawing(18, 16);
}  // namespace

HideAmountsButton::HideAmountsButton(std::function<void()> onChanged, QWidget* parent)
    : QPushButton(parent), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("hideAmounts"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 4px 8px; "
                                 "margin-left: 6px; }"));
    connect(this, &QPushButton::clicked, this, [] { AmountPrivacy::Set(!AmountPrivacy::Hidden()); });
    // The switch may change on any thread; the look and the redraw follow on the UI thread.
    changed_ = AmountPrivacy::Changed().connect([self = QPointer<HideAmountsButton>(this)] {
        // Runs at once if already on the application's thread and is queued otherwise. The button
        // may be destroyed while the call waits, hence the test of `self` inside.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self] {
                if (!self) return;
                self->ShowState();
                if (self->onChanged_) self->onChanged_();
            },
            Qt::AutoConnection);
    });
    ShowState();
}

HideAmountsButton::~HideAmountsButton() = default;

// The scoped connection would disconnect on destruction anyway; this does it earlier, while the
// button still exists.
void HideAmountsButton::Detach() { changed_.disconnect(); }

QColor HideAmountsButton::Stroke() const { return QColor(AmountPrivacy::Hidden() ? HiddenStroke : ShownStroke); }

void HideAmountsButton::ShowState() {
    setToolTip(AmountPrivacy::Hidden() ? QStringLiteral("Mostrar importes") : QStringLiteral("Ocultar importes"));
    update();
}

// Follows the style sheet: 18 + 16 for the padding on both sides + 6 for the margin is 40 wide,
// and 16 + 8 is 24 high.
QSize HideAmountsButton::sizeHint() const { return {Drawing.width() + 16 + 6, Drawing.height() + 8}; }

void HideAmountsButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor stroke = Stroke();
    // The 18 × 16 drawing, after the 6-pixel left margin and 8-pixel inner spacing, centred.
    const QRectF box(6 + 8, (height() - Drawing.height()) / 2.0, Drawing.width(), Drawing.height());
    const QRectF view(0, 0, Drawing.width(), Drawing.height());
    OutlineIcon::PaintStretched(painter, box, view, Eye, stroke, 1.5);
    OutlineIcon::PaintStretched(painter, box, view, Pupil, stroke, 1.5);
    if (AmountPrivacy::Hidden()) OutlineIcon::PaintStretched(painter, box, view, Slash, stroke, 1.8);
}

}  // namespace vc::app
