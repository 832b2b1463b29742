#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace vc::test {

// Names of the files in a folder that start with a prefix, sorted.
inline std::vector<std::string> FilesIn(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace vc::test
