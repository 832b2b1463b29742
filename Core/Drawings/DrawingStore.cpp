/*
 * Converts drawings between memory and a JSON file without losing what it cannot use. Loading
 * checks each element with Parse: accepted drawings go to the map, while refused ones and values
 * that are no list are gathered by symbol in Unread, and the caller passes that back to Save so
 * they return to the file. Saving builds the whole text first and then queues it for a background
 * write. Faulty style and flag values are replaced and noted, whereas a bad kind or point refuses
 * the whole drawing.
 */
#include "Core/Drawings/DrawingStore.h"

#include "Core/Common/BackgroundSaves.h"

#include <array>
#include <cctype>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Common/StoredValues.h"
#include "Core/Common/Text.h"
#include "Core/Drawings/DrawingKinds.h"

namespace fs = std::filesystem;

namespace vc::core::drawings {

namespace {

// The same Spanish noun goes to the loading and the saving calls.
constexpr std::string_view What = "los dibujos";
// A symbol named twice: its last list would drop the drawings of the others.
const common::JsonFile::Rules Records{.HoldsRecords = common::JsonFile::RootMember};

// These names are the file format, separate from the enumerators' own names. Renaming one makes
// existing drawings of that kind unreadable, and both KindName and ParseKind search this table.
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
        // Solid and any value outside the enumeration are both written as SOLID.
        default: return "SOLID";
    }
}

// Takes the name in any letter case, or the enumerator's number as text. Unknown text also gives
// Solid, so the caller has to tell a real solid from a fallback.
DrawingLineStyle ParseLineStyle(std::string_view text) noexcept {
    using common::Text;
    if (Text::EqualsIgnoreCase(text, "Dashed") || text == "1") return DrawingLineStyle::Dashed;
    if (Text::EqualsIgnoreCase(text, "Dotted") || text == "2") return DrawingLineStyle::Dotted;
    return DrawingLineStyle::Solid;
}

std::string ColorOr(const common::JsonValue& style, const char* key, const char* fallback,
                    std::vector<std::string>* notes) {
    const auto it = style.find(key);
    // A missing colour is normal and takes the fallback silently; only a present but unusable
    // value earns a note.
    if (it == style.end()) return fallback;
    if (it->is_string() && DrawingStore::IsHexColor(it->get_ref<const std::string&>())) return it->get<std::string>();
    if (notes)
        notes->push_back(fmt::format("«style › {}» vale {}, que no es un color #rrggbb; se usa \"{}\"", key,
                                     common::StoredValues::Shown(*it), fallback));
    return fallback;
}

std::string Number(double x) { return common::JsonWriter::NumberText(x); }

// A drawings file: lists of drawing objects by symbol. Anything else is another document, kept
// aside rather than emptied by the next save.
bool IsDrawingsDocument(const common::JsonValue& root) {
    return common::JsonFile::IsListsByName(root, [](const common::JsonValue& e) { return e.is_object(); });
}

}  // namespace

