#pragma once
// The catalogue of automatic strategies: one card per kind with an "Añadir" button; the answer is
// the chosen kind's key. UI thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

class QPushButton;

namespace vc::app::autostrategies {

class StrategyCatalogDialog final : public QDialog {
public:
    static constexpr int Width = 680;

    explicit StrategyCatalogDialog(QWidget* owner);

    // Shows the catalogue modal over the owner and returns at once; `done` gets the chosen key, or
    // none when it was closed without a choice. The dialog deletes itself afterwards.
    static StrategyCatalogDialog* ShowAsync(QWidget* owner, std::function<void(std::optional<std::string>)> done);

    const std::optional<std::string>& Chosen() const noexcept { return chosen_; }
    // The cards' "Añadir" buttons, in catalogue order.
    const std::vector<QPushButton*>& AddButtons() const noexcept { return adds_; }
    QPushButton* CloseButton() const noexcept { return close_; }

private:
    std::optional<std::string> chosen_;
    std::vector<QPushButton*> adds_;
    QPushButton* close_ = nullptr;
};

}  // namespace vc::app::autostrategies
