/*
 * Turns a Qt key code and its modifiers into shortcut text. The event overload of From passes both
 * to the other one, which asks KeyName for the key, puts the modifier prefixes before it and lets
 * KeySequence::Normalize settle the final spelling.
 */
#include "App/Settings/KeyGestureText.h"

#include <QKeyEvent>
#include <QKeySequence>

#include "Core/Settings/KeySequence.h"

namespace vc::app::settings {

std::string KeyGestureText::KeyName(int key, Qt::KeyboardModifiers modifiers) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_unknown:
        case 0:
            return {};
        // Handled before the toolkit's naming, which would give "+" and make "Ctrl++" ambiguous to
        // split.
        case Qt::Key_Plus:
            return "Plus";
        default:
            break;
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        const std::string digit(1, static_cast<char>('0' + (key - Qt::Key_0)));
        // Qt uses the same code for both digit keys; only the keypad flag separates them. Key_5
        // gives "NumPad5" with it and "5" without.
        return modifiers.testFlag(Qt::KeypadModifier) ? "NumPad" + digit : digit;
    }
    return QKeySequence(key).toString(QKeySequence::PortableText).toStdString();
}

std::string KeyGestureText::From(int key, Qt::KeyboardModifiers modifiers) {
    const std::string name = KeyName(key, modifiers);
    if (name.empty()) return {};
    std::string text;
    if (modifiers.testFlag(Qt::ControlModifier)) text += "Ctrl+";
    if (modifiers.testFlag(Qt::AltModifier)) text += "Alt+";
    if (modifiers.testFlag(Qt::ShiftModifier)) text += "Shift+";
    if (modifiers.testFlag(Qt::MetaModifier)) text += "Meta+";
    return core::settings::KeySequence::Normalize(text + name);
}

std::string KeyGestureText::From(const QKeyEvent& event) { return From(event.key(), event.modifiers()); }

}  // namespace vc::app::settings
