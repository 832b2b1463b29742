/*
 * Trims the text, takes off one sign by hand and leaves the digits to std::from_chars, which
 * ignores the locale.
 */
#include "Core/Common/NumberParse.h"

#include <charconv>

namespace vc::core::common {

namespace {
bool IsWhiteSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

std::optional<double> NumberParse::Float(std::string_view text) noexcept {
    while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
    bool negative = false;
    // from_chars takes no leading plus, so the sign comes off here and goes back on at the return;
    // "-0" gives negative zero.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A digit or the decimal point must follow: no second sign, no "inf" or "nan".
    if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Leftover characters, as in "1,5", or a value beyond double's range give none, not a partial
    // number.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace vc::core::common
