#pragma once
// One published release as "latest.json" describes it, and the precedence of version texts:
// dot-separated decimal parts (missing ones count 0, leading zeros accepted) with an optional
// "-" pre-release label, "+" build metadata ignored; labels ordered as Semantic Versioning orders
// them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vc::core::updates {

struct UpdateManifest {
    static constexpr std::string_view FileName = "latest.json";

    std::string Version;
    std::string InstallerFileName;  // a plain file name
    std::string InstallerSha256;    // lower-case hexadecimal
    std::string Notes;

    bool operator==(const UpdateManifest&) const = default;

    struct SplitVersion {
        std::vector<std::int32_t> Parts;
        std::string Label;  // empty without "-"
    };

    // Raises UpdateFormatError with the message of the first rule broken.
    static UpdateManifest Parse(std::string_view text);
    // -1, 0 or 1: the precedence of a against b. UpdateFormatError "Version no valida: '…'" for an
    // invalid text on either side.
    static int Compare(std::string_view a, std::string_view b);
    static bool IsNewer(std::string_view a, std::string_view b) { return Compare(a, b) > 0; }
    // None when the text is not a valid version.
    static std::optional<SplitVersion> Split(std::string_view version);
    static int CompareLabels(std::string_view a, std::string_view b);

    // 64 lower-case hexadecimal characters; raises common::Error when the file cannot be read.
    static std::string Sha256Of(const std::filesystem::path& file);
    static std::string Sha256OfBytes(std::string_view bytes);

    // "latest.json": the four keys in order, two-space indent, non-ASCII unescaped, no BOM.
    std::string ToJson() const;
    // Copies the installer into the folder under InstallerFileName, deletes the older
    // "VeltranoCharts-*.tar.gz" archives of that folder, writes "latest.json".
    void Publish(const std::filesystem::path& installer, const std::filesystem::path& folder) const;
};

}  // namespace vc::core::updates
