#include "Core/AutoStrategies/AutoStrategySettingsStore.h"

#include <string_view>

#include <nlohmann/json.hpp>

#include "Core/AutoStrategies/StrategyDocuments.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Common/Errors.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonSerializer.h"

namespace vc::core::autostrategies {

using common::JsonFile;
using common::JsonValue;

namespace {

constexpr std::string_view What = "las estrategias automáticas";
constexpr common::LogLevel Level = common::LogLevel::Error;

}  // namespace

std::vector<AutoStrategySettings> AutoStrategySettingsStore::Read(const JsonValue& root) {
    const auto list = common::JsonSerializer::FromTree<std::optional<StrategyDocuments::SettingsList>>(root);
    std::vector<AutoStrategySettings> strategies;
    if (!list) return strategies;
    for (const std::optional<AutoStrategySettings>& element : *list) {
        if (!element) throw common::JsonError("Una estrategia de la lista es null.");
        strategies.push_back(element->Normalized());
    }
    return strategies;
}

std::vector<AutoStrategySettings> AutoStrategySettingsStore::Load() {
    std::vector<AutoStrategySettings> strategies;
    const JsonFile::Loaded loaded = JsonFile::Load(
        path_, What,
        [&](const JsonValue& root) {
            strategies = Read(root);
            return true;
        },
        Level);
    warning_ = loaded.Warning;
    if (!loaded.Root) return {};
    return strategies;
}

void AutoStrategySettingsStore::Save(std::span<const AutoStrategySettings> strategies) {
    std::vector<AutoStrategySettings> normalized;
    normalized.reserve(strategies.size());
    for (const AutoStrategySettings& s : strategies) normalized.push_back(s.Normalized());
    const std::string text = StrategyDocuments::WriteList(normalized);

    // An unusable file is moved aside here, so the write below never replaces it.
    const JsonFile::Loaded existing = JsonFile::Load(
        path_, What,
        [](const JsonValue& root) {
            (void)Read(root);
            return true;
        },
        Level);
    if (!existing.Warning.empty()) warning_ = existing.Warning;
    if (existing.StillInPlace)
        throw common::Error(
            "No se guardan las estrategias automáticas para no sobrescribir un archivo que no se "
            "puede leer ni apartar.");
    common::AtomicFile::WriteText(path_, text, {.Naming = common::TempNaming::ReplaceExtension});
}

}  // namespace vc::core::autostrategies
