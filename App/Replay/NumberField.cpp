/*
 * Keeps the last good number beside the editable text and reconciles the two when editing
 * finishes: Commit parses the text and passes it to SetValue, which clamps, stores and reformats
 * it. Value reads the text as it stands, so it follows typing before Commit has run.
 */
#include "App/Replay/NumberField.h"

#include <algorithm>
#include <cmath>

#include "Core/Common/NumberFormat.h"
#include "Core/Common/NumberParse.h"

namespace vc::app::replay {

NumberField::NumberField(std::string pattern, double minimum, double maximum, double increment, double value,
                         QWidget* parent)
    : QLineEdit(parent), pattern_(std::move(pattern)), minimum_(minimum), maximum_(maximum), increment_(increment) {
    setFixedWidth(110);
    setMinimumHeight(30);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetValue(value);
    connect(this, &QLineEdit::editingFinished, this, &NumberField::Commit);
}

std::optional<double> NumberField::Parse(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const auto value = core::common::NumberParse::Float(t.toStdString());
    // NaN would come through the clamping unchanged, so non-finite numbers are refused here.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<double> NumberField::Value() const {
    if (text().trimmed().isEmpty()) return std::nullopt;
    const auto parsed = Parse(text());
    return parsed ? std::clamp(*parsed, minimum_, maximum_) : value_;
}

void NumberField::SetValue(std::optional<double> value) {
    if (value) value = std::clamp(*value, minimum_, maximum_);
    value_ = value;
    setText(value ? QString::fromStdString(core::common::FormatNumber(*value, pattern_)) : QString());
}

void NumberField::Commit() {
    if (text().trimmed().isEmpty()) {
        SetValue(std::nullopt);
        return;
    }
    const auto parsed = Parse(text());
    // SetValue also rewrites the text, which is how unreadable input is replaced; if no number was
    // stored, the box becomes empty.
    SetValue(parsed ? parsed : value_);
}

}  // namespace vc::app::replay
