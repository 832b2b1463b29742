/*
 * Turns the window's remembered place and choices into JSON and back, using one table that ties
 * key names to fields. Reading happens in the calling thread and yields no state on failure, while
 * writing serialises first and then hands the finished text to the background saver.
 */
#include "App/Chains/OptionChainWindowState.h"

#include <exception>

#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonSerializer.h"

namespace vc::app::chains {

using core::common::AbsentKeys;
using core::common::FieldTable;

const FieldTable<OptionChainWindowState>& OptionChainWindowState::Fields() {
    using T = FieldTable<OptionChainWindowState>;
    // Built once, on the first call, then shared by reference. The strings are the keys in the
    // file: after renaming one, files already saved read as that field's default.
    static const T table(AbsentKeys::Default, {
                                                    T::Member<&OptionChainWindowState::X>("X"),
                                                    T::Member<&OptionChainWindowState::Y>("Y"),
                                                    T::Member<&OptionChainWindowState::Width>("Width"),
                                                    T::Member<&OptionChainWindowState::Height>("Height"),
                                                    T::Member<&OptionChainWindowState::Topmost>("Topmost"),
        T::Member<&OptionChainWindowState::Underlying>("Underlying"),
        T::Member<&OptionChainWindowState::StrikesEachSide>("StrikesEachSide"),
                                                });
    return table;
}

std::optional<OptionChainWindowState> OptionChainWindowState::Read(const std::filesystem::path& file) {
    // A missing file and one that throws while being read or parsed both end as nullopt, so
    // callers have a single "nothing remembered" case.
    try {
        const std::optional<std::string> text = core::common::JsonFile::SavedText(file);
        if (!text) return std::nullopt;
        return core::common::JsonSerializer::FromText<OptionChainWindowState>(*text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void OptionChainWindowState::Write(const std::filesystem::path& file, const OptionChainWindowState& state) {
    core::common::BackgroundSaves::Save(file, {}, "el lugar de la ventana de la cadena de opciones",
                                        core::common::JsonSerializer::ToText(state, core::common::JsonLayout::Compact));
}

}  // namespace vc::app::chains
