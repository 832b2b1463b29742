#include "Core/Common/JsonDocument.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/Errors.h"

namespace vc::core::common {

int JsonDocument::NestingDepth(std::string_view text) noexcept {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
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
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return deepest;
}

JsonValue JsonDocument::Parse(std::string_view text) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        throw JsonError("El texto JSON está vacío");
    if (NestingDepth(text) > MaxDepth)
        throw JsonError(fmt::format("El JSON anida objetos o listas a más de {} niveles", MaxDepth));
    try {
        return JsonValue::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/true,
                                /*ignore_comments=*/false);
    } catch (const nlohmann::json::parse_error& e) {
        throw JsonError(fmt::format("El texto no es JSON válido (error en el byte {})", e.byte));
    } catch (const nlohmann::json::out_of_range&) {
        throw JsonError("El JSON tiene un número que no cabe en un número de 64 bits");
    } catch (const nlohmann::json::exception&) {
        throw JsonError("El texto no es JSON válido");
    }
}

std::shared_ptr<const JsonValue> JsonDocument::ParseShared(std::string_view text) {
    return std::make_shared<const JsonValue>(Parse(text));
}

}  // namespace vc::core::common
