#include "Core/Indicators/Framework/ActiveIndicatorsStore.h"


#include <nlohmann/json.hpp>

#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/Errors.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Common/StoredValues.h"
#include "Core/Common/OnePerFile.h"

namespace fs = std::filesystem;

namespace vc::core::indicators {

namespace {

constexpr std::string_view What = "los indicadores";
constexpr common::AtomicWriteOptions WriteOptions{.Naming = common::TempNaming::ReplaceExtension,
                                                  .KeepOriginalCopy = false};

// The set's text with the members of the file that no item was read from (an indicator this
// program does not know, say) kept after its own, unless the set now has an item of that id.
std::string WithUnread(const std::string& text, const ActiveIndicators& set, const common::JsonValue& file) {
    const std::vector<std::string> unread = ActiveIndicators::Read(file, set.CatalogMap()).Unread;
    if (unread.empty()) return text;
    common::JsonValue root = common::JsonDocument::Parse(text);
    for (const std::string& name : unread)
        if (!root.contains(name)) root[name] = file.at(name);
    return common::JsonWriter::Write(root);
}

}  // namespace

ActiveIndicatorsStore& ActiveIndicatorsStore::For(const fs::path& file) {
    return common::OnePerFile<ActiveIndicatorsStore>(file, [](const fs::path& key) { return new ActiveIndicatorsStore(key); });
}

std::optional<ActiveIndicators> ActiveIndicatorsStore::LoadLocked(const ActiveIndicators::Catalog& catalog) {
    const common::JsonFile::Loaded loaded = common::JsonFile::LoadSaved(
        file_, What, [&](const common::JsonValue& root) { return ActiveIndicators::IsSetDocument(root, catalog); });
    warning_ = loaded.Warning;
    if (!loaded.Root) return std::nullopt;
    ActiveIndicators::Reading reading = ActiveIndicators::Read(*loaded.Root, catalog);
    common::StoredValues::Teller tell(file_);
    for (const std::string& note : reading.Notes) tell(note + ".");
    return std::move(reading.Set);
}

ActiveIndicators ActiveIndicatorsStore::Load(ActiveIndicators::Catalog catalog) {
    std::lock_guard lock(mutex_);
    if (std::optional<ActiveIndicators> stored = LoadLocked(catalog)) return std::move(*stored);
    return ActiveIndicators(std::move(catalog));
}

ActiveIndicators ActiveIndicatorsStore::LoadOrDefaults(const ActiveIndicators::DefaultsFactory& factory) {
    {
        std::lock_guard lock(mutex_);
        if (std::optional<ActiveIndicators> stored = LoadLocked(nullptr)) return std::move(*stored);
    }
    return factory ? factory() : ActiveIndicators::Defaults();
}

void ActiveIndicatorsStore::Save(const ActiveIndicators& set) {
    // The whole text first: a failure to write the settings leaves the file untouched.
    const std::string text = set.ToJson();
    std::lock_guard lock(mutex_);
    const ActiveIndicators::Catalog& catalog = set.CatalogMap();
    const auto isSet = [catalog](const common::JsonValue& root) { return ActiveIndicators::IsSetDocument(root, catalog); };
    const common::JsonFile::Loaded existing = common::JsonFile::LoadSaved(file_, What, isSet);
    warning_ = existing.Warning;
    if (existing.StillInPlace)
        throw common::Error(
            "No se guardan los indicadores para no sobrescribir un archivo que no se puede leer ni "
            "apartar.");
    common::BackgroundSaves::Save(file_, WriteOptions, std::string(What),
                                  existing.Root ? WithUnread(text, set, *existing.Root) : text,
                                  [file = file_, isSet] { common::JsonFile::PrepareOverwrite(file, What, isSet); });
}

std::string ActiveIndicatorsStore::Warning() const {
    std::lock_guard lock(mutex_);
    return warning_;
}

}  // namespace vc::core::indicators
