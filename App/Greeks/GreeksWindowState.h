#pragma once
// Where the greeks window was: its position, size and always-on-top switch, kept in
// "greeks_window.json" (one compact JSON object; missing keys read as 0 or false).

#include <cstdint>
#include <filesystem>
#include <optional>

#include "Core/Common/FieldTable.h"

namespace vc::app::greeks {

struct GreeksWindowState {
    static constexpr const char* FileName = "greeks_window.json";

    std::int32_t X = 0;
    std::int32_t Y = 0;
    double Width = 0;
    double Height = 0;
    bool Topmost = false;

    static const core::common::FieldTable<GreeksWindowState>& Fields();
    // The file's state (its last save while that is not in the file); none when it is missing or
    // does not read (the file is left as it is).
    static std::optional<GreeksWindowState> Read(const std::filesystem::path& file);
    // Hands the whole file to its writer thread (BackgroundSaves), which tells a failure.
    static void Write(const std::filesystem::path& file, const GreeksWindowState& state);

    bool operator==(const GreeksWindowState&) const = default;
};

}  // namespace vc::app::greeks
