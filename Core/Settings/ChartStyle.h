#pragma once
// Drawing style of a chart's candles-only view; stored in files by member name.

#include <optional>
#include <string_view>

#include "Core/Common/JsonCodec.h"

namespace vc::core::settings {

enum class ChartStyle {
    Candles = 0,
    Line = 1,
    HeikinAshi = 2,
};

struct ChartStyles {
    static std::string_view Name(ChartStyle style) noexcept;
    // A member name in exact letter case, or a member's number written as text ("2").
    static std::optional<ChartStyle> Parse(std::string_view text) noexcept;
};

}  // namespace vc::core::settings

namespace vc::core::common {

template <>
struct JsonCodec<settings::ChartStyle> {
    static constexpr JsonValueKind Kind = JsonValueKind::String;
    static void Write(JsonWriter& w, settings::ChartStyle v) { w.String(settings::ChartStyles::Name(v)); }
    static settings::ChartStyle Read(const JsonValue& v, std::string_view key) {
        if (auto style = TryRead(v)) return *style;
        json_detail::ThrowWrongKind(key, Kind);
    }
    static std::optional<settings::ChartStyle> TryRead(const JsonValue& v) {
        const std::string* s = json_detail::AsString(v);
        return s ? settings::ChartStyles::Parse(*s) : std::nullopt;
    }
};

}  // namespace vc::core::common
