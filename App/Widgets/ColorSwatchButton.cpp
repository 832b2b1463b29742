/*
 * Paints a colour patch over a push button and edits it with a QColorDialog embedded in a popup
 * frame. A click opens the popup, and each change in the picker updates the patch and emits
 * ColorPicked with the text from ToText. Show goes the other way, from the caller to patch and
 * picker, with suppress_ set so that it does not come back as a pick.
 */
#include "App/Widgets/ColorSwatchButton.h"

#include <QColorDialog>
#include <QFrame>
#include <QPainter>
#include <QVBoxLayout>

#include "App/Widgets/OnScreen.h"

namespace vc::app {

ColorSwatchButton::ColorSwatchButton(bool showAlpha, QWidget* parent) : QPushButton(parent) {
    setFixedSize(28, 24);
    setToolTip(QStringLiteral("Elegir color"));
    setStyleSheet(QStringLiteral("QPushButton { padding: 0px; border: 1px solid #808080; border-radius: 4px; }"));

    flyout_ = new QFrame(this, Qt::Popup);
    auto* layout = new QVBoxLayout(flyout_);
    layout->setContentsMargins(4, 4, 4, 4);
    picker_ = new QColorDialog(flyout_);
    // As a plain widget the dialog sits in the frame's layout instead of opening as a window of
    // its own.
    picker_->setWindowFlags(Qt::Widget);
    picker_->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog |
                        (showAlpha ? QColorDialog::ShowAlphaChannel : QColorDialog::ColorDialogOptions()));
    picker_->setMinimumWidth(320);
    layout->addWidget(picker_);

    connect(picker_, &QColorDialog::currentColorChanged, this, [this](const QColor& colour) {
        if (suppress_) return;
        swatch_ = QBrush(colour);
        update();
        Q_EMIT ColorPicked(ToText(colour));
    });
    connect(this, &QPushButton::clicked, this, &ColorSwatchButton::OpenPicker);
}

void ColorSwatchButton::Show(std::optional<QBrush> brush) {
    swatch_ = brush ? *brush : QBrush(Qt::transparent);
    update();
    // A gradient or pattern has no single colour to hand over, so the picker keeps its previous
    // one.
    if (brush && brush->style() == Qt::SolidPattern) {
        suppress_ = true;
        picker_->setCurrentColor(brush->color());
        suppress_ = false;
    }
}

QString ColorSwatchButton::ToText(const QColor& colour) {
    // Red with alpha 128 gives "#80ff0000", opaque red "#ff0000".
    return colour.alpha() == 255 ? colour.name(QColor::HexRgb).toLower() : colour.name(QColor::HexArgb).toLower();
}

void ColorSwatchButton::OpenPicker() {
    OnScreen::ShowPopup(flyout_, mapToGlobal(QPoint(0, height())));
}

void ColorSwatchButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    QPainter painter(this);
    // Leaves a rim of 4 pixels, so the patch is 20 by 16 on the 28 by 24 button and the border
    // stays visible.
    painter.fillRect(rect().adjusted(4, 4, -4, -4), swatch_);
}

}  // namespace vc::app
