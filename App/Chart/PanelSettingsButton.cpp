/*
 * Builds a flat gear button and the popup it opens, with boxes for a minimum zoom and, in a
 * section that starts hidden, for a lower-timeframe window and its size. An edit by the user runs
 * from a box's change signal through a lambda to one of the button's own signals. The Show methods
 * write to the same boxes with updating_ raised, which silences those lambdas. Two optional
 * callbacks supply the current zoom and a note; both are read when the flyout opens, and the zoom
 * again when the user takes it over.
 */
#include "App/Chart/PanelSettingsButton.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "App/Widgets/ButtonIcons.h"
#include "App/Widgets/OnScreen.h"
#include "Core/Common/Numeric.h"

namespace vc::app::chart {

namespace {

// SVG path data in view box units. The last subpath, a circle of radius 3.6 about 12,12, runs the
// opposite way round to the outline, so SVG's default nonzero fill leaves it as a hole.
constexpr const char* GearPath =
    "M19.14,12.94c0.04-0.3,0.06-0.61,0.06-0.94c0-0.32-0.02-0.64-0.07-0.94l2.03-1.58c0.18-0.14,0.23-0.41,0.12-0.61 "
    "l-1.92-3.32c-0.12-0.22-0.37-0.29-0.59-0.22l-2.39,0.96c-0.5-0.38-1.03-0.7-1.62-0.94L14.4,2.81c-0.04-0.24-0.24-0.41-0.48-0.41 "
    "h-3.84c-0.24,0-0.43,0.17-0.47,0.41L9.25,5.35C8.66,5.59,8.12,5.92,7.63,6.29L5.24,5.33c-0.22-0.08-0.47,0-0.59,0.22L2.74,8.87 "
    "C2.62,9.08,2.66,9.34,2.86,9.48l2.03,1.58C4.84,11.36,4.8,11.69,4.8,12s0.02,0.64,0.07,0.94l-2.03,1.58 "
    "c-0.18,0.14-0.23,0.41-0.12,0.61l1.92,3.32c0.12,0.22,0.37,0.29,0.59,0.22l2.39-0.96c0.5,0.38,1.03,0.7,1.62,0.94l0.36,2.54 "
    "c0.05,0.24,0.24,0.41,0.48,0.41h3.84c0.24,0,0.44-0.17,0.47-0.41l0.36-2.54c0.59-0.24,1.13-0.56,1.62-0.94l2.39,0.96 "
    "c0.22,0.08,0.47,0,0.59-0.22l1.92-3.32c0.12-0.22,0.07-0.47-0.12-0.61L19.14,12.94z M12,15.6c-1.98,0-3.6-1.62-3.6-3.6 "
    "s1.62-3.6,3.6-3.6s3.6,1.62,3.6,3.6S13.98,15.6,12,15.6z";
// Two half arcs of radius 4.5 make the lens around 7,7, since one SVG arc that ends where it
// starts draws nothing. The handle and a plus sign follow.
constexpr const char* MagnifierPath = "M7,2.5 A4.5,4.5 0 1 0 7,11.5 A4.5,4.5 0 1 0 7,2.5 Z M10.3,10.3 L14,14 M5,7 H9 M7,5 V9";

// The gear filled in grey, its drawing stretched uniformly over 16 × 16.
QIcon GearIcon() {
    // The view box is a square from 2.36 to 21.64, centred on 12,12 like the gear, so hardly any
    // margin is left around the drawing.
    const QByteArray svg = QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='2.36 2.36 19.28 19.28'><path fill='#808080' d='") +
                           GearPath + "'/></svg>";
    QSvgRenderer renderer(svg);
    // 32 device pixels at a ratio of 2 make 16 logical ones, the icon size set in the constructor,
    // with detail to spare for dense screens.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    // The painter has to let go of the pixmap before its ratio changes and the icon takes it.
    painter.end();
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

// The label has no parent yet; the layout that receives it gives it one, and with it an owner.
QLabel* Grey(const QString& text) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: #808080; font-size: 12px;"));
    return label;
}

}  // namespace

PanelSettingsButton::PanelSettingsButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("panelSettings"));
    setIcon(GearIcon());
    setIconSize(QSize(16, 16));
    setAutoRaise(true);
    setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 4px 6px; }"));
    setToolTip(QStringLiteral("Preferencias de este panel"));
    setCursor(Qt::PointingHandCursor);

    // Being a child ties its lifetime to the button, while Qt::Popup makes it a window of its own
    // that closes on a click outside.
    flyout_ = new QFrame(this, Qt::Popup);
    flyout_->setObjectName(QStringLiteral("panelFlyout"));
    flyout_->setStyleSheet(QStringLiteral("#panelFlyout { background: #1b2027; border: 1px solid #2c3440; border-radius: 6px; }"));
    auto* stack = new QVBoxLayout(flyout_);
    stack->setContentsMargins(12, 10, 12, 12);
    stack->setSpacing(8);
    flyout_->setMinimumWidth(220);
    auto* title = new QLabel(QStringLiteral("Mostrar las cifras desde el zoom"));
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    stack->addWidget(title);
    zoom_ = new QDoubleSpinBox();
    // Ranges are set before any signal is connected: this one lifts the box's initial 0 to 0.26,
    // and nobody hears of that change.
    zoom_->setRange(MinimumZoom, MaximumZoom);
    zoom_->setSingleStep(0.05);
    zoom_->setDecimals(2);
    zoom_->setFixedWidth(130);
    stack->addWidget(zoom_, 0, Qt::AlignLeft);
    hint_ = Grey(QString());
    stack->addWidget(hint_);
    note_ = new QLabel();
    note_->setObjectName(QStringLiteral("numbersNote"));
    note_->setStyleSheet(QStringLiteral("color: #d29922; font-size: 12px;"));
    note_->setWordWrap(true);
    note_->setMaximumWidth(280);
    note_->hide();
    stack->addWidget(note_);
    useCurrent_ = new QPushButton();
    ButtonIcons::SetText(useCurrent_, QStringLiteral("Usar el zoom actual"), QString::fromLatin1(MagnifierPath));
    useCurrent_->setStyleSheet(QStringLiteral("QPushButton { margin-top: 4px; padding: 4px 10px; }"));
    stack->addWidget(useCurrent_, 0, Qt::AlignLeft);

    // Hidden explicitly, so opening the flyout does not reveal it; it appears only after
    // SetLowerTimeframeSectionVisible(true).
    section_ = new QWidget();
    auto* section = new QVBoxLayout(section_);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(8);
    lowerTimeframe_ = new QCheckBox(QStringLiteral("Ventana de temporalidad inferior (LTF)"));
    section->addWidget(lowerTimeframe_);
    section->addWidget(Grey(QStringLiteral("Tamaño de la ventana LTF (píxeles)")));
    auto* sizes = new QHBoxLayout();
    sizes->setSpacing(10);
    width_ = new QSpinBox();
    width_->setRange(200, 900);
    width_->setSingleStep(10);
    width_->setFixedWidth(120);
    height_ = new QSpinBox();
    height_->setRange(120, 600);
    height_->setSingleStep(10);
    height_->setFixedWidth(120);
    sizes->addWidget(new QLabel(QStringLiteral("Ancho")), 0, Qt::AlignVCenter);
    sizes->addWidget(width_);
    sizes->addWidget(new QLabel(QStringLiteral("Alto")), 0, Qt::AlignVCenter);
    sizes->addWidget(height_);
    section->addLayout(sizes);
    section_->hide();
    stack->addWidget(section_);

    // Changes made by UseCurrentZoom also pass here with updating_ down, so they are announced
    // like typed ones.
    connect(zoom_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this](double value) {
        if (!updating_) Q_EMIT NumbersMinZoomChanged(value);
    });
    connect(useCurrent_, &QPushButton::clicked, this, [this] { UseCurrentZoom(); });
    connect(lowerTimeframe_, &QCheckBox::toggled, this, [this](bool on) {
        if (!updating_) Q_EMIT LowerTimeframeWindowChanged(on);
    });
    // Both size boxes share this handler, so a change of either one sends the full pair.
    const auto sizeChanged = [this] {
        if (!updating_) Q_EMIT LowerTimeframeSizeChanged(width_->value(), height_->value());
    };
    connect(width_, qOverload<int>(&QSpinBox::valueChanged), this, sizeChanged);
    connect(height_, qOverload<int>(&QSpinBox::valueChanged), this, sizeChanged);
    connect(this, &QToolButton::clicked, this, [this] { Open(); });
}

