#pragma once
// The window that asks, on the first start and after every new version of the text, for the
// acceptance of the conditions of use and risk notice. Shown without an owner and not modal.
// UI thread.

#include <functional>
#include <string_view>

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vc::app::legal {

class TermsDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int Width = 760;
    static constexpr int Height = 720;
    static constexpr int TextHeight = 380;
    static constexpr std::string_view ShieldIcon = "M8,1.5 L13.5,3.5 V7.5 C13.5,10.8 11.2,13.2 8,14.5 "
                                                   "C4.8,13.2 2.5,10.8 2.5,7.5 V3.5 Z";

    // A note, when given, says above the acceptance why the terms are asked again.
    explicit TermsDialog(const QString& note = {});

    // Creates and shows the dialog; `done` gets the answer once, when the window has closed, however
    // it closed: true only after "Aceptar y continuar". The dialog deletes itself.
    static TermsDialog* ShowAsync(std::function<void(bool)> done, const QString& note = {});

    bool IsAccepted() const noexcept { return accepted_; }
    QCheckBox* AcceptBox() const noexcept { return acceptBox_; }
    QLabel* NoteLine() const noexcept { return noteLine_; }
    QPushButton* AcceptButton() const noexcept { return acceptButton_; }
    QPushButton* ExitButton() const noexcept { return exitButton_; }

private:
    QLabel* noteLine_;
    QCheckBox* acceptBox_;
    QPushButton* acceptButton_;
    QPushButton* exitButton_;
    bool accepted_ = false;
};

}  // namespace vc::app::legal
