#pragma once
// The modal choice of the Interactive Brokers account to operate on, when the gateway's login
// manages several accounts and none valid was saved. UI thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

class QPushButton;

namespace vc::app::connections {

class AccountChoiceDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr std::string_view PersonIcon =
        "M8,2.5 A2.75,2.75 0 1 0 8,8 A2.75,2.75 0 1 0 8,2.5 Z M2.5,13.5 A5.5,4.5 0 0 1 13.5,13.5";
    // Appended to the name of the account the gateway operates on now.
    static constexpr std::string_view CurrentMark = "  (la primera del Gateway)";

    AccountChoiceDialog(QWidget* parent, const std::vector<std::string>& accounts, const std::string& current);

    // Shows the dialog modal to the parent and returns at once; `done` gets the chosen account, or
    // none when the user declined or closed the window. The dialog deletes itself afterwards.
    static AccountChoiceDialog* AskAsync(QWidget* parent, const std::vector<std::string>& accounts,
                                         const std::string& current,
                                         std::function<void(std::optional<std::string>)> done);

    const std::optional<std::string>& Result() const noexcept { return result_; }
    // One button per account, in the order of the list.
    const std::vector<QPushButton*>& AccountButtons() const noexcept { return buttons_; }
    QPushButton* NotNowButton() const noexcept { return notNow_; }

private:
    std::optional<std::string> result_;
    std::vector<QPushButton*> buttons_;
    QPushButton* notNow_ = nullptr;
};

}  // namespace vc::app::connections
