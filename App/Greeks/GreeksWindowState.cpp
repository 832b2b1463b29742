#include "App/Greeks/GreeksWindowState.h"

#include <exception>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonSerializer.h"

namespace vc::app::greeks {

using core::common::AbsentKeys;
using core::common::FieldTable;

const FieldTable<GreeksWindowState>& GreeksWindowState::Fields() {
    using T = FieldTable<GreeksWindowState>;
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
        std::error_code error;
        if (!std::filesystem::exists(file, error)) return std::nullopt;
        return core::common::JsonSerializer::FromText<GreeksWindowState>(core::common::AtomicFile::ReadText(file, core::common::JsonFile::DefaultMaxBytes));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void GreeksWindowState::Write(const std::filesystem::path& file, const GreeksWindowState& state) {
    try {
        core::common::AtomicFile::WriteText(file,
                                            core::common::JsonSerializer::ToText(state, core::common::JsonLayout::Compact));
    } catch (const std::exception&) {
        // the window's place is not worth an error
    }
}

}  // namespace vc::app::greeks
