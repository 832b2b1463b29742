#pragma once
// The main window's exit dialog: cancel, exit without saving, or save and exit.

#include <functional>

#include <QDialog>

#include "App/Trading/ExitChoice.h"

class QPushButton;

namespace vc::app::trading {

class ExitDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* ExitIcon = "M6.5,2.5 H3 V13.5 H6.5 M7,8 H14 M11.5,5.5 L14,8 L11.5,10.5";
    static constexpr const char* SaveIcon = "M3,2.5 H11.5 L13.5,4.5 V13.5 H3 Z M5.5,2.5 V6 H10.5 V2.5 M5.5,13.5 V9.5 H10.5 V13.5";

    ExitDialog(QWidget* parent, const QString& message, bool danger);

    // Shows the dialog modal to the parent and returns at once; `done` gets the choice, Cancel
    // when the dialog is closed any other way. The dialog deletes itself afterwards.
    static ExitDialog* AskAsync(QWidget* parent, const QString& message, bool danger,
                                std::function<void(ExitChoice)> done);

    ExitChoice Choice() const noexcept { return choice_; }
    QPushButton* CancelButton() const noexcept { return cancel_; }
    QPushButton* ExitButton() const noexcept { return exit_; }
    QPushButton* SaveButton() const noexcept { return save_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Choose(ExitChoice choice);

    ExitChoice choice_ = ExitChoice::Cancel;
    QPushButton* cancel_;
    QPushButton* exit_;
    QPushButton* save_;
};

}  // namespace vc::app::trading
