#pragma once
// "Propiedades del dibujo": colour, width, line style, text, text colour and alarm of one drawing.
// Every change is handed to the chart at once (live preview); closing without "Aceptar" hands back
// the drawing as it was. UI thread only.

#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "Core/Drawings/Drawing.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vc::app {
class ColorSwatchButton;
}

namespace vc::app::chart {

class DrawingStyleDialog final : public QDialog {
    Q_OBJECT
public:
    // Each preview, once more on "Aceptar", and the starting drawing itself when the dialog closes
    // without it.
    using ChangeCallback = std::function<void(core::drawings::DrawingRef)>;

    static constexpr const char* Palette[] = {"#f2cc60", "#1f6feb", "#3fb950", "#f85149", "#a371f7", "#ff7b72",
                                              "#79c0ff", "#ffa657", "#ffffff", "#8b949e", "#d29922", "#56d364"};

    DrawingStyleDialog(core::drawings::DrawingRef drawing, ChangeCallback onChange, QWidget* parent = nullptr);

    core::drawings::Drawing Result() const;
    core::drawings::DrawingStyle CurrentStyle() const;
    void ShowColor();
    void ShowTextColor();

    // The controls (for the window's own wiring and for tests); null where the kind has none.
    ColorSwatchButton* ColorButton() const noexcept { return colorButton_; }
    QLineEdit* ColorBox() const noexcept { return colorBox_; }
    const std::vector<QPushButton*>& ColorPalette() const noexcept { return colorPalette_; }
    QLineEdit* TextColorBox() const noexcept { return textColorBox_; }
    QDoubleSpinBox* WidthBox() const noexcept { return widthBox_; }
    QComboBox* LineStyleBox() const noexcept { return lineStyleBox_; }
    QLineEdit* TextBox() const noexcept { return textBox_; }
    QCheckBox* AlarmBox() const noexcept { return alarmBox_; }
    QPushButton* CancelButton() const noexcept { return cancel_; }
    QPushButton* AcceptButton() const noexcept { return accept_; }
    // Titles of the sections shown, in order.
    std::vector<QString> SectionTitles() const;

    void done(int result) override;

Q_SIGNALS:
    // "Aceptar" was pressed; the last change handed over is the accepted drawing.
    void Accepted();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct ColorField {
        QWidget* Widget = nullptr;
        ColorSwatchButton* Button = nullptr;
        QLineEdit* Box = nullptr;
        std::vector<QPushButton*> Swatches;
    };
    ColorField BuildColorField(std::string* colour, void (DrawingStyleDialog::*show)(), bool enabled);
    void Preview();

    const core::drawings::DrawingRef original_;
    const ChangeCallback onChange_;
    std::string color_;
    std::string textColor_;
    bool accepted_ = false;
    bool closed_ = false;

    ColorSwatchButton* colorButton_ = nullptr;
    QLineEdit* colorBox_ = nullptr;
    std::vector<QPushButton*> colorPalette_;
    ColorSwatchButton* textColorButton_ = nullptr;
    QLineEdit* textColorBox_ = nullptr;
    QDoubleSpinBox* widthBox_ = nullptr;
    QComboBox* lineStyleBox_ = nullptr;
    QLineEdit* textBox_ = nullptr;
    QCheckBox* alarmBox_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* accept_ = nullptr;
    std::vector<QString> sections_;
};

}  // namespace vc::app::chart
