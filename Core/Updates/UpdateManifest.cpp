/*
 * Reads, compares, writes and publishes the manifest that describes a release. Parse turns JSON
 * into a checked manifest, with Split deciding whether its version is well formed; Compare uses
 * the same Split, so a version that Parse accepted can be compared without an exception. The
 * SHA-256 functions share one small OpenSSL wrapper and return lower-case hex. On the publishing
 * side, Publish places the archive in a folder and writes the text from ToJson beside it.
 */
#include "Core/Updates/UpdateManifest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <fstream>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/DataFolder.h"
#include "Core/Common/Errors.h"
#include "Core/Common/Text.h"
#include "Core/Updates/UpdateFormatError.h"

namespace vc::core::updates {

namespace {

constexpr std::string_view Incomplete = "El manifiesto de actualizacion esta incompleto";

// A digits-only decimal integer within the signed 32-bit range.
std::optional<std::int32_t> NumberPart(std::string_view text) {
    // The digit check comes first because from_chars would accept a leading minus sign. 2147483647
    // passes, while 2147483648 overflows and gives none.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Empty pieces are kept, so "a..b" gives "a", "" and "b", and an empty text gives one empty piece;
// callers rely on this to reject stray separators. The pieces are views and live only as long as
// the text.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool ValidLabel(std::string_view label) {
    if (label.empty()) return false;
    for (char c : label) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok) return false;
    }
    // Refuses empty identifiers: "beta.1" passes, "beta..1" and "beta." do not.
    for (std::string_view id : SplitAt(label, '.'))
        if (id.empty()) return false;
    return true;
}

UpdateManifest::SplitVersion SplitOrThrow(std::string_view version) {
    auto split = UpdateManifest::Split(version);
    if (!split) throw UpdateFormatError(fmt::format("Version no valida: '{}'", version));
    return std::move(*split);
}

// "version", "installer", "sha256": a non-empty JSON string.
std::string Text(const nlohmann::json& root, const char* key) {
    const auto it = root.find(key);
    // The type is tested before get_ref, which would throw the JSON library's own exception for a
    // value that is not a string.
    if (it == root.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        throw UpdateFormatError(std::string(Incomplete));
    return it->get<std::string>();
}

struct DigestDeleter {
    void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};

std::string Hex(const unsigned char* bytes, unsigned int count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (unsigned int i = 0; i < count; ++i) {
        // High half first, so byte 0xAF becomes "af" and leading zeros are kept.
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0xF]);
    }
    return out;
}

class Sha256 {
public:
    Sha256() : ctx_(EVP_MD_CTX_new()) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1)
            throw common::Error("No se pudo preparar el cálculo SHA-256.");
    }
    void Add(const void* data, std::size_t size) { EVP_DigestUpdate(ctx_.get(), data, size); }
    // Call it once, after the last Add: finalising closes the digest, and the context is not set
    // up again.
    std::string Finish() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        EVP_DigestFinal_ex(ctx_.get(), digest.data(), &length);
        return Hex(digest.data(), length);
    }

private:
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> ctx_;
};

// "VeltranoCharts-*.tar.gz", letter case ignored.
bool IsPublishedArchive(std::string_view name) {
    const std::string lower = common::Text::ToLowerAscii(name);
    constexpr std::string_view prefix = "veltranocharts-";
    constexpr std::string_view suffix = ".tar.gz";
    return lower.size() >= prefix.size() + suffix.size() && lower.starts_with(prefix) && lower.ends_with(suffix);
}

}  // namespace

std::optional<UpdateManifest::SplitVersion> UpdateManifest::Split(std::string_view version) {
    // Build metadata is cut before the dash is sought, so the dash in "1.0+a-b" does not start a
    // label.
    if (const std::size_t plus = version.find('+'); plus != std::string_view::npos) version = version.substr(0, plus);
    SplitVersion result;
    std::string_view core = version;
    // Only the first dash separates: "1.0-rc-1" has the label "rc-1". A dash with nothing after it
    // makes the version invalid.
    if (const std::size_t dash = version.find('-'); dash != std::string_view::npos) {
        core = version.substr(0, dash);
        const std::string_view label = version.substr(dash + 1);
        if (!ValidLabel(label)) return std::nullopt;
        result.Label = std::string(label);
    }
    // An empty core yields one empty piece, which is no number, so a valid result has at least one
    // part. The number of parts is not limited.
    for (std::string_view part : SplitAt(core, '.')) {
        const auto number = NumberPart(part);
        if (!number) return std::nullopt;
        result.Parts.push_back(*number);
    }
    return result;
}

