#include "Core/Drawings/DrawingStore.h"

#include <array>
#include <cctype>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Common/Text.h"
#include "Core/Drawings/DrawingKinds.h"

namespace fs = std::filesystem;

namespace vc::core::drawings {

namespace {

constexpr std::string_view What = "los dibujos";

constexpr std::array<std::pair<DrawingKind, std::string_view>, 8> KindNames = {{
    {DrawingKind::HorizontalLine, "HORIZONTAL_LINE"},
    {DrawingKind::HorizontalRay, "HORIZONTAL_RAY"},
    {DrawingKind::TrendLine, "TREND_LINE"},
    {DrawingKind::FibRetracement, "FIB_RETRACEMENT"},
    {DrawingKind::FibExtension, "FIB_EXTENSION"},
    {DrawingKind::Rectangle, "RECTANGLE"},
    {DrawingKind::Long, "LONG_POSITION"},
    {DrawingKind::Short, "SHORT_POSITION"},
}};

std::string_view LineStyleName(DrawingLineStyle style) noexcept {
    switch (style) {
        case DrawingLineStyle::Dashed: return "DASHED";
        case DrawingLineStyle::Dotted: return "DOTTED";
        default: return "SOLID";
    }
}

DrawingLineStyle ParseLineStyle(std::string_view text) noexcept {
    using common::Text;
    if (Text::EqualsIgnoreCase(text, "Dashed") || text == "1") return DrawingLineStyle::Dashed;
    if (Text::EqualsIgnoreCase(text, "Dotted") || text == "2") return DrawingLineStyle::Dotted;
    return DrawingLineStyle::Solid;
}

std::string ColorOr(const common::JsonValue& style, const char* key, const char* fallback) {
    const auto it = style.find(key);
    if (it != style.end() && it->is_string() && DrawingStore::IsHexColor(it->get_ref<const std::string&>()))
        return it->get<std::string>();
    return fallback;
}

}  // namespace

bool DrawingStore::IsHexColor(std::string_view text) noexcept {
    if (text.size() != 7 || text[0] != '#') return false;
    for (char c : text.substr(1))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string_view DrawingStore::KindName(DrawingKind kind) noexcept {
    for (const auto& [k, name] : KindNames)
        if (k == kind) return name;
    return "RECTANGLE";
}

std::optional<DrawingKind> DrawingStore::ParseKind(std::string_view name) noexcept {
    for (const auto& [k, n] : KindNames)
        if (n == name) return k;
    return std::nullopt;
}

DrawingStyle DrawingStore::ParseStyle(const common::JsonValue& element) {
    DrawingStyle style;
    if (!element.is_object()) return style;
    style.Color = ColorOr(element, "color", DrawingStyle::DefaultColor);
    if (const auto it = element.find("width"); it != element.end() && it->is_number()) {
        const double width = it->get<double>();
        if (std::isfinite(width)) style.Width = std::clamp(width, DrawingStyle::MinWidth, DrawingStyle::MaxWidth);
    }
    if (const auto it = element.find("line_style"); it != element.end() && it->is_string())
        style.LineStyle = ParseLineStyle(it->get_ref<const std::string&>());
    style.TextColor = ColorOr(element, "text_color", DrawingStyle::DefaultTextColor);
    return style;
}

std::optional<Drawing> DrawingStore::Parse(const common::JsonValue& element) {
    if (!element.is_object()) return std::nullopt;
    const auto kindIt = element.find("kind");
    if (kindIt == element.end() || !kindIt->is_string()) return std::nullopt;
    const auto kind = ParseKind(kindIt->get_ref<const std::string&>());
    if (!kind) return std::nullopt;

    const auto pointsIt = element.find("points");
    if (pointsIt == element.end() || !pointsIt->is_array()) return std::nullopt;
    std::vector<DrawingPoint> points;
    for (const auto& p : *pointsIt) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) return std::nullopt;
        const double time = p[0].get<double>(), price = p[1].get<double>();
        if (!std::isfinite(time) || !std::isfinite(price)) return std::nullopt;
        points.push_back({time, price});
    }
    if (static_cast<int>(points.size()) != DrawingKinds::PointsNeeded(*kind)) return std::nullopt;

    Drawing d;
    d.Kind = *kind;
    d.Points = MakePoints(std::move(points));
    const auto styleIt = element.find("style");
    d.Style = styleIt != element.end() ? ParseStyle(*styleIt) : DrawingStyle{};
    const auto alarmIt = element.find("alarm");
    d.Alarm = alarmIt == element.end() || !(alarmIt->is_boolean() && !alarmIt->get<bool>());
    const auto isTrue = [&](const char* key) {
        const auto it = element.find(key);
        return it != element.end() && it->is_boolean() && it->get<bool>();
    };
    d.AlarmFired = isTrue("alarm_fired");
    d.Locked = isTrue("locked");
    if (const auto it = element.find("text"); it != element.end() && it->is_string()) d.Text = it->get<std::string>();
    return d;
}

DrawingStore::Loaded DrawingStore::LoadWithWarning(const fs::path& path) {
    Loaded result;
    const common::JsonFile::Loaded loaded = common::JsonFile::Load(path, What, common::JsonFile::IsObject);
    result.Warning = loaded.Warning;
    if (!loaded.Root) return result;
    for (const auto& [symbol, value] : loaded.Root->items()) {
        if (!value.is_array()) continue;
        DrawingList list;
        for (const auto& element : value)
            if (auto drawing = Parse(element)) list.push_back(MakeDrawing(std::move(*drawing)));
        if (!list.empty()) result.Drawings.Set(symbol, std::move(list));
    }
    return result;
}

void DrawingStore::Serialize(common::JsonWriter& w, const Drawing& d) {
    w.BeginObject();
    w.Key("kind");
    w.String(KindName(d.Kind));
    w.Key("points");
    w.BeginArray();
    for (const DrawingPoint& p : d.PointList()) {
        w.BeginArray();
        w.Number(p.Time);
        w.Number(p.Price);
        w.EndArray();
    }
    w.EndArray();
    w.Key("style");
    w.BeginObject();
    w.Key("color");
    w.String(d.Style.Color);
    w.Key("width");
    w.Number(d.Style.Width);
    w.Key("line_style");
    w.String(LineStyleName(d.Style.LineStyle));
    w.Key("text_color");
    w.String(d.Style.TextColor);
    w.EndObject();
    w.Key("alarm");
    w.Boolean(d.Alarm);
    w.Key("alarm_fired");
    w.Boolean(d.AlarmFired);
    w.Key("text");
    w.String(d.Text);
    w.Key("locked");
    w.Boolean(d.Locked);
    w.EndObject();
}

std::string DrawingStore::ToText(const DrawingMap& map) {
    common::JsonWriter w;
    w.BeginObject();
    for (const auto& [symbol, list] : map.Entries()) {
        if (list.empty()) continue;
        w.Key(symbol);
        w.BeginArray();
        for (const DrawingRef& d : list)
            if (d) Serialize(w, *d);
        w.EndArray();
    }
    w.EndObject();
    return w.Take();
}

void DrawingStore::Save(const fs::path& path, const DrawingMap& map) {
    const std::string text = ToText(map);
    common::JsonFile::PrepareOverwrite(path, What, common::JsonFile::IsObject);
    common::AtomicFile::WriteText(path, text, {.Naming = common::TempNaming::ReplaceExtension});
}

}  // namespace vc::core::drawings
