#include "App/Chains/OptionChainWindowState.h"

#include <exception>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonSerializer.h"

namespace vc::app::chains {

using core::common::AbsentKeys;
using core::common::FieldTable;

const FieldTable<OptionChainWindowState>& OptionChainWindowState::Fields() {
    using T = FieldTable<OptionChainWindowState>;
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
    try {
        std::error_code error;
        if (!std::filesystem::exists(file, error)) return std::nullopt;
        return core::common::JsonSerializer::FromText<OptionChainWindowState>(core::common::AtomicFile::ReadText(file, core::common::JsonFile::DefaultMaxBytes));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void OptionChainWindowState::Write(const std::filesystem::path& file, const OptionChainWindowState& state) {
    try {
        core::common::AtomicFile::WriteText(file,
                                            core::common::JsonSerializer::ToText(state, core::common::JsonLayout::Compact));
    } catch (const std::exception&) {
        // the window's place is not worth an error
    }
}

}  // namespace vc::app::chains
