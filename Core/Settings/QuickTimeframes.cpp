/*
 * Turns stored comma-separated codes into timeframe pointers and back. Resolve reads the text
 * through Parse and falls back to Default when no code is known; Add and Remove edit the resolved
 * list and pass it to Serialize. Nothing is kept between calls.
 */
#include "Core/Settings/QuickTimeframes.h"

#include <algorithm>

#include "Core/Common/Text.h"
#include "Core/Market/Timeframes.h"

namespace vc::core::settings {

using market::Timeframe;
using market::Timeframes;

std::set<std::string, std::less<>> QuickTimeframes::Parse(std::string_view text) {
    std::set<std::string, std::less<>> codes;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string_view piece =
            common::Text::Trim(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
        if (!piece.empty() && Timeframes::Find(piece)) codes.emplace(piece);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return codes;
}

QuickTimeframes::List QuickTimeframes::Resolve(std::string_view text, const Timeframe& current) {
    const auto codes = Parse(text);
    if (codes.empty()) return Default(current);
    List out;
    for (const Timeframe* tf : Timeframes::Table)
        if (codes.contains(tf->Code) || tf->Code == current.Code) out.push_back(tf);
    return out;
}

QuickTimeframes::List QuickTimeframes::Default(const Timeframe& current) {
    const auto& classic = Timeframes::Classic;
    const auto it = std::find_if(classic.begin(), classic.end(), [&](const Timeframe* t) { return t->Code == current.Code; });
    if (it != classic.end()) {
        // The last classic entry has no successor, so it is paired with the one before it; Classic
        // must hold at least two entries.
        if (it + 1 == classic.end()) return {*(it - 1), *it};
        return {*it, *(it + 1)};
    }
    // The list holds bare pointers, so the table's own entry is preferred; for an unknown code the
    // result points at the caller's object and must not outlive it.
    const Timeframe* self = Timeframes::Find(current.Code);
    if (!self) self = &current;
    for (const Timeframe* t : classic)
        if (t->Seconds > current.Seconds) return {self, t};
    return {self};
}

std::string QuickTimeframes::Serialize(const List& timeframes) {
    std::string out;
    for (const Timeframe* tf : Timeframes::Table) {
        const bool present =
            std::any_of(timeframes.begin(), timeframes.end(), [&](const Timeframe* t) { return t && t->Code == tf->Code; });
        if (!present) continue;
        if (!out.empty()) out += ',';
        out += tf->Code;
    }
    return out;
}

std::string QuickTimeframes::Add(std::string_view text, const Timeframe& current, const Timeframe& timeframe) {
    List list = Resolve(text, current);
    // Neither position nor a duplicate matters here: Serialize walks the table and writes each
    // present code once.
    list.push_back(&timeframe);
    return Serialize(list);
}

std::string QuickTimeframes::Remove(std::string_view text, const Timeframe& current, const Timeframe& timeframe) {
    List list = Resolve(text, current);
    // Removing the last code gives an empty text, which Resolve reads as the default list; a
    // removed current timeframe comes back at the next Resolve for it.
    std::erase_if(list, [&](const Timeframe* t) { return t->Code == timeframe.Code; });
    return Serialize(list);
}

}  // namespace vc::core::settings
