#pragma once
// The one JSON writer of the program. Every file the program writes goes through it:
//  - indented layout: two spaces per level, one member or element per line, "\n" between lines,
//    no line break after the last bracket; compact layout: no white space at all;
//  - strings: printable ASCII unchanged except " \ & ' + < > ` (as \uXXXX, or \\ for the
//    backslash), \b \t \n \f \r, every other control character, U+007F and everything above it
//    as \uXXXX with upper-case hex (UTF-16 units, so a character beyond the BMP is two escapes);
//    bytes that are not valid UTF-8 are written as U+FFFD;
//  - numbers: the shortest digits that read back to the same value, plain notation for
//    decimal exponents -3..17 (-3..9 for single precision), else d.dddE+XX; integral values
//    carry no ".0". NaN and infinities cannot be written: a JsonError, and no text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/JsonValue.h"

namespace vc::core::common {

enum class JsonLayout {
    Indented,
    Compact,
};

enum class JsonEscaping {
    Strict,   // the program's form above
    Relaxed,  // for files whose format keeps text as it is: characters beyond ASCII and & ' + < > `
              // are written unescaped (as UTF-8), '"' as \"
};

class JsonWriter {
public:
    explicit JsonWriter(JsonLayout layout = JsonLayout::Indented, JsonEscaping escaping = JsonEscaping::Strict)
        : layout_(layout), escaping_(escaping) {}

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(std::string_view name);

    void Integer(std::int64_t value);
    void Unsigned(std::uint64_t value);
    void Number(double value);
    void Single(float value);
    void Boolean(bool value);
    void String(std::string_view text);
    void Null();

    // A whole value tree, members in their stored order.
    void Value(const JsonValue& value);

    // The finished text; a JsonError when a container is still open or nothing was written.
    std::string Take();

    static std::string NumberText(double value);
    static std::string SingleText(float value);
    static void AppendEscaped(std::string& out, std::string_view text,
                              JsonEscaping escaping = JsonEscaping::Strict);

    // A whole tree as text.
    static std::string Write(const JsonValue& value, JsonLayout layout = JsonLayout::Indented);

private:
    struct Level {
        bool IsObject;
        bool HasItems;
    };

    void BeforeValue();
    void Open(char bracket, bool isObject);
    void Close(char bracket, bool isObject);
    void NewLine(size_t depth);

    JsonLayout layout_;
    JsonEscaping escaping_;
    std::string out_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
    bool done_ = false;
};

}  // namespace vc::core::common
