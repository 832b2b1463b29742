#pragma once
// Where the option chain window was and what it showed: position, size, always-on-top switch,
// underlying symbol and strikes per side, kept in "option_chain_window.json" (one compact JSON
// object; missing keys read as 0, false or null, and the strikes per side as 8).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Core/Common/FieldTable.h"

namespace vc::app::chains {

struct OptionChainWindowState {
    static constexpr const char* FileName = "option_chain_window.json";

    std::int32_t X = 0;
    std::int32_t Y = 0;
    double Width = 0;
    double Height = 0;
    bool Topmost = false;
    std::optional<std::string> Underlying;
    std::int32_t StrikesEachSide = 8;

    static const core::common::FieldTable<OptionChainWindowState>& Fields();
    // The file's state (its last save while that is not in the file); none when it is missing or
    // does not read (the file is left as it is).
    static std::optional<OptionChainWindowState> Read(const std::filesystem::path& file);
    // Hands the whole file to its writer thread (BackgroundSaves), which tells a failure.
    static void Write(const std::filesystem::path& file, const OptionChainWindowState& state);

    bool operator==(const OptionChainWindowState&) const = default;
};

}  // namespace vc::app::chains
