#pragma once
// The canonical text of a keyboard shortcut from a key press: held modifiers in the order Ctrl,
// Alt, Shift, Meta, then the key's name, as KeySequence::Normalize writes it ("Ctrl+Shift+Del",
// "Alt+5", "Numpad5"). The chart window and the hotkeys dialog both use it, so a recorded
// shortcut is the text the window later looks up.

#include <string>

#include <Qt>

class QKeyEvent;

namespace vc::app::settings {

class KeyGestureText {
public:
    // Empty when the key alone is a modifier (or has no name).
    static std::string From(const QKeyEvent& event);
    static std::string From(int key, Qt::KeyboardModifiers modifiers);

    // The key's own name: "0" … "9" for the top-row digits, "NumPad0" … for the keypad's, empty
    // for modifier keys, otherwise the toolkit's name ("A", "F5", "Del", "Esc", "Return"; "Plus"
    // for the plus key, whose sign joins the parts of a shortcut).
    static std::string KeyName(int key, Qt::KeyboardModifiers modifiers);
};

}  // namespace vc::app::settings
