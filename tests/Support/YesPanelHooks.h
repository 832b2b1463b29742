#pragma once
// A trading panel's questions answered yes at once, the order-risk notice taken as accepted: for
// window tests whose panels must arm without a dialog.

#include <functional>
#include <string>

#include "Core/Panel/PanelHooks.h"

namespace vc::test {

inline core::panel::PanelHooks YesPanelHooks() {
    core::panel::PanelHooks hooks;
    hooks.HasWindow = [] { return true; };
    hooks.Confirm = [](core::panel::ConfirmRequest, std::function<void(bool)> done) { done(true); };
    hooks.EnsureOrderRisk = [](std::string, std::function<void(bool)> done) { done(true); };
    hooks.OrderRiskAccepted = [] { return true; };
    return hooks;
}

}  // namespace vc::test
