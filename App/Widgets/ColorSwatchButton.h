#pragma once
// A colour swatch that opens a colour picker below itself.

#include <optional>

#include <QBrush>
#include <QPushButton>

class QColorDialog;
class QFrame;

namespace vc::app {

class ColorSwatchButton final : public QPushButton {
    Q_OBJECT
public:
    explicit ColorSwatchButton(bool showAlpha, QWidget* parent = nullptr);

    // Shows the brush (transparent without one); a solid colour also goes into the picker,
    // without raising ColorPicked.
    void Show(std::optional<QBrush> brush);

    // "#rrggbb" (lower case) when opaque, else "#aarrggbb".
    static QString ToText(const QColor& colour);

    QColorDialog* Picker() const noexcept { return picker_; }
    const QBrush& Swatch() const noexcept { return swatch_; }

    // Opens the picker below the button, left edges aligned.
    void OpenPicker();

Q_SIGNALS:
    void ColorPicked(const QString& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBrush swatch_;
    QFrame* flyout_;
    QColorDialog* picker_;
    bool suppress_ = false;
};

}  // namespace vc::app
