#pragma once
// The program's look: Qt's Fusion style on a dark palette, and the program's own styles of the
// standard controls.

#include <QPalette>
#include <QString>

class QApplication;

namespace vc::app::styles {

class Theme {
public:
    static constexpr int FontPixelSize = 13;

    // Style, palette, font and style sheet of the whole application; value controls take the
    // wheel only with the focus.
    static void Apply(QApplication& application);

    static QPalette DarkPalette();
    static QString StyleSheet();
};

}  // namespace vc::app::styles
