/*
 * Converts the window's saved place to JSON and back through one field table, so reading and
 * writing agree on the key names. Reading turns its failures into an empty result, while writing
 * builds the text at once and leaves the file work to the background saver.
 */
#include "App/Greeks/GreeksWindowState.h"

#include <exception>

#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonSerializer.h"

namespace vc::app::greeks {

using core::common::AbsentKeys;
using core::common::FieldTable;

const FieldTable<GreeksWindowState>& GreeksWindowState::Fields() {
    using T = FieldTable<GreeksWindowState>;
    // Built on the first call and shared afterwards; the language makes that first initialisation
    // thread-safe.
    static const T table(AbsentKeys::ZeroValue, {
                                                    T::Member<&GreeksWindowState::X>("X"),
                                                    T::Member<&GreeksWindowState::Y>("Y"),
                                                    T::Member<&GreeksWindowState::Width>("Width"),
                                                    T::Member<&GreeksWindowState::Height>("Height"),
                                                    T::Member<&GreeksWindowState::Topmost>("Topmost"),
                                                });
    return table;
}

std::optional<GreeksWindowState> GreeksWindowState::Read(const std::filesystem::path& file) {
    try {
        const std::optional<std::string> text = core::common::JsonFile::SavedText(file);
        // No saved text and text that fails to parse both end as nullopt, so a caller cannot tell
        // them apart.
        if (!text) return std::nullopt;
        return core::common::JsonSerializer::FromText<GreeksWindowState>(*text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The state is turned into text before the save is handed over, so the caller may change or
// destroy it afterwards.
void GreeksWindowState::Write(const std::filesystem::path& file, const GreeksWindowState& state) {
    core::common::BackgroundSaves::Save(file, {}, "el lugar de la ventana de griegas",
                                        core::common::JsonSerializer::ToText(state, core::common::JsonLayout::Compact));
}

}  // namespace vc::app::greeks
