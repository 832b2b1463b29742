/*
 * Loads and saves the hedge's state file, with IsState as the one test of what counts as a state.
 * Load returns a default state when nothing usable is read. Save checks the file already on disk
 * first, refuses to replace one that is unreadable and still in place, and otherwise hands the
 * finished text to BackgroundSaves.
 */
#include "Core/Hedge/HedgeRealStateStore.h"

#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/Errors.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonSerializer.h"
#include "Core/Hedge/HedgeDocuments.h"

namespace vc::core::hedge {

using common::JsonFile;
using common::JsonValue;

namespace {

constexpr std::string_view What = "el estado de la cobertura real";

std::optional<HedgeRealState> Read(const JsonValue& root) {
    return common::JsonSerializer::FromTree<std::optional<HedgeRealState>>(root);
}

// The document null or a state object; an object of other members is no state (a real short must
// not read as none). A count out of range is refused with the reason.
bool IsState(const JsonValue& root, const std::optional<HedgeRealState>& state) {
    // Both ends are allowed: 0 and 1000 pass, while -1 and 1001 throw.
    if (state && (state->OpenContracts < 0 || state->OpenContracts > HedgeRealState::MaxOpenContracts))
        throw common::JsonError(fmt::format("OpenContracts {} fuera del intervalo de 0 a {}", state->OpenContracts,
                                            HedgeRealState::MaxOpenContracts));
    // Needed because absent keys read as zero: an object such as {} would otherwise parse as a
    // valid state with no contracts.
    return root.is_null() || JsonFile::HoldsAnyOf(root, {"OpenContracts", "AppliedExecutions"});
}

}  // namespace

HedgeRealState HedgeRealStateStore::Load() {
    std::optional<HedgeRealState> state;
    const JsonFile::Loaded loaded = JsonFile::LoadSaved(
        path_, What,
        [&](const JsonValue& root) {
            // Fills the outer variable while the document is being judged, so it need not be
            // parsed again afterwards.
            state = Read(root);
            return IsState(root, state);
        },
        common::LogLevel::Error);
    // Assigned even when empty, so a load without a warning clears an earlier one; Save replaces
    // it only with a new warning.
    warning_ = loaded.Warning;
    // A refused document may already have filled state, so loaded.Root must be present too. The
    // document null leaves state empty and gives the default.
    return loaded.Root && state ? *state : HedgeRealState{};
}

void HedgeRealStateStore::Save(const HedgeRealState& state) {
    const std::string text = HedgeDocuments::WriteState(state);
    const auto isState = [](const JsonValue& root) { return IsState(root, Read(root)); };
    const JsonFile::Loaded existing = JsonFile::LoadSaved(path_, What, isState, common::LogLevel::Error);
    if (!existing.Warning.empty()) warning_ = existing.Warning;
    // Stopping here keeps the unreadable file, which may record a real short, from being
    // overwritten.
    if (existing.StillInPlace)
        throw common::Error(
            "No se guarda el estado de la cobertura real para no sobrescribir un archivo que no se puede leer ni "
            "apartar.");
    // Path and test are captured by value, so the callback depends on neither this store nor the
    // locals of Save. It applies the same state test to the file before it is overwritten.
    common::BackgroundSaves::Save(path_, {.Naming = common::TempNaming::ReplaceExtension}, std::string(What), text,
                                  [path = path_, isState] {
                                      JsonFile::PrepareOverwrite(path, What, isState, common::LogLevel::Error);
                                  });
}

}  // namespace vc::core::hedge
