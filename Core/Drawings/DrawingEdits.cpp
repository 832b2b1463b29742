/*
 * Cleans the values entered for a drawing and applies them to a copy, leaving out the fields its
 * kind does not support.
 */
#include "Core/Drawings/DrawingEdits.h"

#include <algorithm>
#include <cctype>

#include "Core/Common/Text.h"

namespace vc::core::drawings {

namespace {

// The longest prefix of UTF-8 text that holds at most `units` UTF-16 units, never splitting a
// character.
std::string_view PrefixOfUnits(std::string_view text, std::size_t units) {
    std::size_t used = 0, i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t bytes = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A four-byte character takes two UTF-16 units, so with a limit of 3 units and two such
        // characters only the first is kept.
        const std::size_t cost = bytes == 4 ? 2 : 1;
        if (used + cost > units) break;
        used += cost;
        i = std::min(text.size(), i + bytes);
    }
    return text.substr(0, i);
}

}  // namespace

std::optional<std::string> DrawingEdits::NormalizeColor(std::string_view text) {
    std::string_view t = common::Text::Trim(text);
    while (!t.empty() && t.front() == '#') t.remove_prefix(1);
    if (t.size() != 6) return std::nullopt;
    std::string color = "#";
    for (char c : t) {
        // The cast matters: isxdigit is undefined for negative char values other than EOF.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        color.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return color;
}

double DrawingEdits::ClampWidth(double width) noexcept {
    return std::clamp(width, DrawingStyle::MinWidth, DrawingStyle::MaxWidth);
}

Drawing DrawingEdits::Apply(const Drawing& drawing, DrawingStyle style, std::string_view text, bool alarm) {
    Drawing d = drawing;
    style.Width = ClampWidth(style.Width);
    d.Style = std::move(style);
    if (!drawing.SupportsText()) return d;
    d.Text = std::string(PrefixOfUnits(common::Text::Trim(text), MaxTextLength));
    if (!drawing.SupportsAlarm()) return d;
    d.Alarm = alarm;
    // Only a switch from off to on clears the flag; changing the text or style of a drawing whose
    // alarm has sounded does not make it sound again.
    d.AlarmFired = (alarm && !drawing.Alarm) ? false : drawing.AlarmFired;
    return d;
}

}  // namespace vc::core::drawings
