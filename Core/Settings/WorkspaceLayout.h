#pragma once

#include <vector>

#include "Core/Common/FieldTable.h"
#include "Core/Settings/WindowLayout.h"

namespace vc::core::settings {

// The open chart windows, in window order.
struct WorkspaceLayout {
    std::vector<WindowLayout> Windows;

    static const WorkspaceLayout& Empty();

    // The windows to open at start-up: the saved ones, or the default window when there are none.
    std::vector<WindowLayout> WindowsToOpen() const;

    static const common::FieldTable<WorkspaceLayout>& Fields();
    bool operator==(const WorkspaceLayout&) const = default;
};

}  // namespace vc::core::settings
