/*
 * Lets the user restyle one drawing while the chart follows along. The constructor builds the
 * sections that the drawing's kind supports and fills them from it. From then on an edit runs
 * Preview, which derives a new drawing from the untouched original plus the present state of the
 * controls and passes it to the callback. The two colours live in strings: buttons, boxes and
 * swatches write them, the Show methods display them. Accepting and rejecting both end in done,
 * which restores the original unless accepted_ was set first.
 */
#include "App/Chart/DrawingStyleDialog.h"

#include <algorithm>
#include <iterator>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "App/Widgets/ColorSwatchButton.h"
#include "App/Dialogs/DialogKit.h"
#include "App/Widgets/FlowLayout.h"
#include "Core/Drawings/DrawingEdits.h"

namespace vc::app::chart {

using core::drawings::Drawing;
using core::drawings::DrawingEdits;
using core::drawings::DrawingKind;
using core::drawings::DrawingLineStyle;
using core::drawings::DrawingStyle;

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Outlines in SVG path syntax. AspectIcon is also passed to the frame around the whole dialog.
constexpr const char* AspectIcon = "M2,13.5 H14 M3,10.5 L6.5,6.5 L9,9 L13,3.5";
constexpr const char* TextIcon = "M8,2 A6,6 0 1 0 8,14 A6,6 0 1 0 8,2 Z M8,7.2 V11 M8,4.8 V4.9";
constexpr const char* AlarmIcon = "M8,2 A6,6 0 1 0 8,14 A6,6 0 1 0 8,2 Z M8,5 V8.5 L10.5,10";

}  // namespace

