#pragma once
// The main window's exit dialog: cancel, exit without saving, or save and exit. While recorded
// trades could not be written to the tick store, it says how many, as long as it is open.

#include <functional>

#include <QDialog>

#include "App/Trading/ExitChoice.h"

class QLabel;
class QPushButton;

namespace vc::app::trading {

class ExitDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* ExitIcon = "M6.5,2.5 H3 V13.5 H6.5 M7,8 H14 M11.5,5.5 L14,8 L11.5,10.5";
    static constexpr const char* SaveIcon = "M3,2.5 H11.5 L13.5,4.5 V13.5 H3 Z M5.5,2.5 V6 H10.5 V2.5 M5.5,13.5 V9.5 H10.5 V13.5";
    static constexpr int UnwrittenRefreshMs = 500;

    ExitDialog(QWidget* parent, const QString& message, bool danger);

    // Shows the dialog modal to the parent and returns at once; `done` gets the choice, Cancel
    // when the dialog is closed any other way. The dialog deletes itself afterwards.
    static ExitDialog* AskAsync(QWidget* parent, const QString& message, bool danger,
                                std::function<void(ExitChoice)> done);

    ExitChoice Choice() const noexcept { return choice_; }
    QPushButton* CancelButton() const noexcept { return cancel_; }
    QPushButton* ExitButton() const noexcept { return exit_; }
    QPushButton* SaveButton() const noexcept { return save_; }
    // What it says of the trades not written yet; empty when there are none.
    QString UnwrittenTicksText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Choose(ExitChoice choice);
    void ShowUnwrittenTicks(bool first = false);

    ExitChoice choice_ = ExitChoice::Cancel;
    QPushButton* cancel_;
    QPushButton* exit_;
    QPushButton* save_;
    QLabel* unwritten_;
    QWidget* unwrittenSection_;
};

}  // namespace vc::app::trading
