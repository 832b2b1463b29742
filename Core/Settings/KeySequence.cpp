/*
 * Reduces the ways of writing a key combination to one text. Normalize splits at the plus signs,
 * names each piece through the alias tables or by letter case, gathers modifiers as flags beside a
 * single key, and rebuilds the text in fixed order. HotkeyStore compares the results as plain
 * strings, so a change in the naming must hold for bindings and pressed keys alike.
 */
#include "Core/Settings/KeySequence.h"

#include <vector>

#include "Core/Common/Text.h"

namespace vc::core::settings {

namespace {

using common::Text;

// Code points of a UTF-8 text (bytes that are not UTF-8 pass as single units).
std::vector<std::string> Characters(std::string_view s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length: 0xC3 starts a pair. The bytes after it
        // are not checked.
        size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        // A character cut off by the end of the text is taken one byte at a time.
        if (i + n > s.size()) n = 1;
        out.emplace_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// Letter case of ASCII and Latin-1 letters (the keys a keyboard names).
std::string ChangeCase(const std::string& ch, bool upper) {
    if (ch.size() == 1) return upper ? Text::ToUpperAscii(ch) : Text::ToLowerAscii(ch);
    if (ch.size() == 2 && static_cast<unsigned char>(ch[0]) == 0xC3) {
        const auto b = static_cast<unsigned char>(ch[1]);  // U+00C0..U+00FF
        std::string out = ch;
        // The two cases lie 0x20 apart in the second byte: é (C3 A9) becomes É (C3 89). The
        // excluded 0xB7 and 0x97 are the division and multiplication signs, which have no case.
        if (upper && b >= 0xA0 && b <= 0xBE && b != 0xB7) out[1] = static_cast<char>(b - 0x20);
        if (!upper && b >= 0x80 && b <= 0x9E && b != 0x97) out[1] = static_cast<char>(b + 0x20);
        return out;
    }
    return ch;
}

// A piece without an alias gets a capital first character and lower case after it: "f11" gives
// "F11" and "pageDOWN" gives "Pagedown".
std::string Canonical(std::string_view piece) {
    const std::string lower = Text::ToLowerAscii(piece);
    for (const auto& [alias, name] : KeySequence::Aliases)
        if (lower == alias) return std::string(name);
    for (const auto& [alias, name] : KeySequence::SpaceAliases)
        if (lower == alias) return std::string(name);
    const std::vector<std::string> chars = Characters(piece);
    std::string out;
    for (size_t i = 0; i < chars.size(); ++i) out += ChangeCase(chars[i], i == 0);
    return out;
}

}  // namespace

std::string KeySequence::Normalize(std::string_view text) {
    if (Text::IsBlank(text)) return {};
    std::array<bool, ModifierOrder.size()> modifiers{};
    std::string key;
    size_t start = 0;
    while (true) {
        const size_t plus = text.find('+', start);
        const std::string_view piece = Text::Trim(text.substr(start, plus == std::string_view::npos ? text.npos : plus - start));
        // One empty piece voids the whole text, so "Ctrl++" is invalid and a plus sign cannot
        // itself be the key.
        if (piece.empty()) return {};
        const std::string name = Canonical(piece);
        bool isModifier = false;
        // A repeated modifier sets the same flag again: "ctrl+control+w" gives "Ctrl+W".
        for (size_t m = 0; m < ModifierOrder.size(); ++m)
            if (name == ModifierOrder[m]) modifiers[m] = isModifier = true;
        if (!isModifier) {
            if (!key.empty()) return {};
            key = name;
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    // Modifiers alone, such as "Ctrl+Shift", are no sequence.
    if (key.empty()) return {};
    std::string out;
    for (size_t m = 0; m < ModifierOrder.size(); ++m)
        if (modifiers[m]) {
            out += ModifierOrder[m];
            out += '+';
        }
    return out + key;
}

}  // namespace vc::core::settings
