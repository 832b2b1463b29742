#pragma once
// The strategies file of a chart ("strategies_" + chart key + ".json", its path chosen by the chart
// window): the list of its automatic strategies. Loading never fails: a missing file gives no
// strategies; a file that cannot be read, is not a strategies document or holds a strategy that
// cannot be normalised also gives none, but is moved aside as "<name>.corrupt-<time>" (logged as
// an error, and kept as a Spanish warning for the chart to show) so that the next save cannot wipe
// the strategies it holds. Saving hands every strategy normalised to the file's writer thread
// (BackgroundSaves), which writes "<name>.tmp" (the extension replaced) and moves it over the file;
// no backup copy is kept. Used from one thread.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Core/AutoStrategies/AutoStrategySettings.h"
#include "Core/Common/JsonValue.h"

namespace vc::core::autostrategies {

class AutoStrategySettingsStore {
public:
    explicit AutoStrategySettingsStore(std::filesystem::path path) : path_(std::move(path)) {}
    // Waits for the saves handed over (at most BackgroundSaves::EndWait), telling what is left.
    ~AutoStrategySettingsStore();
    AutoStrategySettingsStore(const AutoStrategySettingsStore&) = delete;
    AutoStrategySettingsStore& operator=(const AutoStrategySettingsStore&) = delete;

    const std::filesystem::path& Path() const noexcept { return path_; }

    // The strategies of the file, each normalised (its range parameters first brought within their
    // fields' limits), in file order. A value that is not used as written is told (StoredValues).
    std::vector<AutoStrategySettings> Load();

    // Replaces the file with the whole list; returns once it is handed over. Errors of the settings
    // (a number that is not finite, settings without Ranges) reach the caller; those of the file
    // system are told by the writer (BackgroundSaves), which tries again, and leave the previous file
    // in place. Load reads a save not in the file yet in its place (JsonFile::LoadSaved).
    void Save(std::span<const AutoStrategySettings> strategies);

    // The warning of the last load that found the file unusable; empty otherwise (a save that finds
    // it so sets it aside on the writer thread and tells it through FileNotices).
    const std::string& Warning() const noexcept { return warning_; }

    // The strategies of a parsed document, as Load gives them (none for the document null); an
    // exception for anything that is not a list of complete strategies.
    static std::vector<AutoStrategySettings> Read(const common::JsonValue& root);

private:
    void TellOddValues(const common::JsonValue& root, std::span<const AutoStrategySettings> strategies) const;

    std::filesystem::path path_;
    std::string warning_;
};

}  // namespace vc::core::autostrategies
