/*
 * Sets the look of the whole application in one pass: a base style, then a palette, a font and a
 * style sheet laid over it, and last the rule for the mouse wheel. The palette colours what the
 * style itself paints, while the style sheet takes over the controls it names. Several colours
 * stand in both as separate literals, so a change of shade has to be made in each. Nothing is kept
 * between calls.
 */
#include "App/Styles/Theme.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include "App/Styles/WheelNeedsFocus.h"

namespace vc::app::styles {

QPalette Theme::DarkPalette() {
    const QColor window(0x14, 0x17, 0x1c);
    const QColor text(0xc9, 0xd1, 0xd9);
    const QColor muted(0x6e, 0x76, 0x81);
    QPalette p;
    // Setting a colour without a group writes it for the active, inactive and disabled states
    // alike.
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(0x0d, 0x11, 0x17));
    p.setColor(QPalette::AlternateBase, QColor(0x16, 0x1b, 0x22));
    p.setColor(QPalette::ToolTipBase, QColor(0x1b, 0x20, 0x27));
    p.setColor(QPalette::ToolTipText, QColor(0xe8, 0xec, 0xf1));
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x21, 0x26, 0x2d));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x30, 0x36, 0x3d));
    p.setColor(QPalette::Midlight, QColor(0x2a, 0x31, 0x3a));
    p.setColor(QPalette::Mid, QColor(0x21, 0x26, 0x2d));
    p.setColor(QPalette::Dark, QColor(0x0d, 0x11, 0x17));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x81, 0xf7));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x58, 0xa6, 0xff));
    p.setColor(QPalette::LinkVisited, QColor(0x8b, 0x7c, 0xf6));
    // This has to follow the calls above, which also fill the disabled group: run earlier, the
    // muted colour would be overwritten by the normal text colour.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(0x1b, 0x20, 0x27));
    return p;
}

// Colours shared with the palette are #21262d (Button), #2a313a (Midlight), #30363d (Light),
// #0d1117 (Base), #2f81f7 (Highlight) and #6e7681 (muted text). A minimum height counts the
// contents only: a drop-down list is at least 18 + 2 * 5 padding + 2 * 1 border = 30 pixels high,
// a line edit 20 + 2 * 6 + 2 * 1 = 34. The 13px of tabs and menus repeats FontPixelSize by hand.
QString Theme::StyleSheet() {
    return QStringLiteral(
        "QPushButton { background: #21262d; border: 1px solid #30363d; border-radius: 6px; padding: 6px 14px; }\n"
        "QPushButton:hover { background: #2a313a; border: 1px solid #30363d; }\n"
        "QPushButton:disabled { color: #6e7681; }\n"
        "QComboBox { background: #21262d; border: 1px solid #30363d; border-radius: 6px; padding: 5px 10px; "
        "min-height: 18px; }\n"
        // The list drops below the box (above it when the screen ends), never over it and past the
        // screen's top as the style's own popup does.
        "QComboBox { combobox-popup: 0; }\n"
        "QLineEdit { background: #222933; border: 1px solid #2c3440; border-radius: 5px; padding: 6px 10px; "
        "min-height: 20px; }\n"
        "QSpinBox, QDoubleSpinBox { background: #222933; border: 1px solid #2c3440; border-radius: 5px; }\n"
        // A styled box loses the style's arrows: small drawn triangles in their place.
        "QSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::up-button, QDoubleSpinBox::down-button "
        "{ background: transparent; border: none; width: 18px; }\n"
        "QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url(:/Assets/spin-up.svg); width: 8px; height: 5px; }\n"
        "QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { image: url(:/Assets/spin-down.svg); width: 8px; "
        "height: 5px; }\n"
        // Fusion draws an unticked box in the window's near-black: a light border keeps it visible.
        "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #8b949e; border-radius: 3px; "
        "background: #0d1117; }\n"
        "QCheckBox::indicator:hover { border-color: #c9d1d9; }\n"
        "QCheckBox::indicator:checked { background: #2f81f7; border-color: #2f81f7; image: url(:/Assets/check.svg); }\n"
        "QCheckBox::indicator:indeterminate { background: #2f81f7; border-color: #2f81f7; }\n"
        "QCheckBox::indicator:disabled { border-color: #484f58; background: #161b22; }\n"
        "QCheckBox::indicator:checked:disabled { background: #30363d; border-color: #484f58; }\n"
        "QTabBar::tab { font-size: 13px; font-weight: 400; color: #8b949e; min-height: 20px; padding: 5px 9px; "
        "margin-right: 2px; }\n"
        "QTabBar::tab:selected { color: white; }\n"
        "QMenu { font-size: 13px; }\n");
}

// Style comes before palette because a change of style can bring the default colours back. The
// application takes ownership of the style object.
void Theme::Apply(QApplication& application) {
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    application.setPalette(DarkPalette());
    QFont font = application.font();
    // Qt uses the first family that is installed; the font the application had before stays as the
    // last resort.
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Inter"), font.family()});
    // A size in pixels replaces the point size, so the text keeps step with the pixel measures of
    // the style sheet.
    font.setPixelSize(FontPixelSize);
    application.setFont(font);
    application.setStyleSheet(StyleSheet());
    WheelNeedsFocus::Install(application);
}

}  // namespace vc::app::styles
