#pragma once
// A box for one decimal number without spin buttons: shown with its pattern, kept within its
// limits when edited, and allowed to be empty (the reader then uses its own default). Typed text
// that is not a number is put back to the last value when the box is left. UI thread.

#include <optional>
#include <string>

#include <QLineEdit>

namespace vc::app::replay {

class NumberField final : public QLineEdit {
public:
    NumberField(std::string pattern, double minimum, double maximum, double increment, double value,
                QWidget* parent = nullptr);

    // The number in the box within the limits (the last good one while the text is not a number);
    // none while the box is empty.
    std::optional<double> Value() const;
    void SetValue(std::optional<double> value);

    double Minimum() const noexcept { return minimum_; }
    double Maximum() const noexcept { return maximum_; }
    double Increment() const noexcept { return increment_; }

    // The text read as a number ("," or "." as the decimal mark); none when it is not one.
    static std::optional<double> Parse(const QString& text);

private:
    void Commit();

    std::string pattern_;
    double minimum_, maximum_, increment_;
    std::optional<double> value_;
};

}  // namespace vc::app::replay
