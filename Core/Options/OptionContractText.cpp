/*
 * Reads the right, expiry and multiplier of an option contract from text without throwing on
 * malformed input. The two Try methods report failure by their result and still write a fixed
 * value to the output, while the multiplier falls back to a default.
 */
#include "Core/Options/OptionContractText.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "Core/Common/Text.h"

namespace vc::core::options {

namespace {

using common::Text;

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The range covers tab, line feed, vertical tab, form feed and carriage return.
bool IsNumberWhiteSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Expects digits only and checks nothing; callers pass at most four, so the int cannot overflow.
int DigitsValue(std::string_view digits) noexcept {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// A finite number in the invariant form, or nothing.
std::optional<double> ParseInvariantNumber(std::string_view text) noexcept {
    while (!text.empty() && IsNumberWhiteSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsNumberWhiteSpace(text.back())) text.remove_suffix(1);
    // The sign is taken off by hand because from_chars does not accept a leading plus.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A digit or a decimal point must start the number: this keeps out a second sign, "inf" and "nan".
    if (text.empty() || !(IsDigit(text.front()) || text.front() == '.')) return std::nullopt;
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and accepts exponents, so "1e2" reads as 100.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // Requiring the whole text to be consumed rejects "100x" and "1,000".
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

bool OptionContractText::TryParseRight(std::string_view text, OptionRight& right) {
    // Set before any test, so a failed parse leaves Call; callers must look at the result.
    right = OptionRight::Call;
    const std::string_view word = Text::Trim(text);
    if (Text::EqualsIgnoreCase(word, "C") || Text::EqualsIgnoreCase(word, "CALL")) return true;
    if (Text::EqualsIgnoreCase(word, "P") || Text::EqualsIgnoreCase(word, "PUT")) {
        right = OptionRight::Put;
        return true;
    }
    return false;
}

bool OptionContractText::TryParseExpiry(std::string_view text, std::chrono::year_month_day& expiry) {
    using namespace std::chrono;
    expiry = year{1} / January / 1;
    if (text.size() < 8) return false;
    // Only the first eight characters count: "20261218 16:00" gives 18 December 2026.
    const std::string_view code = text.substr(0, 8);
    for (char c : code)
        if (!IsDigit(c)) return false;
    const year_month_day date{year{DigitsValue(code.substr(0, 4))}, month{static_cast<unsigned>(DigitsValue(code.substr(4, 2)))},
                              day{static_cast<unsigned>(DigitsValue(code.substr(6, 2)))}};
    // ok() refuses dates such as 20260230 but accepts year 0, hence the separate year test.
    if (!date.ok() || date.year() < year{1}) return false;
    expiry = date;
    return true;
}

double OptionContractText::ParseMultiplier(std::string_view text) {
    const std::optional<double> value = ParseInvariantNumber(text);
    // Unreadable text, zero and negative numbers all yield the default.
    return value && *value > 0 ? *value : DefaultMultiplier;
}

}  // namespace vc::core::options
