/*
 * Keeps a file's ranges consistent by rereading the file for each replacement, changing one key
 * and saving the other keys along with the unread entries.
 */
#include "Core/Indicators/Profiles/ProfileRangeStore.h"

#include "Core/Common/OnePerFile.h"
#include "Core/Indicators/Profiles/RangeProfile.h"

namespace fs = std::filesystem;

namespace vc::core::indicators {

ProfileRangeStore& ProfileRangeStore::For(const fs::path& file) {
    return common::OnePerFile<ProfileRangeStore>(file, [](const fs::path& key) { return new ProfileRangeStore(key); });
}

ProfileRangeMap ProfileRangeStore::Load() {
    std::lock_guard lock(mutex_);
    return RangeProfile::Load(file_);
}

void ProfileRangeStore::Replace(const std::string& key, std::vector<ProfileRange> ranges, const void* source) {
    {
        std::lock_guard lock(mutex_);
        RangeProfile::LoadedRanges all = RangeProfile::LoadWithUnread(file_);
        if (ranges.empty())
            all.Ranges.erase(key);
        else
            all.Ranges[key] = ranges;
        RangeProfile::Save(file_, all.Ranges, all.Unread);
    }
    // Raised outside the locked block, so a handler may call Load or Replace on this store without
    // deadlocking on the non-recursive mutex.
    Replaced(key, ranges, source);
}

}  // namespace vc::core::indicators
