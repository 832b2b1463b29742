#pragma once
// Reads and writes the preferences as "preferences.json". No cache: every Load reads the file.
// Saving keeps the keys of the file that the preferences do not know, with their values and
// places, and writes through a temporary file and a rename, keeping a one-time
// "preferences.json.bak-original" of the file as it was before this program first rewrote it.

#include <filesystem>
#include <string>

#include "Core/Settings/Preferences.h"

namespace vc::core::settings {

class PreferencesStore {
public:
    static constexpr std::string_view FileName = "preferences.json";

    explicit PreferencesStore(std::filesystem::path path) : path_(std::move(path)) {}

    // Never fails for a missing or unusable file: the defaults. An unusable file is kept aside
    // as "<name>.corrupt-<time>" and Warning() tells why.
    Preferences Load();

    // Raises an Error (Spanish message) when the file cannot be written; the previous file is
    // then left whole.
    void Save(const Preferences& preferences);

    // Saves one window's change: reads the file's current record, takes from `after` only the
    // members that differ between `before` and `after`, writes the result and returns it. So two
    // windows that each change their own members never undo each other. Without a readable file
    // `after` is written whole. Errors as Save.
    Preferences SaveChanges(const Preferences& before, const Preferences& after);

    // The warning of the last Load or Save that found the file unusable; empty otherwise.
    const std::string& Warning() const noexcept { return warning_; }

    const std::filesystem::path& Path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
    std::string warning_;
};

}  // namespace vc::core::settings
