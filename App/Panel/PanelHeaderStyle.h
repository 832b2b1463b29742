#pragma once
// The header look shared by the left panel's lists and the quotes tab: a filled bar with a line
// under it, bold white titles, the wrapping strip of tab headers and the line under that strip.

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace vc::app::panel {

class PanelBox;

class PanelHeaderStyle {
public:
    static QColor Fill() { return QColor(0x30, 0x36, 0x3d); }  // "#30363d"
    static QColor Line() { return QColor(0x48, 0x4f, 0x58); }  // "#484f58"

    // The content on the fill with a 1-pixel line under it.
    static PanelBox* Bar(QWidget* content);
    // Weight 700, white, margin 6 left, 4 top, 6 right, 4 bottom.
    static QLabel* Title(const QString& text, Qt::Alignment horizontal);
    // A filled strip whose items wrap onto further lines (the tab headers).
    static QWidget* TabStrip();
    // The content with a 1-pixel line above it.
    static PanelBox* BelowTabStrip(QWidget* content);
};

}  // namespace vc::app::panel
