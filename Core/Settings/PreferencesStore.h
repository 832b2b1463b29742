#pragma once
// Reads and writes the preferences as "preferences.json". No cache: every Load reads the file.
// Saving keeps the keys of the file that the preferences do not know, with their values and
// places, and writes through a temporary file and a rename, keeping a one-time
// "preferences.json.bak-original" of the file as it was before this program first rewrote it.
// Changes may be handed to the file's writer thread (one per file, shared by every store of that
// file in the process); every Save and SaveChanges first waits for the changes handed over, and
// Load for LoadWait: a write that takes longer (a folder that does not answer) is told while it
// runs (BackgroundFileWriter::SlowAfter) and when a bounded wait gives up on it, each time naming
// the members whose changes are not in the file, through FileNotices and the log.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Settings/Preferences.h"

namespace vc::core::settings {

class PreferencesStore {
public:
    static constexpr std::string_view FileName = "preferences.json";
    static constexpr std::chrono::milliseconds LoadWait{1000};

    explicit PreferencesStore(std::filesystem::path path) : path_(std::move(path)) {}

    // Never fails for a missing or unusable file: the defaults. An unusable file is kept aside
    // as "<name>.corrupt-<time>" and Warning() tells why. While a write of the file's writer
    // thread does not end, the file's record with the changes not written yet.
    Preferences Load();

    // Raises an Error (Spanish message) when the file cannot be written; the previous file is
    // then left whole.
    void Save(const Preferences& preferences);

    // Saves one window's change: reads the file's current record, takes from `after` only the
    // members that differ between `before` and `after`, writes the result and returns it. So two
    // windows that each change their own members never undo each other. Without a readable file
    // `after` is written whole. Errors as Save.
    Preferences SaveChanges(const Preferences& before, const Preferences& after);

    // Told the Spanish reason a write failed, on the writer thread; it must not wait for the store.
    using Failed = std::function<void(const std::string& reason)>;

    // SaveChanges on the file's writer thread; returns at once. The changes handed over for one
    // file are written in the order they were handed over, those waiting while another write runs
    // together in the next one. When the write carrying the change fails, `failed` is called and
    // the change is not in the file. A change still waiting when the last store of the file goes
    // is written before the store's destructor returns, which waits for it at most
    // BackgroundFileWriter::EndWait.
    void SaveChangesInBackground(const Preferences& before, const Preferences& after, Failed failed = nullptr);

    // Returns once every change handed over for this file, by any store, is written or has failed.
    void Flush();
    // The same within `limit`; false (and the changes left unwritten told once) when not.
    bool FlushFor(std::chrono::milliseconds limit);

    // The warning of the last Load or Save that found the file unusable; empty otherwise.
    const std::string& Warning() const noexcept { return warning_; }

    const std::filesystem::path& Path() const noexcept { return path_; }

private:
    class Writer;
    struct Change {
        Preferences Before;
        Preferences After;
    };

    Preferences Read();
    // The file's current record (or the first change's `after` without a usable file) with every
    // change applied in order.
    Preferences Merged(const std::vector<Change>& changes);
    // What Save writes for the preferences; sets an unusable file aside first.
    std::string TextFor(const Preferences& preferences);

    std::filesystem::path path_;
    std::string warning_;
    std::shared_ptr<Writer> writer_;  // taken at the first change handed over
};

}  // namespace vc::core::settings
