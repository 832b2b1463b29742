#pragma once
// The editor of the chart actions' shortcuts: one row per action of the hotkey store (a box that
// records the pressed combination, and "Quitar"), the fixed keys, and a red status line with the
// store's message when it refuses. Every change is stored at once; there is no cancel. UI thread.

#include <map>
#include <string>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vc::core::settings {
class HotkeyStore;
}

namespace vc::app::settings {

class HotkeysDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr std::string_view KeyboardIcon = "M1.5,4.5 H14.5 V11.5 H1.5 Z M4,7 H4.5 M7,7 H7.5 M10,7 H10.5 M4.5,9.5 H11.5";

    HotkeysDialog(core::settings::HotkeyStore& store, QWidget* parent = nullptr);

    // Binds the text to the action through the store and shows its answer in the status line.
    void Assign(const std::string& actionId, const std::string& text);
    // Every box shows its action's current sequence.
    void Refresh();

    QLineEdit* ShortcutBox(const std::string& actionId) const;
    QPushButton* RemoveButton(const std::string& actionId) const;
    QLabel* Status() const noexcept { return status_; }
    QPushButton* ResetButton() const noexcept { return reset_; }
    QPushButton* CloseButton() const noexcept { return close_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* Row(const std::string& actionId, const QString& label);

    core::settings::HotkeyStore& store_;
    std::map<std::string, QLineEdit*> boxes_;
    std::map<std::string, QPushButton*> removes_;
    QLabel* status_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace vc::app::settings
