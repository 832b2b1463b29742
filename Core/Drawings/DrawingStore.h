#pragma once
// The drawings file: one JSON object from symbol to the array of its drawings.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/JsonValue.h"
#include "Core/Drawings/DrawingMap.h"

namespace vc::core::common {
class JsonWriter;
}

namespace vc::core::drawings {

class DrawingStore {
public:
    static constexpr const char* FileName = "drawings.json";

    struct Loaded {
        DrawingMap Drawings;
        // Spanish text for the user when the file existed but could not be used (it was moved
        // aside as "<name>.corrupt-<time>"); empty otherwise.
        std::string Warning;
        // What the file holds that was not read, by symbol: an array of the drawings refused, or a
        // value that is no list. A save puts it back (null when there is none).
        std::shared_ptr<const common::JsonValue> Unread;
    };

    // A drawing point must lie between 1970 and the end of year 9999 and within this price.
    static constexpr double MaxPointTime = 253402300799;
    static constexpr double MaxPointPrice = 1e12;

    // "#" and six hexadecimal digits, either case.
    static bool IsHexColor(std::string_view text) noexcept;

    // The whole file; a missing file is an empty map. A file that cannot be read or parsed, or
    // that is no drawings file (its root is not an object, or none of its members is a list that is
    // empty or holds an object), is kept aside and never overwritten, and gives an empty map. A
    // drawing refused, and a style value replaced, are told (StoredValues). A save not in the file
    // yet (waiting, being written, or failed: JsonFile::LoadSaved) is read in its place.
    static Loaded LoadWithWarning(const std::filesystem::path& path);
    static DrawingMap Load(const std::filesystem::path& path) { return LoadWithWarning(path).Drawings; }

    // Hands every symbol with at least one drawing to the file's writer thread (BackgroundSaves),
    // which writes it through "<stem>.tmp" and a rename and creates the folder; returns at once. A
    // failure leaves the previous file whole and is told there.
    static void Save(const std::filesystem::path& path, const DrawingMap& map);
    // The same, putting back what a load left unread (Loaded::Unread).
    static void Save(const std::filesystem::path& path, const DrawingMap& map,
                     const std::shared_ptr<const common::JsonValue>& unread);

    static std::string ToText(const DrawingMap& map);
    static void Serialize(common::JsonWriter& writer, const Drawing& drawing);

    // "RECTANGLE" for a value outside the enumeration.
    static std::string_view KindName(DrawingKind kind) noexcept;
    static std::optional<DrawingKind> ParseKind(std::string_view name) noexcept;

    // None when the element is not a valid drawing object; then `refusal` says why. `notes` gets
    // one phrase per value replaced by its default or brought into its range.
    static std::optional<Drawing> Parse(const common::JsonValue& element, std::string* refusal = nullptr,
                                        std::vector<std::string>* notes = nullptr);
    static DrawingStyle ParseStyle(const common::JsonValue& element, std::vector<std::string>* notes = nullptr);
};

}  // namespace vc::core::drawings
