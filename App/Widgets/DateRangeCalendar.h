#pragma once
// Picks a range of days inside the span that has data: five preset ranges at the left, two month
// views side by side (one click for the first day, one for the last) and a one-line summary.
// The embedding window sets MinDate and MaxDate (and, when not every day between them has data,
// DaysWithData), then calls BuildPresets and Render, and reads From and To when the user confirms.
// Days without data are struck through and cannot be clicked. UI thread.

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QGridLayout;

namespace vc::app {

class DateRangeCalendar final : public QWidget {
    Q_OBJECT
public:
    using Day = std::chrono::sys_days;

    struct Preset {
        std::string Label;
        Day First;
        Day Last;
        bool operator==(const Preset&) const = default;
    };

    // Today is the local date unless given.
    explicit DateRangeCalendar(std::optional<Day> today = std::nullopt, QWidget* parent = nullptr);

    Day MinDate;
    Day MaxDate;
    // The days of [MinDate, MaxDate] that have data; none: all of them.
    std::optional<std::set<Day>> DaysWithData;
    std::optional<Day> From;
    std::optional<Day> To;
    std::function<void()> Changed;

    // The range from two days in any order, each moved into [MinDate, MaxDate]; the month before
    // the last day's month shows at the left (never before MinDate's month); Changed follows.
    void SetRange(Day a, Day b);
    // A click on a day: the first makes a pending start, the second completes the range.
    void Pick(Day day);
    void BuildPresets();
    void Render();

    // The five presets for the span, in order, before they are moved into it.
    static std::vector<Preset> Presets(Day minDate, Day maxDate);
    // "lun 03 mar 2025": weekday, day of month, month, year.
    static std::string Describe(Day day);
    std::string SummaryText() const;

    bool HasData(Day day) const;
    std::optional<Day> PendingStart() const noexcept { return pending_; }
    // The first day of the month shown at the left.
    Day DisplayedMonth() const noexcept { return displayed_; }

    // The day's button, null when the day is not shown.
    QPushButton* DayButton(Day day) const;
    QPushButton* PreviousButton() const noexcept { return previous_; }
    QPushButton* NextButton() const noexcept { return next_; }
    std::vector<QPushButton*> PresetButtons() const;
    QLabel* Summary() const noexcept { return summary_; }

private:
    QWidget* MonthView(Day month, bool left);

    std::optional<Day> pending_;
    Day displayed_;
    QVBoxLayout* presets_ = nullptr;
    QGridLayout* months_ = nullptr;
    QWidget* leftMonth_ = nullptr;
    QWidget* rightMonth_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
    QLabel* summary_ = nullptr;
};

}  // namespace vc::app
