/*
 * Keeps one store per range file and guards that file with the store's mutex. For finds or creates
 * the store, and Load and Replace then take turns on it, so threads of this process do not
 * interleave their access.
 */
#include "Core/Indicators/ProfileRangeStore.h"

#include <map>
#include <memory>
#include <system_error>

#include "Core/Indicators/RangeProfile.h"

namespace fs = std::filesystem;

namespace vc::core::indicators {

namespace {

fs::path Normalised(const fs::path& file) {
    std::error_code ec;
    fs::path absolute = fs::absolute(file, ec);
    // Path errors do not throw here; the fallback is a purely textual clean-up.
    if (ec) absolute = file;
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : canonical;
}

}  // namespace

ProfileRangeStore& ProfileRangeStore::For(const fs::path& file) {
    static std::mutex registryMutex;
    static std::map<fs::path, std::unique_ptr<ProfileRangeStore>> registry;
    // Normalising first lets different spellings of one path share a store and thus a mutex.
    const fs::path key = Normalised(file);
    std::lock_guard lock(registryMutex);
    auto& slot = registry[key];
    if (!slot) slot.reset(new ProfileRangeStore(key));
    return *slot;
}

ProfileRangeMap ProfileRangeStore::Load() {
    std::lock_guard lock(mutex_);
    return RangeProfile::Load(file_);
}

void ProfileRangeStore::Replace(const std::string& key, std::vector<ProfileRange> ranges) {
    std::lock_guard lock(mutex_);
    // The file is read again under the same lock as the save, so ranges stored under other keys
    // are kept. An empty list removes its key.
    ProfileRangeMap all = RangeProfile::Load(file_);
    if (ranges.empty())
        all.erase(key);
    else
        all[key] = std::move(ranges);
    RangeProfile::Save(file_, all);
}

}  // namespace vc::core::indicators