bool DrawingStore::IsHexColor(std::string_view text) noexcept {
    if (text.size() != 7 || text[0] != '#') return false;
    // The cast matters: isxdigit is undefined for negative values, which a byte of non-ASCII text
    // can be where char is signed.
    for (char c : text.substr(1))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string_view DrawingStore::KindName(DrawingKind kind) noexcept {
    for (const auto& [k, name] : KindNames)
        if (k == kind) return name;
    return "RECTANGLE";
}

// The match is exact and case-sensitive, unlike that of line styles, so "long_position" is not
// found.
std::optional<DrawingKind> DrawingStore::ParseKind(std::string_view name) noexcept {
    for (const auto& [k, n] : KindNames)
        if (n == name) return k;
    return std::nullopt;
}

DrawingStyle DrawingStore::ParseStyle(const common::JsonValue& element, std::vector<std::string>* notes) {
    // Starts from the defaults, so a member that is absent or unusable leaves its default in
    // place.
    DrawingStyle style;
    if (!element.is_object()) {
        if (notes)
            notes->push_back(common::StoredValues::WrongKind("style", element, common::JsonValueKind::Record,
                                                             "el estilo por defecto"));
        return style;
    }
    style.Color = ColorOr(element, "color", DrawingStyle::DefaultColor, notes);
    if (const auto it = element.find("width"); it != element.end()) {
        if (const auto width = common::json_detail::AsFiniteNumber(*it)) {
            // An out-of-range width is brought to the nearest limit rather than discarded, and the
            // comparison below notes it only if the clamp changed it.
            style.Width = std::clamp(*width, DrawingStyle::MinWidth, DrawingStyle::MaxWidth);
            if (notes && style.Width != *width)
                notes->push_back(common::StoredValues::Replaced("style › width", *it, Number(style.Width),
                                                                {.Minimum = DrawingStyle::MinWidth,
                                                                 .Maximum = DrawingStyle::MaxWidth}));
        } else if (notes) {
            notes->push_back(common::StoredValues::WrongKind("style › width", *it, common::JsonValueKind::Number,
                                                             Number(style.Width)));
        }
    }
    if (const auto it = element.find("line_style"); it != element.end()) {
        const std::string* text = common::json_detail::AsString(*it);
        if (text) style.LineStyle = ParseLineStyle(*text);
        // Solid can be the stored choice or the result of unreadable input. "solid" and "0" count
        // as chosen; "wavy", or a JSON number instead of text, ends as Solid with a note.
        const bool solid = text && (common::Text::EqualsIgnoreCase(*text, "Solid") || *text == "0");
        if (notes && style.LineStyle == DrawingLineStyle::Solid && !solid)
            notes->push_back(fmt::format("«style › line_style» vale {}, que no es SOLID, DASHED ni DOTTED; se usa "
                                         "\"SOLID\"",
                                         common::StoredValues::Shown(*it)));
    }
    style.TextColor = ColorOr(element, "text_color", DrawingStyle::DefaultTextColor, notes);
    return style;
}

std::optional<Drawing> DrawingStore::Parse(const common::JsonValue& element, std::string* refusal,
                                           std::vector<std::string>* notes) {
    // Each check returns through this helper, so the first failure ends the parse and is the
    // single reason reported. A caller may pass null when it does not want the reason.
    const auto refuse = [&](std::string why) -> std::optional<Drawing> {
        if (refusal) *refusal = std::move(why);
        return std::nullopt;
    };
    if (!element.is_object())
        return refuse(fmt::format("vale {}, que no es un objeto", common::StoredValues::Shown(element)));
    const auto kindIt = element.find("kind");
    if (kindIt == element.end()) return refuse("no tiene «kind»");
    // A kind that is not text becomes the same empty result as an unknown name, and both are
    // refused below.
    const auto kind = kindIt->is_string() ? ParseKind(kindIt->get_ref<const std::string&>()) : std::nullopt;
    if (!kind)
        return refuse(fmt::format("tiene «kind» {}, que no es un tipo de dibujo", common::StoredValues::Shown(*kindIt)));

    const auto pointsIt = element.find("points");
    if (pointsIt == element.end() || !pointsIt->is_array()) return refuse("no tiene una lista «points»");
    std::vector<DrawingPoint> points;
    for (const auto& p : *pointsIt) {
        // The order of the tests matters: the array and its size are checked before p[0] and p[1]
        // are touched.
        if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
            return refuse(
                fmt::format("tiene el punto {}, que no es un par [tiempo, precio]", common::StoredValues::Shown(p)));
        const double time = p[0].get<double>(), price = p[1].get<double>();
        // Both limits are inclusive. Time may not be negative, but price may, since its limit
        // applies to the magnitude. One point outside refuses the entire drawing instead of being
        // dropped, which would change its shape.
        if (!std::isfinite(time) || !std::isfinite(price) || !(time >= 0 && time <= MaxPointTime) ||
            !(std::fabs(price) <= MaxPointPrice))
            return refuse(fmt::format("tiene el punto {}, fuera de las fechas y precios de un gráfico",
                                      common::StoredValues::Shown(p)));
        points.push_back({time, price});
    }
    // The count must match exactly: a TREND_LINE with three points is refused just as one with a
    // single point is.
    if (static_cast<int>(points.size()) != DrawingKinds::PointsNeeded(*kind))
        return refuse(fmt::format("tiene {} puntos y un «{}» necesita {}", points.size(), KindName(*kind),
                                  DrawingKinds::PointsNeeded(*kind)));

    Drawing d;
    d.Kind = *kind;
    d.Points = MakePoints(std::move(points));
    // Beyond this point nothing refuses the drawing; the remaining members are optional and fall
    // back to defaults.
    const auto styleIt = element.find("style");
    d.Style = styleIt != element.end() ? ParseStyle(*styleIt, notes) : DrawingStyle{};
    const auto alarmIt = element.find("alarm");
    // The alarm is on unless the file holds a literal false. A missing member gives true, and so
    // does a wrong type such as 0 or "no", the latter with a note.
    d.Alarm = alarmIt == element.end() || !(alarmIt->is_boolean() && !alarmIt->get<bool>());
    if (notes && alarmIt != element.end() && !alarmIt->is_boolean())
        notes->push_back(common::StoredValues::WrongKind("alarm", *alarmIt, common::JsonValueKind::Boolean, "true"));
    // The opposite default from the alarm: only a literal true counts, and a missing or mistyped
    // flag reads as false.
    const auto isTrue = [&](const char* key) {
        const auto it = element.find(key);
        if (notes && it != element.end() && !it->is_boolean())
            notes->push_back(common::StoredValues::WrongKind(key, *it, common::JsonValueKind::Boolean, "false"));
        return it != element.end() && it->is_boolean() && it->get<bool>();
    };
    d.AlarmFired = isTrue("alarm_fired");
    d.Locked = isTrue("locked");
    if (const auto it = element.find("text"); it != element.end()) {
        if (it->is_string())
            d.Text = it->get<std::string>();
        else if (notes)
            notes->push_back(common::StoredValues::WrongKind("text", *it, common::JsonValueKind::String, "\"\""));
    }
    return d;
}

DrawingStore::Loaded DrawingStore::LoadWithWarning(const fs::path& path) {
    Loaded result;
    const common::JsonFile::Loaded loaded =
        common::JsonFile::LoadSaved(path, What, IsDrawingsDocument, common::LogLevel::Warning, Records);
    result.Warning = loaded.Warning;
    // Without a root there is nothing to read, so the result keeps an empty map and whatever
    // warning the load gave.
    if (!loaded.Root) return result;
    common::StoredValues::Teller tell(path);
    // Collects what is refused under the same symbols as the file, so that a save can merge it
    // back.
    auto unread = std::make_shared<common::JsonValue>(common::JsonValue::object());
    for (const auto& [symbol, value] : loaded.Root->items()) {
        // The value is kept whole under its symbol, and the remaining symbols are still read.
        if (!value.is_array()) {
            tell(fmt::format("«{}» vale {}, que no es una lista de dibujos; se conserva en el fichero sin usarlo.",
                             symbol, common::StoredValues::Shown(value)));
            (*unread)[symbol] = value;
            continue;
        }
        DrawingList list;
        for (const auto& element : value) {
            // Fresh for each element, so one drawing's reason or notes never show up in the
            // message of the next.
            std::string refusal;
            std::vector<std::string> notes;
            if (auto drawing = Parse(element, &refusal, &notes)) {
                list.push_back(MakeDrawing(std::move(*drawing)));
                // Notes are told only for accepted drawings; a refused one is kept in its original
                // form, so its replaced values would not matter.
                for (const std::string& note : notes)
                    tell(fmt::format("un dibujo de «{}»: {}.", symbol, note));
                continue;
            }
            // The first refusal for a symbol creates a null value that push_back turns into an
            // array. Of three elements with a bad second one, two reach the map and one lands
            // here.
            tell(fmt::format("un dibujo de «{}» {}; se conserva en el fichero sin usarlo.", symbol, refusal));
            (*unread)[symbol].push_back(element);
        }
        // A symbol whose drawings were all refused gets no map entry and survives through Unread
        // alone.
        if (!list.empty()) result.Drawings.Set(symbol, std::move(list));
    }
    // Stays null when nothing was refused, which lets Save skip the merge.
    if (!unread->empty()) result.Unread = std::move(unread);
    return result;
}

// Writes every member, including those at their defaults. The keys and value types must stay in
// step with Parse, or a saved drawing would be refused or lose settings on the next load.
void DrawingStore::Serialize(common::JsonWriter& w, const Drawing& d) {
    w.BeginObject();
    w.Key("kind");
    w.String(KindName(d.Kind));
    w.Key("points");
    w.BeginArray();
    for (const DrawingPoint& p : d.PointList()) {
        // A point is a two-element array with time first, the order in which Parse reads it.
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
        // Removing a symbol's last drawing therefore removes its key from this text.
        if (list.empty()) continue;
        w.Key(symbol);
        w.BeginArray();
        // Null references in a list are skipped.
        for (const DrawingRef& d : list)
            if (d) Serialize(w, *d);
        w.EndArray();
    }
    w.EndObject();
    return w.Take();
}

// Writes the map alone: elements that a load set aside are not merged in by this overload.
void DrawingStore::Save(const fs::path& path, const DrawingMap& map) { Save(path, map, nullptr); }

void DrawingStore::Save(const fs::path& path, const DrawingMap& map,
                        const std::shared_ptr<const common::JsonValue>& unread) {
    // The text is complete before the hand-over, so later changes to the map cannot affect this
    // write.
    std::string text = ToText(map);
    // Puts the set-aside elements back into the new text; a null pointer means there are none.
    if (unread) text = common::JsonFile::WithUnread(text, *unread);
    // The callback captures its own copy of the path because it can run after this call has
    // returned. It applies the same document test and record rules as the load, so both agree on
    // which existing file counts as a drawings file.
    common::BackgroundSaves::Save(path, {.Naming = common::TempNaming::ReplaceExtension, .KeepOriginalCopy = true}, std::string(What),
                                  std::move(text), [path] {
                                      common::JsonFile::PrepareOverwrite(path, What, IsDrawingsDocument,
                                                                         common::LogLevel::Warning, Records);
                                  });
}

}  // namespace vc::core::drawings
