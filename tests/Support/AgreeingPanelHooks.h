#pragma once
// The hooks of a trading panel whose every question is answered yes: it has a window, every
// confirmation is given and the order-risk notice is accepted.

#include <functional>
#include <string>

#include "Core/Panel/PanelHooks.h"

namespace vc::test {

inline core::panel::PanelHooks AgreeingPanelHooks() {
    core::panel::PanelHooks hooks;
    hooks.HasWindow = [] { return true; };
    hooks.Confirm = [](core::panel::ConfirmRequest, std::function<void(bool)> done) { done(true); };
    hooks.EnsureOrderRisk = [](std::string, std::function<void(bool)> done) { done(true); };
    hooks.OrderRiskAccepted = [] { return true; };
    return hooks;
}

}  // namespace vc::test
