#pragma once
// The outline icon of a chart-window menu entry, chosen from its text. UI thread.

#include <optional>
#include <string_view>

#include <QIcon>
#include <QString>

namespace vc::app {

class MenuIcons {
public:
    // The path of the first key of the table found in the label (check marks removed, trimmed);
    // none when no key is.
    static std::optional<std::string_view> PathFor(const QString& label);
    // That path stroked in "#c9d1d9", 1.4 wide; a null icon when there is none.
    static QIcon For(const QString& label);
};

}  // namespace vc::app
