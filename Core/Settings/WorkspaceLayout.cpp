/*
 * Supplies the shared empty workspace, the windows to open at start-up and the field table that
 * ties Windows to its "windows" JSON member.
 */
#include "Core/Settings/WorkspaceLayout.h"

#include "Core/Common/JsonSerializer.h"

namespace vc::core::settings {

using common::AbsentKeys;
using common::FieldTable;

const WorkspaceLayout& WorkspaceLayout::Empty() {
    static const WorkspaceLayout empty;
    return empty;
}

std::vector<WindowLayout> WorkspaceLayout::WindowsToOpen() const {
    // The default window goes into the result alone; Windows stays empty.
    if (Windows.empty()) return {WindowLayout::DefaultWindow()};
    return Windows;
}

const FieldTable<WorkspaceLayout>& WorkspaceLayout::Fields() {
    using T = FieldTable<WorkspaceLayout>;
    static const T table(AbsentKeys::Default, {T::Member<&WorkspaceLayout::Windows>("windows")});
    return table;
}

}  // namespace vc::core::settings
