/*
 * Cuts a message into its NUL-ended fields and turns them into numbers. ReadView is the single
 * place that advances through the text; the typed readers and Skip all go through it, so the
 * position counts every field, read or skipped. Fields must be read in the order they were
 * written, and the views point into the message, whose bytes must outlive them.
 */
#include "Ibkr/TwsFieldReader.h"

#include <charconv>
#include <cstring>

#include <fmt/format.h>

#include "Ibkr/TwsProtocol.h"
#include "Ibkr/TwsReadError.h"

namespace vc::ibkr {

namespace {

// std::from_chars ignores the locale and takes no leading space or plus sign. Checking ptr against
// end refuses trailing text: "12a" stops at the "a" and fails. A number too large for T fails
// through ec.
template <class T>
bool ParseWhole(std::string_view text, T& value) noexcept {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

}  // namespace

std::string_view TwsFieldReader::ReadView() {
    // An empty field is still legal here, as its NUL remains in rest_. For "5\0\0" the calls give
    // "5", then an empty view, and the third one throws after field 2.
    if (rest_.empty()) throw TwsReadError(fmt::format("faltan campos: el mensaje termina tras el campo {}", position_));
    const void* nul = std::memchr(rest_.data(), '\0', rest_.size());
    const std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - rest_.data()) : rest_.size();
    const std::string_view field = rest_.substr(0, length);
    // A last field without its NUL is taken up to the end of the message.
    rest_.remove_prefix(nul ? length + 1 : length);
    // Counted before the number is parsed, so Fail names the field at fault, counting from 1.
    ++position_;
    return field;
}

std::int32_t TwsFieldReader::ReadInt() {
    const std::string_view field = ReadView();
    if (field.empty()) return 0;
    std::int32_t value = 0;
    if (!ParseWhole(field, value)) Fail(field, "un número entero");
    return value;
}

// Keeps "not given" apart from a true 0, which ReadInt merges.
std::int32_t TwsFieldReader::ReadIntMax() {
    const std::string_view field = ReadView();
    if (field.empty()) return TwsProtocol::UnsetInt;
    std::int32_t value = 0;
    if (!ParseWhole(field, value)) Fail(field, "un número entero");
    return value;
}

std::int64_t TwsFieldReader::ReadLong() {
    const std::string_view field = ReadView();
    if (field.empty()) return 0;
    std::int64_t value = 0;
    if (!ParseWhole(field, value)) Fail(field, "un número entero");
    return value;
}

double TwsFieldReader::ReadDouble() {
    const std::string_view field = ReadView();
    if (field.empty()) return 0;
    double value = 0;
    if (!ParseWhole(field, value)) Fail(field, "un número");
    return value;
}

double TwsFieldReader::ReadDoubleMax() {
    const std::string_view field = ReadView();
    if (field.empty()) return TwsProtocol::UnsetDouble;
    double value = 0;
    if (!ParseWhole(field, value)) Fail(field, "un número");
    return value;
}

double TwsFieldReader::ReadDecimal() {
    // The gateway's unset Decimal is written as one of these integers; read as numbers, a size
    // of 9.2e18 contracts would reach trades, bars, positions and fills.
    constexpr double UnsetLongMark = 9223372036854775808.0;  // 2^63: INT64_MAX and |INT64_MIN| as doubles
    constexpr double UnsetIntMark = 2147483647.0;
    const std::string_view field = ReadView();
    if (field.empty()) return TwsProtocol::UnsetDouble;
    double value = 0;
    if (!ParseWhole(field, value)) Fail(field, "una cantidad decimal");
    // Exact comparison works: 9223372036854775807 has no double of its own and parses to 2^63,
    // while 2147483647 is held exactly.
    if (value == UnsetLongMark || value == -UnsetLongMark || value == UnsetIntMark) return TwsProtocol::UnsetDouble;
    return value;
}

bool TwsFieldReader::ReadBool() { return ReadInt() != 0; }

// A count beyond the fields left ends in ReadView's error.
void TwsFieldReader::Skip(std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) ReadView();
}

void TwsFieldReader::Fail(std::string_view field, std::string_view what) const {
    constexpr std::size_t shown = 40;
    const std::string text = field.size() > shown ? std::string(field.substr(0, shown)) + "…" : std::string(field);
    throw TwsReadError(fmt::format("el campo {} ('{}') no es {}", position_, text, what));
}

}  // namespace vc::ibkr
