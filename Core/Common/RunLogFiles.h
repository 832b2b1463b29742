#pragma once
// One log file per run in the "logs" folder; old runs are pruned at start.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace vc::core::common {

class RunLogFiles {
public:
    static constexpr std::string_view FilePrefix = "veltranocharts";
    static constexpr int RunsToKeep = 15;

    static std::filesystem::path FolderIn(const std::filesystem::path& dataFolder);

    // "<prefix>-yyyyMMdd-HHmmss-<pid>.log", the time in local time.
    static std::string NewRunFileName(std::string_view prefix, std::chrono::system_clock::time_point time,
                                      long processId);

    // Deletes all but the `keep` most recently written "<prefix>-*.log" files of the folder (not
    // its subfolders). A file that cannot be deleted stays; nothing here raises.
    static void DeleteOldRuns(const std::filesystem::path& folder, std::string_view prefix, int keep = RunsToKeep);
};

}  // namespace vc::core::common
