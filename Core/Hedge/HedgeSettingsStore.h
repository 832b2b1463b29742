#pragma once
// "hedge.json": the hedge settings of the program. Loading never fails: a missing file or the
// document null gives the default settings; a file that cannot be read, is not a settings
// document or holds a null timeframe also gives them, but is moved aside as
// "<name>.corrupt-<time>" (logged, and kept as a Spanish warning for the hedge manager to show) so
// that the next save cannot overwrite it. Saving hands the settings normalised to the file's
// writer thread (BackgroundSaves), which writes them to "<name>.tmp" (the extension replaced) and
// moves it over the file; a load reads the last save while it is not in the file. Used from one
// thread.

#include <filesystem>
#include <string>
#include <string_view>

#include "Core/Hedge/HedgeSettings.h"

namespace vc::core::hedge {

class HedgeSettingsStore {
public:
    static constexpr std::string_view FileName = "hedge.json";

    explicit HedgeSettingsStore(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& Path() const noexcept { return path_; }

    // Normalised.
    HedgeSettings Load();

    // Errors (a null timeframe, a file in the way that can be neither read nor moved aside) reach
    // the caller, nothing handed over; a failure to write is told by the writer.
    void Save(const HedgeSettings& settings);

    // The warning of the last load or save that found the file unusable; empty otherwise.
    const std::string& Warning() const noexcept { return warning_; }

private:
    std::filesystem::path path_;
    std::string warning_;
};

}  // namespace vc::core::hedge