// Rounds through hundredths: 0.347 becomes 34.7, then 35, then 0.35. The box then applies its own
// range, so 0.1 shows as 0.26.
void PanelSettingsButton::Show(double zoom) {
    updating_ = true;
    zoom_->setValue(core::common::RoundHalfEven(zoom * 100) / 100);
    updating_ = false;
}

// The flag covers both writes; otherwise the first would announce the new width with the old
// height. The boxes clamp to 200..900 and 120..600.
void PanelSettingsButton::ShowLowerTimeframeSize(int width, int height) {
    updating_ = true;
    width_->setValue(width);
    height_->setValue(height);
    updating_ = false;
}

void PanelSettingsButton::ShowLowerTimeframeWindow(bool on) {
    updating_ = true;
    lowerTimeframe_->setChecked(on);
    updating_ = false;
}

void PanelSettingsButton::SetLowerTimeframeSectionVisible(bool visible) { section_->setVisible(visible); }

// Does nothing without a source. Clamping can come before rounding because both limits have two
// decimals: 4.2 gives 3 and 0.1 gives 0.26. The flag stays down on purpose of the signal: a new
// value raises NumbersMinZoomChanged, an equal one raises nothing.
void PanelSettingsButton::UseCurrentZoom() {
    if (!currentZoom_) return;
    const double zoom = std::clamp(currentZoom_(), MinimumZoom, MaximumZoom);
    zoom_->setValue(core::common::RoundHalfEven(zoom * 100) / 100);
}

// Texts are refreshed before the popup is shown, so it opens with current values and room for the
// note. A source that is not set leaves its label blank. The anchor is the button's lower left
// corner in screen coordinates.
void PanelSettingsButton::Open() {
    hint_->setText(currentZoom_ ? QStringLiteral("Zoom actual: %1").arg(currentZoom_(), 0, 'f', 2) : QString());
    const QString note = numbersNote_ ? numbersNote_() : QString();
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
    OnScreen::ShowPopup(flyout_, mapToGlobal(QPoint(0, height())));
}

}  // namespace vc::app::chart
