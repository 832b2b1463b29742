#pragma once
// The files as the saves handed to their writer threads left them, for a test that reads what a
// store saved.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/FileNotices.h"
#include "Support/FileText.h"

namespace vc::test {

// Once every save handed over, of any file, is written or has failed.
inline void AllSaved() { core::common::BackgroundSaves::FinishAll(); }

inline std::string ReadSaved(const std::filesystem::path& file) {
    AllSaved();
    return ReadAll(file);
}

// How the saves handed over for the file ended: empty once written, else the Spanish reason.
inline std::string SaveOutcome(const std::filesystem::path& file) {
    return core::common::BackgroundSaves::WaitFor(file, std::chrono::seconds(30)).value_or("the write did not end");
}

// The notices since the mark that hold `part`: the writers of other tests' files may tell theirs
// meanwhile.
inline std::vector<std::string> NoticesWith(std::size_t& mark, const std::string& part) {
    std::vector<std::string> found;
    for (std::string& notice : core::common::FileNotices::Since(mark))
        if (notice.find(part) != std::string::npos) found.push_back(std::move(notice));
    return found;
}

}  // namespace vc::test
