#pragma once
// The one store of a range-profile file in the process. Every chart window that keeps its ranges
// in the same file goes through it, so saves never interleave (no lost update); they go to the
// file's writer thread in order (RangeProfile::Save).

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "Core/Indicators/Profiles/ProfileRangeMap.h"

namespace vc::core::indicators {

class ProfileRangeStore {
public:
    // The store of that file, made on first use and kept for the life of the process. Paths that
    // name the same file give the same store.
    static ProfileRangeStore& For(const std::filesystem::path& file);

    const std::filesystem::path& File() const noexcept { return file_; }

    // The whole file (an empty map when it is missing or unreadable; see RangeProfile::Load).
    ProfileRangeMap Load();

    // Reads the file, replaces the ranges of one key (an empty list removes it) and hands the save
    // over, all under the store's lock; then raises Replaced with the source that saved.
    void Replace(const std::string& key, std::vector<ProfileRange> ranges, const void* source = nullptr);

    // (key, the saved ranges, the source that saved them), on the saving thread after the lock is
    // released: the other charts on this file and key take the new list.
    boost::signals2::signal<void(const std::string&, const std::vector<ProfileRange>&, const void*)> Replaced;

    ProfileRangeStore(const ProfileRangeStore&) = delete;
    ProfileRangeStore& operator=(const ProfileRangeStore&) = delete;

private:
    explicit ProfileRangeStore(std::filesystem::path file) : file_(std::move(file)) {}

    const std::filesystem::path file_;
    std::mutex mutex_;
};

}  // namespace vc::core::indicators
