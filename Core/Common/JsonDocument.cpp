/*
 * Parses JSON text after three checks on the raw characters: blank text, a NUL byte and the
 * nesting depth. Failures of these checks and of nlohmann's parser leave as a JsonError with a
 * Spanish message. One Parse overload also hooks the parser's callback, where RepeatedMembers
 * keeps a stack of the open objects and lists in step with the events, so that a repeated name can
 * be reported with its full path. Such a repeat does not stop the parse.
 */
#include "Core/Common/JsonDocument.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/Errors.h"

namespace vc::core::common {

// Counts brackets in one pass without parsing, so it also works on malformed text: {"a":[1,"]"]}
// gives 2, as the bracket inside the string is not counted.
int JsonDocument::NestingDepth(std::string_view text) noexcept {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '{':
            case '[':
                if (++depth > deepest) deepest = depth;
                break;
            case '}':
            case ']':
                // A stray closer is ignored; a negative depth would hide the nesting of what
                // follows.
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return deepest;
}

namespace {

// Follows the parse to name the members an object repeats.
class RepeatedMembers {
public:
    explicit RepeatedMembers(std::vector<JsonDocument::MemberPath>& found) : found_(found) {}

    bool Note(JsonValue::parse_event_t event, const JsonValue& parsed) {
        using Event = JsonValue::parse_event_t;
        switch (event) {
            case Event::object_start: frames_.push_back({true}); break;
            case Event::array_start: frames_.push_back({false}); break;
            case Event::key: {
                Frame& top = frames_.back();
                top.Key = parsed.get<std::string>();
                // A name enters Keys once but every repeat is reported, so three equal names give
                // two paths.
                if (std::find(top.Keys.begin(), top.Keys.end(), top.Key) != top.Keys.end()) found_.push_back(Path());
                else top.Keys.push_back(top.Key);
                break;
            }
            case Event::object_end:
            case Event::array_end:
                // Popped first, so that Completed advances the enclosing list and not the one just
                // closed.
                frames_.pop_back();
                Completed();
                break;
            case Event::value: Completed(); break;
        }
        // True keeps the value; false would make nlohmann drop it from the result.
        return true;
    }

private:
    struct Frame {
        bool Object;
        std::vector<std::string> Keys = {};
        std::string Key = {};
        std::size_t Index = 0;  // of the element being read, in a list
    };

    // A value ended: in a list, the next one is the next element.
    void Completed() {
        if (!frames_.empty() && !frames_.back().Object) ++frames_.back().Index;
    }

    JsonDocument::MemberPath Path() const {
        JsonDocument::MemberPath path;
        // List positions count from 1: in {"a":[{"b":1},{"b":1,"b":2}]} the repeat has the path a,
        // 2, b.
        for (const Frame& f : frames_) path.push_back(f.Object ? f.Key : std::to_string(f.Index + 1));
        return path;
    }

    std::vector<JsonDocument::MemberPath>& found_;
    std::vector<Frame> frames_;
};

JsonValue ParseChecked(std::string_view text, const JsonValue::parser_callback_t& callback) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        throw JsonError("El texto JSON está vacío");
    // The parser would take a NUL byte for the end of the text and ignore what follows it.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        throw JsonError(fmt::format("El texto no es JSON válido (byte nulo en el byte {})", nul + 1));
    // Runs before the parser, so text nested too deeply is refused before any value is built.
    if (JsonDocument::NestingDepth(text) > JsonDocument::MaxDepth)
        throw JsonError(fmt::format("El JSON anida objetos o listas a más de {} niveles", JsonDocument::MaxDepth));
    try {
        return JsonValue::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true,
                                /*ignore_comments=*/false);
    } catch (const nlohmann::json::parse_error& e) {
        throw JsonError(fmt::format("El texto no es JSON válido (error en el byte {})", e.byte));
    } catch (const nlohmann::json::out_of_range&) {
        throw JsonError("El JSON tiene un número que no cabe en un número de 64 bits");
    } catch (const nlohmann::json::exception&) {
        throw JsonError("El texto no es JSON válido");
    }
}

}  // namespace

JsonValue JsonDocument::Parse(std::string_view text) { return ParseChecked(text, nullptr); }

// Appends to repeated without clearing it; paths found before a parse error stay there.
JsonValue JsonDocument::Parse(std::string_view text, std::vector<MemberPath>& repeated) {
    RepeatedMembers members(repeated);
    return ParseChecked(text, [&members](int, JsonValue::parse_event_t event, JsonValue& parsed) {
        return members.Note(event, parsed);
    });
}

std::string JsonDocument::PathText(const MemberPath& path) {
    std::string text;
    for (const std::string& name : path) text += (text.empty() ? "" : " › ") + name;
    return text;
}

std::shared_ptr<const JsonValue> JsonDocument::ParseShared(std::string_view text) {
    return std::make_shared<const JsonValue>(Parse(text));
}

}  // namespace vc::core::common
