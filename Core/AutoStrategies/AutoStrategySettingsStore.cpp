/*
 * Moves a chart's strategies between memory and their file, with Read as the single test of
 * whether a document is usable. Load runs it on what it reads, then compares the document with the
 * result to report values that were changed. Save normalises and serialises on the calling thread
 * and leaves the file work to the background writer, which runs Read again on the existing file
 * before replacing it.
 */
#include "Core/AutoStrategies/AutoStrategySettingsStore.h"

#include "Core/Common/BackgroundSaves.h"

#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/AutoStrategies/StrategyDocuments.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Common/Errors.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonSerializer.h"
#include "Core/Common/StoredValues.h"

namespace vc::core::autostrategies {

using common::JsonFile;
using common::JsonValue;

namespace {

constexpr std::string_view What = "las estrategias automáticas";
constexpr common::LogLevel Level = common::LogLevel::Error;

}  // namespace

// A null document gives an empty list, but a null element or one without Ranges throws, so one bad
// strategy rejects the whole document.
std::vector<AutoStrategySettings> AutoStrategySettingsStore::Read(const JsonValue& root) {
    const auto list = common::JsonSerializer::FromTree<std::optional<StrategyDocuments::SettingsList>>(root);
    std::vector<AutoStrategySettings> strategies;
    if (!list) return strategies;
    // Taken by value, because the ranges are adjusted before normalising.
    for (std::optional<AutoStrategySettings> element : *list) {
        if (!element) throw common::JsonError("Una estrategia de la lista es null.");
        // The range parameters within their fields' limits, as the ranges indicator reads them.
        if (element->Ranges) element->Ranges = rangestrategy::RangeStrategySettings::Fields().Clamped(*element->Ranges);
        strategies.push_back(element->Normalized());
    }
    return strategies;
}

void AutoStrategySettingsStore::TellOddValues(const JsonValue& root,
                                              std::span<const AutoStrategySettings> strategies) const {
    // Elements are paired with strategies by position, so the counts must match; a null document
    // has nothing to compare.
    if (!root.is_array() || root.size() != strategies.size()) return;
    common::StoredValues::Teller tell(path_);
    for (std::size_t i = 0; i < strategies.size(); ++i) {
        const JsonValue& element = root[i];
        const AutoStrategySettings& used = strategies[i];
        // Ranges is told member by member below, not as one value.
        JsonValue own = element;
        // Erased from a copy, as the original element is still needed for its ranges below.
        own.erase("Ranges");
        std::vector<std::string> notes = common::StoredValues::NotTakenAsWritten(own, used, true);
        // Dereferencing used.Ranges relies on Read having normalised the strategy, which throws
        // when they are absent.
        if (const auto ranges = element.find("Ranges"); ranges != element.end() && ranges->is_object())
            for (std::string& note :
                 common::StoredValues::NotTakenAsWritten(*ranges, *used.Ranges, false, {}, "Ranges"))
                notes.push_back(std::move(note));
        // Strategies are numbered from 1 in the message.
        for (const std::string& note : notes)
            tell(fmt::format("la estrategia {} («{}»): {}.", i + 1, used.Strategy.value_or(""), note));
    }
}

std::vector<AutoStrategySettings> AutoStrategySettingsStore::Load() {
    std::vector<AutoStrategySettings> strategies;
    const JsonFile::Loaded loaded = JsonFile::LoadSaved(
        path_, What,
        [&](const JsonValue& root) {
            // Assigned only when Read returns, so an exception leaves no partial list behind.
            strategies = Read(root);
            return true;
        },
        Level);
    warning_ = loaded.Warning;
    // Without a usable document the result is empty, but the warning has already been stored for
    // the caller.
    if (!loaded.Root) return {};
    // A number brought into its range, or a strategy or schedule that is not one, is told with the
    // value used.
    TellOddValues(*loaded.Root, strategies);
    return strategies;
}

void AutoStrategySettingsStore::Save(std::span<const AutoStrategySettings> strategies) {
    std::vector<AutoStrategySettings> normalized;
    normalized.reserve(strategies.size());
    // Done before anything is queued, so a strategy that cannot be normalised throws here and no
    // save is handed over.
    for (const AutoStrategySettings& s : strategies) normalized.push_back(s.Normalized());
    const std::string text = StrategyDocuments::WriteList(normalized);

    // On the writer thread, right before the write: an unusable file is moved aside (logged and
    // told), so the write never replaces it.
    common::BackgroundSaves::Save(path_, {.Naming = common::TempNaming::ReplaceExtension}, std::string(What), text,
                                  [path = path_] {
                                      // The path is captured by copy because this runs later, on
                                      // another thread.
                                      const JsonFile::Loaded existing = JsonFile::Load(
                                          path, What,
                                          [](const JsonValue& root) {
                                              (void)Read(root);
                                              return true;
                                          },
                                          Level);
                                      // Throwing here stops the write, so a file that is unusable
                                      // and could not be moved stays as it is.
                                      if (existing.StillInPlace)
                                          throw common::Error(
                                              "No se guardan las estrategias automáticas para no sobrescribir un "
                                              "archivo que no se puede leer ni apartar.");
                                  });
}

// Saves are tracked by path, so this waits for the ones of this file.
AutoStrategySettingsStore::~AutoStrategySettingsStore() { common::BackgroundSaves::Finish(path_); }

}  // namespace vc::core::autostrategies
