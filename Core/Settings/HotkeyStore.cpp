/*
 * Holds one key binding per chart action, in table order, and moves the bindings between memory
 * and a JSON file. Sequences are kept only in the form KeySequence::Normalize gives, which lets
 * lookups and conflict checks compare plain strings. Load lays the file over the current bindings;
 * SetSequence and ResetAll change memory first, then hand over a save and raise Changed. The
 * destructor waits for saves still under way.
 */
#include "Core/Settings/HotkeyStore.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/Errors.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Common/StoredValues.h"
#include "Core/Common/Text.h"
#include "Core/Settings/HotkeyActions.h"
#include "Core/Settings/KeySequence.h"

namespace vc::core::settings {

using common::JsonFile;
using common::JsonValue;

namespace {

constexpr std::string_view What = "los atajos de teclado";

// Usable content: an object (empty, or holding "bindings") whose "bindings", when present, is an
// object. An object of other members only is another document, kept aside rather than ignored.
bool Usable(const JsonValue& root) {
    if (!JsonFile::HoldsAnyOf(root, {"bindings"})) return false;
    const auto it = root.find("bindings");
    return it == root.end() || it->is_object();
}

// Completes the message about a value of the wrong kind with the binding that stays in force.
std::string BindingText(const std::string& sequence) {
    return sequence.empty() ? std::string("ningún atajo") : "\"" + sequence + "\"";
}

// Defaults are normalized like user input, otherwise a differently written default would never
// match a pressed key.
std::vector<HotkeyStore::Binding> Defaults() {
    std::vector<HotkeyStore::Binding> out;
    for (const HotkeyAction& a : HotkeyActions::All()) out.emplace_back(a.Id, KeySequence::Normalize(a.Default));
    return out;
}

}  // namespace

HotkeyStore::HotkeyStore(std::optional<std::filesystem::path> path) : path_(std::move(path)), bindings_(Defaults()) {}

// The pointer leads into bindings_ and is valid only until that vector is replaced, as ResetAll
// and a Load with a warning do.
std::string* HotkeyStore::Find(std::string_view actionId) {
    for (auto& [id, sequence] : bindings_)
        if (id == actionId) return &sequence;
    return nullptr;
}

const HotkeyAction* HotkeyStore::ActionById(std::string_view actionId) const {
    for (const HotkeyAction& a : HotkeyActions::All())
        if (a.Id == actionId) return &a;
    return nullptr;
}

std::string HotkeyStore::Sequence(std::string_view actionId) const {
    for (const auto& [id, sequence] : bindings_)
        if (id == actionId) return sequence;
    return {};
}

std::optional<std::string> HotkeyStore::ActionFor(std::string_view keySequence) const {
    const std::string canonical = KeySequence::Normalize(keySequence);
    // Unbound actions hold an empty sequence, so without this stop a blank or invalid key text
    // would match the first of them.
    if (canonical.empty()) return std::nullopt;
    for (const auto& [id, sequence] : bindings_)
        if (sequence == canonical) return id;
    return std::nullopt;
}

void HotkeyStore::Load() {
    if (!path_) return;
    const JsonFile::Loaded loaded = JsonFile::LoadSaved(*path_, What, Usable);
    warning_ = loaded.Warning;
    // A warning discards whatever was bound in memory too: all actions go back to their defaults.
    if (!loaded.Warning.empty()) {
        bindings_ = Defaults();
        Changed();
        return;
    }
    // With neither a warning nor content, the bindings stand and Changed is not raised.
    if (!loaded.Root) return;
    const auto bindings = loaded.Root->find("bindings");
    if (bindings == loaded.Root->end()) return;
    common::StoredValues::Teller tell(*path_);
    for (auto it = bindings->begin(); it != bindings->end(); ++it) {
        std::string* sequence = Find(it.key());
        // Ids outside the action table are passed over silently. Save writes only the ids in
        // bindings_, so they are gone from the file after the next save.
        if (!sequence) continue;
        const std::string key = "bindings › " + it.key();
        // A value that is not text leaves the current binding alone, whereas text that is no valid
        // sequence unbinds the action.
        if (!it.value().is_string()) {
            tell(common::StoredValues::WrongKind(key, it.value(), common::JsonValueKind::String, BindingText(*sequence)) +
                 ".");
            continue;
        }
        const std::string& written = it.value().get_ref<const std::string&>();
        *sequence = KeySequence::Normalize(written);
        // Blank text is a deliberate "no shortcut" and is accepted quietly; "Ctrl+" also ends up
        // empty, but is told.
        if (sequence->empty() && !common::Text::IsBlank(written))
            tell(fmt::format("«{}» vale {}, que no es un atajo válido; queda sin atajo.", key,
                             common::StoredValues::Shown(it.value())));
    }
    Changed();
}

std::string HotkeyStore::Conflict(std::string_view actionId, std::string_view keySequence) const {
    const std::string canonical = KeySequence::Normalize(keySequence);
    if (canonical.empty()) return {};
    for (const FixedShortcut& f : FixedShortcuts)
        if (KeySequence::Normalize(f.Sequence) == canonical) return std::string(f.Description);
    // The action's own binding is skipped, so giving it the keys it already has is no conflict.
    // ActionById finds a label for any id here, because bindings_ is built from the same table.
    for (const auto& [id, sequence] : bindings_)
        if (id != actionId && sequence == canonical) return ActionById(id)->Label;
    return {};
}

std::string HotkeyStore::SetSequence(std::string_view actionId, std::string_view keySequence) {
    std::string* current = Find(actionId);
    if (!current) return "Acción desconocida";
    const std::string canonical = KeySequence::Normalize(keySequence);
    // Blank input is a request to unbind and passes; only other text that normalizes to nothing is
    // refused. Conflict returns empty for an empty sequence, so unbinding passes there as well.
    if (!common::Text::IsBlank(keySequence) && canonical.empty()) return "Atajo no válido";
    if (const std::string use = Conflict(actionId, canonical); !use.empty())
        return canonical + " ya lo usa «" + use + "»";
    // An unchanged binding causes neither a save nor a signal.
    if (canonical == *current) return {};
    *current = canonical;
    Save();
    Changed();
    return {};
}

void HotkeyStore::ResetAll() {
    bindings_ = Defaults();
    Save();
    Changed();
}

void HotkeyStore::Save() {
    if (!path_) return;
    JsonValue bindings = JsonValue::object();
    // Unbound actions are written as empty strings. Left out, they would get their default keys
    // back at the next start.
    for (const auto& [id, sequence] : bindings_) bindings[id] = sequence;
    JsonValue root = JsonValue::object();
    root["bindings"] = std::move(bindings);
    // The callback holds its own copy of the path and does not refer to the store.
    common::BackgroundSaves::Save(*path_, {.Naming = common::TempNaming::AppendSuffix, .KeepOriginalCopy = true},
                                  std::string(What), common::JsonWriter::Write(root),
                                  [path = *path_] { JsonFile::PrepareOverwrite(path, What, Usable); });
}

HotkeyStore::~HotkeyStore() {
    if (path_) common::BackgroundSaves::Finish(*path_);
}

}  // namespace vc::core::settings
