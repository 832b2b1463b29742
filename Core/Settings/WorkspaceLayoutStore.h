#pragma once
// Reads and writes the open chart windows as "workspace.net.json". The file holds exactly the
// saved workspace: no merge with the previous file and no ".bak-original" copy.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/JsonValue.h"
#include "Core/Settings/WorkspaceLayout.h"

namespace vc::core::settings {

class WorkspaceLayoutStore {
public:
    static constexpr std::string_view FileName = "workspace.net.json";

    explicit WorkspaceLayoutStore(std::filesystem::path path) : path_(std::move(path)) {}
    // Waits for the saves handed over (at most BackgroundSaves::EndWait), telling what is left.
    ~WorkspaceLayoutStore();
    WorkspaceLayoutStore(const WorkspaceLayoutStore&) = delete;
    WorkspaceLayoutStore& operator=(const WorkspaceLayoutStore&) = delete;

    // Never fails: Empty when there is nothing usable (a window object without a text "symbol" is
    // left out). A file that cannot be read, is not JSON, or has the wrong shape (a root that is
    // not an object, an object of other members only, a "windows" that is not a list or whose
    // elements hold no window) is kept aside as "<name>.corrupt-<time>" and Warning() tells why.
    WorkspaceLayout Load();

    // Hands the whole file over to its writer thread (BackgroundSaves), which writes it through
    // "<name>.tmp" and a rename; returns at once. A failure leaves the previous file whole and is
    // told and tried again. Load reads a save not in the file yet in its place (JsonFile::LoadSaved).
    void Save(const WorkspaceLayout& workspace);
    // Waits for the saves at most `limit`: empty when written, the Spanish reason of a failure,
    // none when the write had not ended.
    std::optional<std::string> WaitFor(std::chrono::milliseconds limit) const;

    const std::string& Warning() const noexcept { return warning_; }

    // What the last Load put in place of a window's unknown instrument or timeframe, one Spanish
    // line per window member: a window whose symbol is not a known instrument opens on "ES" "M5",
    // an unknown timeframe becomes "M5".
    const std::vector<std::string>& Notes() const noexcept { return notes_; }

    // How each member of a window object is read; a value of the wrong type or out of range
    // gives the member's default, never an error.
    using Json = common::JsonValue;
    static std::optional<std::string> ReadSymbol(const Json& window, std::string_view key);  // a known instrument
    static std::string ReadTimeframe(const Json& window, std::string_view key);              // known code, else "M5"
    static std::int32_t ReadInt(const Json& window, std::string_view key);       // |v| < 100000, truncated; else 0
    static double ReadSize(const Json& window, std::string_view key, double fallback);  // 300..20000
    static std::optional<double> ReadNumber(const Json& window, std::string_view key);  // a finite number
    static double ReadFraction(const Json& window, std::string_view key);  // strictly within 0.05..0.95; else 0
    static std::vector<ChartZoomState> ReadZooms(const Json& window, std::string_view key);
    static std::vector<bool> ReadBools(const Json& window, std::string_view key);
    static std::vector<std::int32_t> ReadInts(const Json& window, std::string_view key);
    static std::vector<std::string> ReadTimeframes(const Json& window, std::string_view key);

private:
    std::filesystem::path path_;
    std::string warning_;
    std::vector<std::string> notes_;
};

}  // namespace vc::core::settings
