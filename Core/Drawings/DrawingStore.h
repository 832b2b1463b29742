#pragma once
// The drawings file: one JSON object from symbol to the array of its drawings.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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
    };

    // "#" and six hexadecimal digits, either case.
    static bool IsHexColor(std::string_view text) noexcept;

    // The whole file; a missing file is an empty map. A file that cannot be read or parsed, or
    // whose root is not an object, is kept aside and never overwritten, and gives an empty map.
    static Loaded LoadWithWarning(const std::filesystem::path& path);
    static DrawingMap Load(const std::filesystem::path& path) { return LoadWithWarning(path).Drawings; }

    // Writes every symbol with at least one drawing through "<stem>.tmp" and a rename; creates the
    // folder. Raises an Error with the file system's message on failure.
    static void Save(const std::filesystem::path& path, const DrawingMap& map);

    static std::string ToText(const DrawingMap& map);
    static void Serialize(common::JsonWriter& writer, const Drawing& drawing);

    // "RECTANGLE" for a value outside the enumeration.
    static std::string_view KindName(DrawingKind kind) noexcept;
    static std::optional<DrawingKind> ParseKind(std::string_view name) noexcept;

    // None when the element is not a valid drawing object.
    static std::optional<Drawing> Parse(const common::JsonValue& element);
    static DrawingStyle ParseStyle(const common::JsonValue& element);
};

}  // namespace vc::core::drawings
