#pragma once
// Asks for the number of days of candle history a chart loads, 1 to 3650. UI thread.

#include <functional>
#include <optional>

#include <QDialog>

class QPushButton;
class QSpinBox;

namespace vc::app {

class HistoryDaysDialog final : public QDialog {
    Q_OBJECT
public:
    HistoryDaysDialog(QWidget* parent, int currentDays);

    // Shows the dialog modal to the parent and returns at once; `done` gets the chosen days, or
    // none when the user cancelled or closed the window. The dialog deletes itself afterwards.
    static HistoryDaysDialog* AskAsync(QWidget* parent, int currentDays, std::function<void(std::optional<int>)> done);

    // What "Cargar" yields for the box's value (none: the box is empty): the starting days when
    // empty, else the value without its fraction within 1 … 3650.
    static int DaysFrom(std::optional<double> boxValue, int startingDays);

    const std::optional<int>& Result() const noexcept { return result_; }
    QSpinBox* Box() const noexcept { return box_; }
    QPushButton* LoadButton() const noexcept { return load_; }
    QPushButton* CancelButton() const noexcept { return cancel_; }

private:
    int startingDays_;
    std::optional<int> result_;
    QSpinBox* box_ = nullptr;
    QPushButton* load_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace vc::app
