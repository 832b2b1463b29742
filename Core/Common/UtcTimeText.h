#pragma once
// UTC instants as text: written "yyyy-MM-ddTHH:mm:ssZ" (whole seconds); read from the ISO form
// (with 'T' or a blank, optional seconds and fraction, optional "Z" or "+HH:mm" offset, UTC when
// no zone is given) or the Spanish "d/M/yyyy H:mm[:ss]" form. The JSON codec of an optional
// instant writes null for none and reads a text that does not parse as none (leniently).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/JsonCodec.h"

namespace vc::core::common {

struct UtcTimeText {
    static std::string Format(std::chrono::sys_seconds t);
    static std::optional<std::chrono::sys_seconds> Parse(std::string_view text) noexcept;
};

template <>
struct JsonCodec<std::optional<std::chrono::sys_seconds>> {
    static constexpr JsonValueKind Kind = JsonValueKind::String;
    static void Write(JsonWriter& w, const std::optional<std::chrono::sys_seconds>& v) {
        if (v)
            w.String(UtcTimeText::Format(*v));
        else
            w.Null();
    }
    static std::optional<std::chrono::sys_seconds> Read(const JsonValue& v, std::string_view key) {
        if (json_detail::IsNull(v)) return std::nullopt;
        const std::string* s = json_detail::AsString(v);
        if (!s) json_detail::ThrowWrongKind(key, Kind);
        auto t = UtcTimeText::Parse(*s);
        if (!t) json_detail::ThrowWrongKind(key, Kind);
        return t;
    }
    static std::optional<std::optional<std::chrono::sys_seconds>> TryRead(const JsonValue& v) {
        const std::string* s = json_detail::AsString(v);
        if (!s) return std::nullopt;
        auto t = UtcTimeText::Parse(*s);
        if (!t) return std::nullopt;
        return t;
    }
};

}  // namespace vc::core::common
