#pragma once
// The saved copy groups, "copy_groups.json" in the per-user data folder:
//   {"groups": [{"name": …, "master": …, "slaves": [{"account": …, "multiplier": …}]}]}
// Loading keeps the valid groups in file order. An element that is not an object and a group that
// fails validation are left out and told to the user once per run (logged, FileNotices), naming
// the file and the value; saving keeps them in the file as they were, after the groups it writes.
// A file that cannot be read, is not JSON or holds a member of the wrong kind reads as no groups,
// and is moved aside as "<name>.corrupt-<time>" (logged as an error) so that the next save cannot
// replace it. Saving hands the file to its writer thread (BackgroundSaves), which writes
// "<name>.tmp" and moves it over the file, keeping a one-time "<name>.bak-original" of the file as
// it first was; a load reads the last save while it is not in the file.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/JsonValue.h"
#include "Core/Copy/CopyGroup.h"

namespace vc::core::copy {

class CopyGroupStore {
public:
    static constexpr std::string_view FileName = "copy_groups.json";

    CopyGroupStore(std::filesystem::path path, std::int32_t maxMultiplier)
        : path_(std::move(path)), maxMultiplier_(maxMultiplier) {}

    const std::filesystem::path& Path() const noexcept { return path_; }
    std::int32_t MaxMultiplier() const noexcept { return maxMultiplier_; }

    // The valid groups of the file; none when it is missing or unusable.
    std::vector<CopyGroup> Load();

    // Hands the whole list over to replace the file. A file in the way that can be neither read nor
    // moved aside is an Error (Spanish), nothing handed over; a failure to write is told by the
    // writer and leaves the previous file in place.
    // `written` is told when the write has ended (BackgroundSaves::Written).
    void Save(const std::vector<CopyGroup>& groups, common::BackgroundSaves::Written written = nullptr);

    // The warning of the last load or save that found the file unusable; empty otherwise.
    std::string Warning() const;

    // The valid groups of a parsed file; none when its shape or a member's kind is wrong.
    static std::optional<std::vector<CopyGroup>> Read(const common::JsonValue& root, std::int32_t maxMultiplier);
    // The file's text of a list of groups, then the elements kept as they were.
    static std::string Write(const std::vector<CopyGroup>& groups, const std::vector<common::JsonValue>& kept);

private:
    // A parsed file: the valid groups, why each other element is not used, and those elements.
    struct Parsed {
        std::vector<CopyGroup> Groups;
        std::vector<std::string> Refused;
        std::vector<common::JsonValue> Kept;
    };
    static std::optional<Parsed> Parse(const common::JsonValue& root, std::int32_t maxMultiplier);

    const std::filesystem::path path_;
    const std::int32_t maxMultiplier_;
    mutable std::mutex mutex_;
    std::string warning_;
};

}  // namespace vc::core::copy
