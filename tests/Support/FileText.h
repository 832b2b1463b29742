/*
 * Moves whole files to and from strings, bytes unchanged.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vc::test {

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    // Inserts nothing if the open failed, so the result is empty.
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::filesystem::path& p, const std::string& text) {
    // Drops old content even when text is empty.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace vc::test
