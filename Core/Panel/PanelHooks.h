#pragma once
// The questions a trading panel asks the user, answered by its window. Each answer comes through
// the callback exactly once, on the UI thread.

#include <functional>
#include <string>

namespace vc::core::panel {

struct ConfirmRequest {
    std::string Title;
    std::string Text;
    std::string Action;
    bool Danger = false;
};

struct PanelHooks {
    using Answer = std::function<void(bool)>;

    // Whether the panel sits in a window that can ask.
    std::function<bool()> HasWindow;
    // A confirmation with an action button and "Cancelar".
    std::function<void(ConfirmRequest, Answer)> Confirm;
    // The order-risk notice for the account described (true at once when already accepted).
    std::function<void(std::string accountDescription, Answer)> EnsureOrderRisk;
    // Whether the order-risk notice has been accepted.
    std::function<bool()> OrderRiskAccepted;
};

}  // namespace vc::core::panel