// The colours are read through original_ because the parameter has already been moved from; this
// relies on original_ being declared before color_ and textColor_. The drawing must not be null,
// as it is dereferenced straight away.
DrawingStyleDialog::DrawingStyleDialog(core::drawings::DrawingRef drawing, ChangeCallback onChange, QWidget* parent)
    : QDialog(parent),
      original_(std::move(drawing)),
      onChange_(std::move(onChange)),
      color_(original_->Style.Color),
      textColor_(original_->Style.TextColor) {
    setWindowTitle(QStringLiteral("Propiedades del dibujo"));
    setFixedWidth(600);
    const DrawingKind kind = original_->Kind;
    // For these kinds the colour controls are built but disabled, so color_ keeps the drawing's
    // own value and still goes into each result.
    const bool fibonacci = kind == DrawingKind::FibRetracement || kind == DrawingKind::FibExtension;

    // Aspecto.
    ColorField color = BuildColorField(&color_, &DrawingStyleDialog::ShowColor, !fibonacci);
    colorButton_ = color.Button;
    colorBox_ = color.Box;
    colorPalette_ = color.Swatches;
    std::vector<QWidget*> aspect{DialogKit::Field(QStringLiteral("Color"), color.Widget)};
    if (fibonacci) {
        auto* note = new QLabel(QStringLiteral("Los niveles de Fibonacci usan sus propios colores."));
        QPalette palette = note->palette();
        palette.setBrush(QPalette::WindowText, DialogKit::Brush("#93a0b1"));
        note->setPalette(palette);
        aspect.push_back(note);
    }
    widthBox_ = new QDoubleSpinBox();
    widthBox_->setFixedWidth(120);
    widthBox_->setRange(DrawingStyle::MinWidth, DrawingStyle::MaxWidth);
    widthBox_->setSingleStep(0.5);
    widthBox_->setDecimals(1);
    // Set after the range and the decimals because setValue clamps and rounds to them: 1.26, if
    // within the range, becomes 1.3. The box is connected further down, so this does not trigger a
    // preview.
    widthBox_->setValue(original_->Style.Width);
    lineStyleBox_ = new QComboBox();
    lineStyleBox_->setFixedWidth(140);
    lineStyleBox_->addItem(QStringLiteral("Sólida"), static_cast<int>(DrawingLineStyle::Solid));
    lineStyleBox_->addItem(QStringLiteral("Discontinua"), static_cast<int>(DrawingLineStyle::Dashed));
    lineStyleBox_->addItem(QStringLiteral("Punteada"), static_cast<int>(DrawingLineStyle::Dotted));
    // findData returns -1 for a style missing from the list; the box then has no selection and
    // CurrentStyle falls back to Solid.
    lineStyleBox_->setCurrentIndex(lineStyleBox_->findData(static_cast<int>(original_->Style.LineStyle)));
    aspect.push_back(DialogKit::Columns({DialogKit::Field(QStringLiteral("Grosor"), widthBox_),
                                         DialogKit::Field(QStringLiteral("Tipo de línea"), lineStyleBox_)}));
    std::vector<QWidget*> sections{DialogKit::Section(AspectIcon, QStringLiteral("Aspecto"), DialogKit::Blue, aspect)};
    sections_.push_back(QStringLiteral("Aspecto"));

    // Texto.
    if (original_->SupportsText()) {
        // The text controls stay null for kinds without text, and Result, ShowTextColor and
        // showEvent test for that.
        textBox_ = new QLineEdit(FromUtf8(original_->Text));
        textBox_->setFixedWidth(420);
        textBox_->setMaxLength(static_cast<int>(DrawingEdits::MaxTextLength));
        textBox_->setPlaceholderText(kind == DrawingKind::Rectangle
                                         ? QStringLiteral("Se escribe dentro del rectángulo, arriba a la izquierda")
                                         : QStringLiteral("Se escribe sobre el extremo derecho de la línea"));
        ColorField textColor = BuildColorField(&textColor_, &DrawingStyleDialog::ShowTextColor, true);
        textColorButton_ = textColor.Button;
        textColorBox_ = textColor.Box;
        sections.push_back(DialogKit::Section(TextIcon, QStringLiteral("Texto"), DialogKit::Violet,
                                              {DialogKit::Field(QStringLiteral("Texto"), textBox_),
                                               DialogKit::Field(QStringLiteral("Color del texto"), textColor.Widget)}));
        sections_.push_back(QStringLiteral("Texto"));
        connect(textBox_, &QLineEdit::textChanged, this, [this] { Preview(); });
    }

    // Alarma.
    if (original_->SupportsAlarm()) {
        alarmBox_ = new QCheckBox(QStringLiteral("Sonar una vez cuando el precio se acerque"));
        alarmBox_->setChecked(original_->Alarm);
        sections.push_back(DialogKit::Section(AlarmIcon, QStringLiteral("Alarma"), DialogKit::Amber, {alarmBox_}));
        sections_.push_back(QStringLiteral("Alarma"));
        connect(alarmBox_, &QCheckBox::toggled, this, [this] { Preview(); });
    }

    cancel_ = DialogKit::Action(QStringLiteral("Cancelar"), DialogKit::CloseIcon.data(), false, 112);
    // Push buttons in a dialog are auto-default and would take over Enter when focused; switching
    // that off leaves Enter to "Aceptar".
    cancel_->setAutoDefault(false);
    accept_ = DialogKit::Action(QStringLiteral("Aceptar"), DialogKit::CheckIcon.data(), true, 112);
    DialogKit::Frame(this, AspectIcon, QStringLiteral("Propiedades del dibujo"),
                     QStringLiteral("Los cambios se ven en vivo en el gráfico"), DialogKit::Blue,
                     DialogKit::Page(sections), nullptr, {cancel_, accept_});
    accept_->setDefault(true);
    connect(accept_, &QPushButton::clicked, this, [this] {
        // Must be set before accept(), which runs done; otherwise done would hand the original
        // back over the accepted drawing.
        accepted_ = true;
        onChange_(core::drawings::MakeDrawing(Result()));
        Q_EMIT Accepted();
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(widthBox_, &QDoubleSpinBox::valueChanged, this, [this] { Preview(); });
    connect(lineStyleBox_, &QComboBox::currentIndexChanged, this, [this] { Preview(); });

    ShowColor();
    ShowTextColor();
    // The height that shows every section without scrolling (within the kit's maximum).
    int fitted = 0;
    for (int i = 0; i < layout()->count(); ++i) {
        // A scroll area limits its own size hint, so the hint of the widget inside it is counted
        // instead.
        const QLayoutItem* item = layout()->itemAt(i);
        const auto* scroll = qobject_cast<const QScrollArea*>(item->widget());
        fitted += scroll && scroll->widget() ? scroll->widget()->sizeHint().height() : item->sizeHint().height();
    }
    setFixedHeight(std::min(fitted, maximumHeight()));
    // Comes last because rect() must already have the final size. For a 600 × 480 dialog its
    // centre is (299, 239), so a parent centred on (800, 500) puts the corner at (501, 261).
    if (parent) move(parent->window()->geometry().center() - rect().center());
}

// Builds one colour editor for the string behind colour. A swatch, the picker button and the typed
// box all take the same path: write the string, call show to bring button and box into line, then
// Preview. The lambdas keep the pointer, so it must point to something that lives as long as the
// dialog, as the two member strings do. The caller has to place the returned Widget, which has no
// parent yet.
DrawingStyleDialog::ColorField DrawingStyleDialog::BuildColorField(std::string* colour, void (DrawingStyleDialog::*show)(),
                                                                   bool enabled) {
    ColorField field;
    field.Widget = new QWidget();
    auto* column = new QVBoxLayout(field.Widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    field.Button = new ColorSwatchButton(false);
    field.Box = new QLineEdit();
    field.Box->setFixedWidth(100);
    row->addWidget(field.Button);
    row->addWidget(field.Box);
    row->addStretch(1);
    column->addLayout(row);
    // Ten swatches of 24 × 22 and their 4 px margins to a line, within 300 px.
    constexpr int PerLine = 10;
    // Division rounded up: 12 colours give (12 + 9) / 10 = 2 lines, hence a fixed area of 280 ×
    // 52.
    constexpr int Lines = (std::size(Palette) + PerLine - 1) / PerLine;
    auto* swatches = new QWidget();
    swatches->setFixedSize(PerLine * 28, Lines * 26);
    auto* flow = new FlowLayout(swatches, 0, 0);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const char* value : Palette) {
        auto* swatch = new QPushButton();
        swatch->setFixedSize(28, 26);  // 24 × 22 and the right and bottom margins of 4
        swatch->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; padding: 0; margin: 0 4px 4px 0; }")
                                  .arg(QLatin1String(value)));
        swatch->setToolTip(QLatin1String(value));
        swatch->setAutoDefault(false);
        swatch->setEnabled(enabled);
        flow->addWidget(swatch);
        field.Swatches.push_back(swatch);
        // value points to a string literal of the palette, so capturing the bare pointer outlives
        // the loop.
        connect(swatch, &QPushButton::clicked, this, [this, colour, show, value] {
            *colour = value;
            (this->*show)();
            Preview();
        });
    }
    column->addWidget(swatches);
    field.Button->setEnabled(enabled);
    field.Box->setEnabled(enabled);
    connect(field.Button, &ColorSwatchButton::ColorPicked, this, [this, colour, show](const QString& picked) {
        if (const auto normal = DrawingEdits::NormalizeColor(picked.toStdString())) *colour = *normal;
        (this->*show)();
        Preview();
    });
    // editingFinished comes on Enter or loss of focus, not per key, so a half-typed colour is
    // never parsed. Text that NormalizeColor rejects leaves the string alone, and show then
    // overwrites it with the last good colour.
    connect(field.Box, &QLineEdit::editingFinished, this, [this, colour, show, box = field.Box] {
        if (const auto normal = DrawingEdits::NormalizeColor(box->text().toStdString())) *colour = *normal;
        (this->*show)();
        Preview();
    });
    return field;
}

