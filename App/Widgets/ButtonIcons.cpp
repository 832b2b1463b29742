/*
 * Paints outline icons at paint time and keeps a button's icon path in a dynamic property on that
 * button. WithIcon and SetText store the path, then ShowContent reads it back through IconOf and
 * has MakeIcon build a fresh icon. The engine inside that icon looks up its colour at each paint.
 * Content remembers nothing: its row holds an IconLabel that paints itself.
 */
#include "App/Widgets/ButtonIcons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVariant>

#include "App/Widgets/OutlineIcon.h"

namespace vc::app {

namespace {

// WithIcon and SetText write the property under this name and IconOf reads it, so they must share
// it.
constexpr const char* IconProperty = "vcIconPath";

// Paints the outline at paint time, so that the colour follows the owner's palette.
class OutlineIconEngine final : public QIconEngine {
public:
    // The cast only serves the QPointer member; the engine reads the owner's type and palette and
    // changes nothing.
    OutlineIconEngine(QString path, std::optional<QColor> colour, const QWidget* owner)
        : path_(std::move(path)), colour_(colour), owner_(const_cast<QWidget*>(owner)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The stroke scales with the width so that the outline keeps its proportions: a rect 32
        // wide gets 1.6 * 32 / 16 = 3.2.
        OutlineIcon::Paint(*painter, QRectF(rect), path_, ColourFor(mode),
                           ButtonIcons::StrokeWidth * rect.width() / ButtonIcons::IconSize);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new QPixmap has undefined content, so it is cleared before the outline goes on top.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new OutlineIconEngine(path_, colour_, owner_.data()); }

private:
    QColor ColourFor(QIcon::Mode mode) const {
        if (colour_) return *colour_;
        // Copies of a QIcon can outlive the widget; the QPointer is null then, and this fixed grey
        // stands in for the palette.
        if (!owner_) return QColor(0xc9, 0xd1, 0xd9);
        // Qt gives QPalette::Normal and QPalette::Active the same value, so only Disabled picks
        // another group; a selected icon counts as Normal.
        const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled
                                           : mode == QIcon::Active ? QPalette::Active
                                                                   : QPalette::Normal;
        const bool isButton = qobject_cast<const QAbstractButton*>(owner_.data()) != nullptr;
        return owner_->palette().color(group, isButton ? QPalette::ButtonText : QPalette::WindowText);
    }

    QString path_;
    std::optional<QColor> colour_;
    QPointer<QWidget> owner_;
};

// The label's icon follows the label's text colour.
class IconLabel final : public QLabel {
public:
    IconLabel(QString path, std::optional<QColor> colour, QWidget* parent)
        : QLabel(parent), path_(std::move(path)), colour_(colour) {
        setFixedSize(ButtonIcons::IconSize, ButtonIcons::IconSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A given colour also wins when the label is disabled; only the palette colour changes
        // with the enabled state.
        const QColor stroke = colour_ ? *colour_ : palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled,
                                                                   QPalette::WindowText);
        OutlineIcon::Paint(painter, QRectF(rect()), path_, stroke, ButtonIcons::StrokeWidth);
    }

private:
    QString path_;
    std::optional<QColor> colour_;
};

void ShowContent(QAbstractButton* button, const QString& text) {
    // The path comes from the property, not from an argument, so callers must set the property
    // before they call this.
    const auto path = ButtonIcons::IconOf(button);
    button->setText(text);
    if (path) {
        button->setIcon(ButtonIcons::MakeIcon(*path, std::nullopt, button));
        button->setIconSize(QSize(ButtonIcons::IconSize, ButtonIcons::IconSize));
    } else {
        button->setIcon(QIcon());
    }
}

}  // namespace

QWidget* ButtonIcons::Content(const QString& text, const QString& path, std::optional<QColor> colour,
                              QWidget* parent) {
    // The row owns both labels through their parent; without a parent the caller owns the row.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Spacing);
    layout->addStretch(1);
    layout->addWidget(new IconLabel(path, colour, row), 0, Qt::AlignVCenter);
    auto* label = new QLabel(text, row);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

QAbstractButton* ButtonIcons::WithIcon(QAbstractButton* button, const QString& path) {
    button->setProperty(IconProperty, path);
    ShowContent(button, button->text());
    return button;
}

void ButtonIcons::SetText(QAbstractButton* button, const QString& text, std::optional<QString> path) {
    // An empty string is stored like any other path; only nullopt keeps the icon remembered
    // before.
    if (path) button->setProperty(IconProperty, *path);
    ShowContent(button, text);
}

std::optional<QString> ButtonIcons::IconOf(const QAbstractButton* button) {
    const QVariant v = button->property(IconProperty);
    // A property that was never set reads as an invalid QVariant, which tells "no icon" from an
    // empty path.
    if (!v.isValid()) return std::nullopt;
    return v.toString();
}

QIcon ButtonIcons::MakeIcon(const QString& path, std::optional<QColor> colour, const QWidget* owner) {
    // The QIcon takes ownership of the engine.
    return QIcon(new OutlineIconEngine(path, colour, owner));
}

}  // namespace vc::app
