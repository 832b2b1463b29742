#pragma once
// The files as the saves handed to their writer threads left them, for a test that reads what a
// store saved.

#include <filesystem>
#include <string>

#include "Core/Common/BackgroundSaves.h"
#include "Support/FileText.h"

namespace vc::test {

// Once every save handed over, of any file, is written or has failed.
inline void AllSaved() { core::common::BackgroundSaves::FinishAll(); }

inline std::string ReadSaved(const std::filesystem::path& file) {
    AllSaved();
    return ReadAll(file);
}

}  // namespace vc::test