// Takes the colours from the strings rather than the boxes, so text still being typed there does
// not count.
DrawingStyle DrawingStyleDialog::CurrentStyle() const {
    DrawingStyle style;
    style.Color = color_;
    style.Width = widthBox_->value();
    const int selected = lineStyleBox_->currentIndex();
    style.LineStyle = selected < 0 ? DrawingLineStyle::Solid
                                   : static_cast<DrawingLineStyle>(lineStyleBox_->itemData(selected).toInt());
    style.TextColor = textColor_;
    return style;
}

// Starts from original_ each time, not from the last preview, so edits never pile up. Without a
// text box the text passed is empty, and without an alarm box the alarm is false.
Drawing DrawingStyleDialog::Result() const {
    return DrawingEdits::Apply(*original_, CurrentStyle(), textBox_ ? textBox_->text().toStdString() : std::string(),
                               alarmBox_ && alarmBox_->isChecked());
}

// setText does not emit editingFinished, so refreshing the box cannot loop back into Preview.
void DrawingStyleDialog::ShowColor() {
    colorButton_->Show(QBrush(DialogKit::ColorOf(color_)));
    colorBox_->setText(FromUtf8(color_));
}

void DrawingStyleDialog::ShowTextColor() {
    if (!textColorBox_) return;
    textColorButton_->Show(QBrush(DialogKit::ColorOf(textColor_)));
    textColorBox_->setText(FromUtf8(textColor_));
}

// Once closed_ is set, late signals are dropped. A colour box can emit editingFinished when it
// loses focus as the dialog hides, which would otherwise replace the restored original.
void DrawingStyleDialog::Preview() {
    if (!closed_) onChange_(core::drawings::MakeDrawing(Result()));
}

std::vector<QString> DrawingStyleDialog::SectionTitles() const { return sections_; }

// The focus is set from the event loop, after the show has been handled. With the text box as
// context, the call is dropped if the box is destroyed first. end(false) puts the cursor behind
// the text without selecting it.
void DrawingStyleDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (textBox_)
        QTimer::singleShot(0, textBox_, [box = textBox_] {
            box->setFocus(Qt::OtherFocusReason);
            box->end(false);
        });
}

// Reached through accept() and through reject(), which Escape and the window's close button also
// use. closed_ is set before the callback and never reset, so the original is handed back at most
// once and a dialog object serves a single showing.
void DrawingStyleDialog::done(int result) {
    if (!closed_) {
        closed_ = true;
        if (!accepted_) onChange_(original_);
    }
    QDialog::done(result);
}

}  // namespace vc::app::chart
