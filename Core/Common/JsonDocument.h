#pragma once
// Reading JSON text by the program's rules: exactly one value with optional white space around
// it (a leading UTF-8 byte-order mark is allowed); no comments, trailing commas, NaN or Infinity;
// strings must be valid UTF-8 with valid escapes and paired surrogates; no NUL byte anywhere; at
// most 64 levels of nested objects and arrays. In an object that repeats a key the last occurrence
// wins (at the place of the first); the parse can name every such member. Any violation is a
// JsonError with a Spanish message.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/JsonValue.h"

namespace vc::core::common {

class JsonDocument {
public:
    static constexpr int MaxDepth = 64;

    // Where a member sits: the names from the root down to it, an element of a list by its
    // position counted from 1.
    using MemberPath = std::vector<std::string>;

    static JsonValue Parse(std::string_view text);
    // The same; every member that repeats an earlier one of its object is added to `repeated`, once
    // per repetition, in document order.
    static JsonValue Parse(std::string_view text, std::vector<MemberPath>& repeated);

    // "a › 2 › b".
    static std::string PathText(const MemberPath& path);

    // The same, for code that only holds the forward declaration of JsonValue.
    static std::shared_ptr<const JsonValue> ParseShared(std::string_view text);

    // The deepest nesting of objects and arrays in the text (brackets inside strings do not count).
    static int NestingDepth(std::string_view text) noexcept;
};

}  // namespace vc::core::common
