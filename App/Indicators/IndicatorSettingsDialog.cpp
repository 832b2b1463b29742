/*
 * Builds a modal form from the field table of a settings record and turns the form back into a
 * record. The constructor has BuildRow make a widget for each field together with a Read and a
 * Write function, kept in editors_; Load then pushes a record into the widgets through Write, and
 * Build collects one through Read. An edit signal goes to Changed, which passes a freshly built
 * record to the callback unless loading_ says that Load is at work. The editors must exist before
 * the first Load, and result_ must be set before the dialog closes as accepted.
 */
#include "App/Indicators/IndicatorSettingsDialog.h"

#include <cmath>
#include <limits>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "App/Widgets/ColorSwatchButton.h"
#include "App/Dialogs/DialogKit.h"
#include "App/Indicators/SettingsSections.h"
#include "App/Replay/NumberField.h"
#include "App/Utf8.h"
#include "Core/Common/ColorText.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Indicators/Framework/SettingsReflection.h"

namespace vc::app::indicators {

namespace {

using core::common::FieldValue;
using core::common::JsonValueKind;

constexpr const char* SettingsIcon = "M2.5,5 H13.5 M2.5,11 H13.5 M10,3 V7 M6,9 V13";
constexpr const char* RestoreIcon = "M5,4 L2.5,6.5 L5,9 M2.5,6.5 H10 A3.5,3.5 0 0 1 10,13.5 H6";

// Widens the numeric alternative the variant holds to double, which represents int32 and float
// values exactly. A bool or a string gives 0.
double NumberOf(const FieldValue& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) return *i;
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* f = std::get_if<float>(&value)) return *f;
    return 0;
}

// An infinite or NaN limit counts as no limit and is replaced by the fallback; converting such a
// value to int for a spin box would be undefined.
double Bound(double value, double fallback) { return std::isfinite(value) ? value : fallback; }

// A decimal setting shown "0.###" with the program's decimal point, never the machine's locale
// (2, not "2.000", which reads as two thousand); typed with "," or "." as the decimal mark.
class DecimalSettingBox final : public QDoubleSpinBox {
public:
    // The box rounds its value to this many places, so 0.1234 is held as 0.123, in step with the
    // "0.###" format.
    DecimalSettingBox() { setDecimals(3); }

    QString textFromValue(double value) const override { return Q(core::common::FormatNumber(value, "0.###")); }
    // Text that is not a number yet, such as "-", keeps the current value instead of turning into
    // 0.
    double valueFromText(const QString& text) const override {
        return replay::NumberField::Parse(text).value_or(value());
    }
    // Invalid makes Qt refuse the keystroke, so text that can still grow into a number has to be
    // Intermediate.
    QValidator::State validate(QString& input, int&) const override {
        const QString text = input.trimmed();
        if (text.isEmpty() || text == QStringLiteral("-")) return QValidator::Intermediate;
        const std::optional<double> number = replay::NumberField::Parse(text);
        if (!number) {
            // A decimal mark just typed.
            const bool mark = text.endsWith(QLatin1Char(',')) || text.endsWith(QLatin1Char('.'));
            return mark && replay::NumberField::Parse(text.chopped(1)) ? QValidator::Intermediate : QValidator::Invalid;
        }
        // Out of range is only Intermediate: with a minimum of 10, "1" has to be accepted on the
        // way to "15".
        return *number >= minimum() && *number <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
    }
};

}  // namespace

