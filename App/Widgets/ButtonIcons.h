#pragma once
// Buttons whose content is an outline icon beside a text. The icon of a button is remembered on
// the button itself, so that its text can change later without losing the icon, and the memory
// dies with the button.

#include <optional>

#include <QColor>
#include <QIcon>
#include <QString>

class QAbstractButton;
class QWidget;

namespace vc::app {

class ButtonIcons {
public:
    static constexpr int IconSize = 16;
    static constexpr double StrokeWidth = 1.6;
    static constexpr int Spacing = 8;

    // A centred row of the icon and the text, 8 apart. Without a colour the icon follows the
    // row's text colour, also when it changes later.
    static QWidget* Content(const QString& text, const QString& path, std::optional<QColor> colour = std::nullopt,
                            QWidget* parent = nullptr);

    // Remembers the icon for the button and shows it before the button's current text.
    static QAbstractButton* WithIcon(QAbstractButton* button, const QString& path);

    // With a path, remembers it first; then the text with the remembered icon, or the plain text
    // when the button never had one.
    static void SetText(QAbstractButton* button, const QString& text, std::optional<QString> path = std::nullopt);

    // The remembered icon path of a button; none when it has none.
    static std::optional<QString> IconOf(const QAbstractButton* button);

    // An icon drawn in the given colour, or, without one, in the text colour of `owner`'s palette
    // for the icon's mode (normal, active, disabled) at the time it is painted.
    static QIcon MakeIcon(const QString& path, std::optional<QColor> colour, const QWidget* owner);
};

}  // namespace vc::app
