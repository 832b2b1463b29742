#pragma once
// The current key bindings of the chart actions, their conflicts, and "hotkeys.json".
// Used on the UI thread only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "Core/Settings/HotkeyAction.h"

namespace vc::core::settings {

class HotkeyStore {
public:
    static constexpr std::string_view FileName = "hotkeys.json";

    struct FixedShortcut {
        std::string_view Sequence;
        std::string_view Description;
    };
    // The shortcuts the chart window keeps for itself.
    static constexpr FixedShortcut FixedShortcuts[] = {
        {"Z", "Panel izquierdo"},
        {"F11", "Pantalla completa"},
        {"Ctrl+N", "Nueva ventana"},
        {"Home", "Restablecer vista"},
        {"Ctrl+Shift+Del", "Borrar los rangos de perfil"},
    };

    using Binding = std::pair<std::string, std::string>;  // action id, canonical sequence ("" unbound)

    // Every action bound to its default; nothing is read yet. Without a path nothing is ever read
    // or written.
    explicit HotkeyStore(std::optional<std::filesystem::path> path);
    // Waits for the saves handed over (at most BackgroundSaves::EndWait), telling what is left.
    ~HotkeyStore();
    HotkeyStore(const HotkeyStore&) = delete;
    HotkeyStore& operator=(const HotkeyStore&) = delete;

    const std::vector<Binding>& Bindings() const noexcept { return bindings_; }

    // The action's sequence; empty for an unknown id or an unbound action.
    std::string Sequence(std::string_view actionId) const;

    // The first action, in table order, bound to the canonical form of the sequence.
    std::optional<std::string> ActionFor(std::string_view keySequence) const;

    // Reads the file over the current bindings and raises Changed. A file that cannot be used is
    // kept aside as "<name>.corrupt-<time>" with a warning (Warning()), and the defaults apply.
    void Load();

    // What already uses the sequence: a fixed shortcut's description or another action's label;
    // empty when nothing does.
    std::string Conflict(std::string_view actionId, std::string_view keySequence) const;

    // Empty on success; otherwise the Spanish message to show (unknown action, invalid sequence,
    // conflict). The binding is in use at once; its save runs in the background (Save).
    std::string SetSequence(std::string_view actionId, std::string_view keySequence);

    // Every action back to its default, then Save and Changed.
    void ResetAll();

    // Hands "hotkeys.json" over to its writer thread (BackgroundSaves), which writes it through a
    // temporary file and a rename, keeping a one-time ".bak-original" copy; returns at once. A
    // write that fails or runs long is told there, and one that fails is tried again. Load reads a
    // save not in the file yet in its place (JsonFile::LoadSaved).
    void Save();

    const std::string& Warning() const noexcept { return warning_; }

    boost::signals2::signal<void()> Changed;

private:
    std::string* Find(std::string_view actionId);
    const HotkeyAction* ActionById(std::string_view actionId) const;

    std::optional<std::filesystem::path> path_;
    std::vector<Binding> bindings_;
    std::string warning_;
};

}  // namespace vc::core::settings