IndicatorSettingsDialog::IndicatorSettingsDialog(const QString& title, core::indicators::IndicatorSettings opening,
                                                 core::indicators::IndicatorSettings defaults, ChangeCallback changed,
                                                 QWidget* parent)
    : QDialog(parent), opening_(std::move(opening)), defaults_(std::move(defaults)), changed_(std::move(changed)) {
    setWindowTitle(QStringLiteral("Ajustes · ") + title);
    setModal(true);
    resize(620, height());

    // The fields come from the type of opening_ and are later used to read defaults_ too, so both
    // records have to be of one type.
    const auto fields = core::indicators::SettingsReflection::FieldsOf(opening_.Type());
    std::vector<QWidget*> children;
    for (const SettingsSection& section : SettingsSections::Of(fields)) {
        std::vector<QWidget*> rows;
        for (const auto& field : section.Fields) {
            QWidget* row = BuildRow(field);
            if (!field.Info().Tooltip.empty()) row->setToolTip(Q(field.Info().Tooltip));
            rows.push_back(row);
        }
        QFrame* box = DialogKit::Section(QString::fromLatin1(SettingsIcon), Q(section.Title),
                                         DialogKit::ColorOf(SettingsSections::Accents[section.Accent]), rows);
        box->setProperty("sectionTitle", Q(section.Title));
        box->setProperty("sectionAccent", Q(SettingsSections::Accents[section.Accent]));
        sections_.push_back(box);
        children.push_back(box);
    }

    restore_ = DialogKit::Action(QStringLiteral("Restaurar valores"), QString::fromLatin1(RestoreIcon), false, 160);
    cancel_ = DialogKit::Action(QStringLiteral("Cancelar"), Q(DialogKit::CloseIcon), false, 112);
    accept_ = DialogKit::Action(QStringLiteral("Aceptar"), Q(DialogKit::CheckIcon), true, 112);
    connect(restore_, &QPushButton::clicked, this, [this] {
        // Load sends no edits, so the callback gets a single call with the whole restored record.
        // result_ stays empty, so cancelling afterwards still goes back to opening_.
        Load(defaults_);
        if (changed_) changed_(Build());
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (changed_) changed_(opening_);
        reject();
    });
    connect(accept_, &QPushButton::clicked, this, [this] {
        // Set before accept(), which ends in done(): an empty result_ there counts as a cancel and
        // would put opening_ back.
        result_ = Build();
        accept();
    });
    DialogKit::Frame(this, QString::fromLatin1(SettingsIcon), title, QStringLiteral("Los cambios se ven en vivo en el gráfico"),
                     DialogKit::Blue, DialogKit::Page(children), restore_, {cancel_, accept_});
    Load(opening_);
    DialogKit::FitHeight(this, true);
}

IndicatorSettingsDialog::~IndicatorSettingsDialog() = default;

