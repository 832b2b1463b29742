/*
 * Names the log file of a run and prunes the folder by listing the matching files, sorting them
 * oldest first and removing the surplus from the front. Filesystem failures are taken as error
 * codes, so a missing folder or a locked file does not stop the program from starting.
 */
#include "Core/Common/RunLogFiles.h"

#include <algorithm>
#include <vector>

#include "Core/Common/LocalTime.h"

namespace fs = std::filesystem;

namespace vc::core::common {

fs::path RunLogFiles::FolderIn(const fs::path& dataFolder) { return dataFolder / "logs"; }

std::string RunLogFiles::NewRunFileName(std::string_view prefix, std::chrono::system_clock::time_point time,
                                        long processId) {
    // The process id keeps apart two runs that start within the same second.
    return std::string(prefix) + "-" + FormatLocalTime(time, LocalTimeFormat::Compact) + "-" +
           std::to_string(processId) + ".log";
}

void RunLogFiles::DeleteOldRuns(const fs::path& folder, std::string_view prefix, int keep) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    struct Run {
        fs::path path;
        fs::file_time_type written;
    };
    std::vector<Run> runs;
    const std::string head = std::string(prefix) + "-";
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        // The length test comes first so that the prefix and ".log" cannot overlap and the suffix
        // position cannot wrap below zero.
        if (name.size() < head.size() + 4 || name.compare(0, head.size(), head) != 0 ||
            name.compare(name.size() - 4, 4, ".log") != 0)
            continue;
        const auto written = fs::last_write_time(it->path(), ec);
        // A file whose time cannot be read is neither counted nor deleted.
        if (ec) {
            ec.clear();
            continue;
        }
        runs.push_back({it->path(), written});
    }
    if (static_cast<int>(runs.size()) <= keep) return;
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        // Equal times are settled by path, which gives a fixed order.
        return a.written != b.written ? a.written < b.written : a.path < b.path;
    });
    // With 17 runs and keep at 15 the two oldest go; a negative keep counts as 0 and removes them
    // all.
    const size_t excess = runs.size() - static_cast<size_t>(std::max(keep, 0));
    for (size_t i = 0; i < excess; ++i) {
        std::error_code removeError;
        fs::remove(runs[i].path, removeError);
    }
}

}  // namespace vc::core::common