int UpdateManifest::CompareLabels(std::string_view a, std::string_view b) {
    const auto left = SplitAt(a, '.');
    const auto right = SplitAt(b, '.');
    const std::size_t common = std::min(left.size(), right.size());
    // The first differing identifier decides. Two numbers compare by value, so "beta.2" comes
    // before "beta.10"; a number comes before text; two texts compare by character code, so
    // capitals come first.
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = NumberPart(left[i]);
        const auto y = NumberPart(right[i]);
        int order = 0;
        if (x && y) order = *x < *y ? -1 : (*x > *y ? 1 : 0);
        else if (x) order = -1;
        else if (y) order = 1;
        else order = left[i] < right[i] ? -1 : (left[i] > right[i] ? 1 : 0);
        if (order != 0) return order;
    }
    // With equal common identifiers the shorter label is the lower one: "beta" comes before
    // "beta.1".
    return left.size() < right.size() ? -1 : (left.size() > right.size() ? 1 : 0);
}

int UpdateManifest::Compare(std::string_view a, std::string_view b) {
    const SplitVersion x = SplitOrThrow(a);
    const SplitVersion y = SplitOrThrow(b);
    const std::size_t count = std::max(x.Parts.size(), y.Parts.size());
    // Absent parts count as zero, so "1.2" equals "1.2.0" and is lower than "1.2.1".
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t p = i < x.Parts.size() ? x.Parts[i] : 0;
        const std::int32_t q = i < y.Parts.size() ? y.Parts[i] : 0;
        if (p != q) return p < q ? -1 : 1;
    }
    // Labels matter only when the numbers are equal. A version with a label comes before the one
    // without: "1.2.0-beta" is lower than "1.2.0".
    if (!x.Label.empty() && !y.Label.empty()) return CompareLabels(x.Label, y.Label);
    if (!x.Label.empty()) return -1;
    if (!y.Label.empty()) return 1;
    return 0;
}

UpdateManifest UpdateManifest::Parse(std::string_view text) {
    nlohmann::json root;
    try {
        // The two flags make bad input throw and make comments in the JSON an error.
        root = nlohmann::json::parse(text.begin(), text.end(), nullptr, true, false);
    } catch (const nlohmann::json::exception&) {
        std::throw_with_nested(UpdateFormatError("El manifiesto de actualizacion no es JSON valido"));
    }
    if (!root.is_object()) throw UpdateFormatError(std::string(Incomplete));
    UpdateManifest manifest;
    manifest.Version = Text(root, "version");
    manifest.InstallerFileName = Text(root, "installer");
    manifest.InstallerSha256 = common::Text::ToLowerAscii(Text(root, "sha256"));
    // Notes are optional: when they are absent or not a string, the member keeps its default and
    // the manifest is still accepted.
    if (const auto notes = root.find("notes"); notes != root.end() && notes->is_string()) manifest.Notes = notes->get<std::string>();
    // Called only for its exception; the split result is dropped.
    SplitOrThrow(manifest.Version);
    // Only a plain name: "." and ".." would leave the staging folder too.
    if (!common::DataFolder::IsPlainFileName(manifest.InstallerFileName))
        throw UpdateFormatError("El instalador del manifiesto debe ser un nombre de fichero, sin carpetas");
    return manifest;
}

std::string UpdateManifest::Sha256OfBytes(std::string_view bytes) {
    Sha256 sha;
    sha.Add(bytes.data(), bytes.size());
    return sha.Finish();
}

std::string UpdateManifest::Sha256Of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw common::Error(fmt::format("No se pudo leer \"{}\".", file.string()));
    Sha256 sha;
    std::array<char, 65536> buffer{};
    while (in) {
        in.read(buffer.data(), buffer.size());
        // The last read usually sets the end flag with bytes still delivered, so gcount is used
        // before the loop tests the stream. A file of 100000 bytes gives blocks of 65536 and
        // 34464.
        if (in.gcount() > 0) sha.Add(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end also sets the fail flag, so only bad() tells a read error from a normal
    // end.
    if (in.bad()) throw common::Error(fmt::format("No se pudo leer \"{}\".", file.string()));
    return sha.Finish();
}

std::string UpdateManifest::ToJson() const {
    nlohmann::ordered_json root;
    root["version"] = Version;
    root["installer"] = InstallerFileName;
    root["sha256"] = InstallerSha256;
    root["notes"] = Notes;
    // Invalid UTF-8, for example in the notes, is replaced by the Unicode replacement character
    // instead of making dump throw. The ordered type keeps the keys in the order written above.
    return root.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void UpdateManifest::Publish(const std::filesystem::path& installer, const std::filesystem::path& folder) const {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    fs::copy_file(installer, folder / InstallerFileName, fs::copy_options::overwrite_existing);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Removes the other published archives but leaves files with different names alone. The
        // name comparison ignores letter case, like the pattern, so the archive just copied stays.
        if (entry.is_regular_file() && IsPublishedArchive(name) && !common::Text::EqualsIgnoreCase(name, InstallerFileName))
            fs::remove(entry.path());
    }
    // Written last, so when the new manifest appears its archive is already in the folder.
    common::AtomicFile::WriteText(folder / std::string(FileName), ToJson());
}

}  // namespace vc::core::updates