// Chooses the widget by the kind of the field, with a line edit for whatever no other branch
// takes. Each edit signal is connected after the range or the items are set, so that this setup
// does not reach Changed. The Read and Write lambdas hold bare widget pointers and can be called
// only while the form's widgets live.
QWidget* IndicatorSettingsDialog::BuildRow(const core::indicators::SettingField& field) {
    const auto& info = field.Info();
    Editor editor{field, nullptr, {}, {}};
    QWidget* row = nullptr;
    if (field.Kind() == JsonValueKind::Boolean) {
        auto* box = new QCheckBox(Q(info.Label));
        editor.Read = [box] { return FieldValue(box->isChecked()); };
        editor.Write = [box](const FieldValue& v) {
            const bool* on = std::get_if<bool>(&v);
            box->setChecked(on && *on);
        };
        connect(box, &QCheckBox::toggled, this, [this] { Changed(); });
        editor.Widget = row = box;
    } else {
        QWidget* control = nullptr;
        if (field.Kind() == JsonValueKind::String && !info.Choices.empty()) {
            auto* combo = new QComboBox();
            combo->setMinimumWidth(200);
            // A choice without a label shows its raw value: with three choices and two labels, the
            // third does.
            for (std::size_t i = 0; i < info.Choices.size(); ++i)
                combo->addItem(Q(i < info.ChoiceLabels.size() ? info.ChoiceLabels[i] : info.Choices[i]));
            const auto choices = info.Choices;
            editor.Read = [combo, choices] {
                const int at = combo->currentIndex();
                // currentIndex() is -1 when nothing is selected; the first choice stands in, and
                // it exists because this branch requires a non-empty list.
                return FieldValue(std::string(choices[at >= 0 && at < static_cast<int>(choices.size()) ? at : 0]));
            };
            editor.Write = [combo, choices](const FieldValue& v) {
                const std::string* text = std::get_if<std::string>(&v);
                combo->setCurrentIndex(SettingsSections::ChoiceIndex(choices, text ? *text : std::string()));
            };
            connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { Changed(); });
            control = combo;
        } else if (field.Kind() == JsonValueKind::Integer) {
            auto* spin = new QSpinBox();
            spin->setMinimumWidth(140);
            // Needed before Load, as Qt's default range of 0 to 99 would clamp the loaded value.
            spin->setRange(static_cast<int>(Bound(info.Minimum, std::numeric_limits<int>::min())),
                           static_cast<int>(Bound(info.Maximum, std::numeric_limits<int>::max())));
            // The cast cuts fractions, so a step of 0.5 would become 0 and leave the arrows
            // without effect; it is raised to 1.
            spin->setSingleStep(std::max(1, static_cast<int>(info.Step)));
            editor.Read = [spin] { return FieldValue(static_cast<std::int32_t>(spin->value())); };
            editor.Write = [spin](const FieldValue& v) { spin->setValue(static_cast<int>(NumberOf(v))); };
            connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, [this] { Changed(); });
            control = spin;
        } else if (field.Kind() == JsonValueKind::Number || field.Kind() == JsonValueKind::Single) {
            auto* spin = new DecimalSettingBox();
            spin->setMinimumWidth(140);
            spin->setRange(Bound(info.Minimum, -1e12), Bound(info.Maximum, 1e12));
            spin->setSingleStep(info.Step);
            // Read has to return the alternative that fits the field: float for Single, double for
            // Number.
            const bool single = field.Kind() == JsonValueKind::Single;
            editor.Read = [spin, single] {
                return single ? FieldValue(static_cast<float>(spin->value())) : FieldValue(spin->value());
            };
            editor.Write = [spin](const FieldValue& v) { spin->setValue(NumberOf(v)); };
            connect(spin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this] { Changed(); });
            control = spin;
        } else {
            auto* text = new QLineEdit();
            text->setMinimumWidth(160);
            if (info.TextKind == "time") text->setPlaceholderText(QStringLiteral("HH:mm"));
            editor.Read = [text] { return FieldValue(text->text().toStdString()); };
            editor.Write = [text](const FieldValue& v) {
                const std::string* s = std::get_if<std::string>(&v);
                text->setText(s ? QString::fromStdString(*s) : QString());
            };
            connect(text, &QLineEdit::textChanged, this, [this] { Changed(); });
            control = text;
            if (info.TextKind == "color") {
                auto* swatch = new ColorSwatchButton(true);
                connect(swatch, &ColorSwatchButton::ColorPicked, text, [text](const QString& colour) { text->setText(colour); });
                // A picked colour is written into the text, so it takes the same path as typing:
                // this handler updates the swatch and Changed sends the preview. Text that does
                // not parse shows the swatch with no colour. It ignores loading_, so Load updates
                // the swatch as well.
                connect(text, &QLineEdit::textChanged, swatch, [swatch](const QString& t) {
                    const auto argb = core::common::ColorText::Parse(t.toStdString());
                    swatch->Show(argb ? std::optional<QBrush>(QColor::fromRgba(*argb)) : std::nullopt);
                });
                auto* pair = new QWidget();
                auto* layout = new QHBoxLayout(pair);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(8);
                layout->addWidget(swatch);
                layout->addWidget(text);
                control = pair;
            }
        }
        row = new QWidget();
        auto* grid = new QGridLayout(row);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(12);
        auto* label = new QLabel(Q(info.Label));
        label->setWordWrap(true);
        grid->addWidget(label, 0, 0, Qt::AlignVCenter);
        grid->addWidget(control, 0, 1);
        grid->setColumnStretch(0, 1);
        // This is what EditorOf returns; for a colour field it is the pair of swatch and line
        // edit.
        editor.Widget = control;
    }
    editors_.push_back(std::move(editor));
    return row;
}

void IndicatorSettingsDialog::Changed() {
    if (!loading_ && changed_) changed_(Build());
}

// Each Write that alters a widget makes it signal at once. Without loading_ the callback would get
// one record per altered field, mixing old and new values.
void IndicatorSettingsDialog::Load(const core::indicators::IndicatorSettings& settings) {
    loading_ = true;
    for (const Editor& e : editors_) e.Write(e.Field.Get(settings));
    loading_ = false;
}

core::indicators::IndicatorSettings IndicatorSettingsDialog::Build() const {
    // Fields without an editor keep their opening values.
    core::indicators::IndicatorSettings built = opening_;
    // With returns the record with one field replaced, and each round starts from the last result,
    // so the edits add up.
    for (const Editor& e : editors_) built = e.Field.With(built, e.Read());
    return built;
}

QWidget* IndicatorSettingsDialog::EditorOf(std::string_view name) const {
    for (const Editor& e : editors_)
        if (e.Field.Name() == name) return e.Widget;
    return nullptr;
}

QStringList IndicatorSettingsDialog::SectionTitles() const {
    QStringList titles;
    for (const QWidget* s : sections_) titles << s->property("sectionTitle").toString();
    return titles;
}

// accept(), reject(), Escape and the window's close button all end here. The callback runs before
// QDialog::done, so whoever listens to finished() finds the settings already put back.
void IndicatorSettingsDialog::done(int result) {
    // Closing without accepting puts the opening settings back.
    if (!result_ && changed_) changed_(opening_);
    QDialog::done(result);
}

}  // namespace vc::app::indicators
