#pragma once
// The modal yes/no question asked before risky actions.

#include <functional>

#include <QDialog>
#include <QString>

class QPushButton;

namespace vc::app {

class ConfirmDialog final : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(QWidget* parent, const QString& title, const QString& message, const QString& actionText,
                  bool danger);

    // Shows the dialog modal to the parent window and returns at once; `done` gets true when the
    // user pressed the action button, false for "Cancelar" or when the window was closed. The
    // dialog deletes itself afterwards.
    static ConfirmDialog* AskAsync(QWidget* parent, const QString& title, const QString& message,
                                   const QString& actionText, bool danger, std::function<void(bool)> done);

    QPushButton* ActionButton() const noexcept { return action_; }
    QPushButton* CancelButton() const noexcept { return cancel_; }

private:
    QPushButton* action_;
    QPushButton* cancel_;
};

}  // namespace vc::app
