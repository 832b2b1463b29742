/*
 * Parses the tick server's answer in one forward pass and turns its rows into ticks. Read walks
 * the nested arrays and the Scanner supplies the characters, numbers and errors. Malformed JSON
 * throws and ends the whole read, so no partial result comes back, while a well-formed row with
 * unusable values is only counted and passed over. Numbers too large for a double become infinite,
 * which lets the row checks deal with them instead of the parser.
 */
#include "Core/History/TickJson.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "Core/Common/Errors.h"

namespace vc::core::history {

namespace {

using common::JsonError;

// A row's first five elements; absent for null, missing or (after reading) not finite.
struct Row {
    std::optional<double> Values[5];
    // Counts the elements past the fifth too, so it can exceed the size of Values.
    int Count = 0;
    bool NullAmongFirstThree = false;
};

// A cursor over text it does not own: the body must outlive it. Nothing moves backwards, and each
// error leaves through Fail, which throws.
class Scanner {
public:
    explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()), begin_(text.data()) {
        // Skips a UTF-8 byte order mark, which the grammar below would reject as an unexpected
        // character. begin_ stays before it, so reported positions count those three bytes.
        if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
            static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
            p_ += 3;
    }

    void SkipSpace() noexcept {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    bool AtEnd() const noexcept { return p_ >= end_; }
    // The '\0' at the end matches none of the characters the callers look for, so truncated input
    // ends in Fail without a separate end check.
    char Peek() const noexcept { return p_ < end_ ? *p_ : '\0'; }
    // Has no bounds check; call it only after Peek has matched a real character.
    void Advance() noexcept { ++p_; }

    bool Literal(std::string_view word) noexcept {
        // The length is compared first so that the view never reaches past the end of the body.
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    void Expect(char c) {
        SkipSpace();
        if (Peek() != c) Fail(fmt::format("se esperaba '{}'", c));
        ++p_;
    }

    // A number or a string holding one, or null (none). The value may be infinite when the number
    // is beyond the range of a double.
    std::optional<double> Element() {
        SkipSpace();
        const char c = Peek();
        if (c == 'n') {
            if (!Literal("null")) Fail("valor no válido");
            return std::nullopt;
        }
        if (c == '"') return StringNumber();
        if (c == '-' || (c >= '0' && c <= '9')) {
            const char* start = p_;
            // Takes the longest valid prefix. For 01 that is just 0, and the caller then fails on
            // the 1 where it expects a comma or bracket.
            p_ = NumberEnd(p_, end_);
            if (p_ == start) Fail("número no válido");
            return Convert(start, p_);
        }
        Fail("se esperaba un número o null");
    }

    [[noreturn]] void Fail(std::string_view what) const {
        throw JsonError(fmt::format("La respuesta del servidor de ticks no es válida (posición {}): {}",
                                    p_ - begin_, what));
    }

private:
    // The end of a JSON number starting at p, or p when none starts there.
    static const char* NumberEnd(const char* p, const char* end) noexcept {
        // Returning start is the failure signal, since a valid number has at least one character.
        // Callers compare the result with the start or with the expected end.
        const char* start = p;
        if (p < end && *p == '-') ++p;
        if (p >= end) return start;
        if (*p == '0') {
            ++p;
        } else if (*p >= '1' && *p <= '9') {
            while (p < end && *p >= '0' && *p <= '9') ++p;
        } else {
            return start;
        }
        if (p < end && *p == '.') {
            // A point needs a digit after it, so "5." is refused as a whole and not read as 5. The
            // exponent below follows the same rule.
            const char* digits = ++p;
            while (p < end && *p >= '0' && *p <= '9') ++p;
            if (p == digits) return start;
        }
        if (p < end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < end && (*p == '+' || *p == '-')) ++p;
            const char* digits = p;
            while (p < end && *p >= '0' && *p <= '9') ++p;
            if (p == digits) return start;
        }
        return p;
    }

    static double Convert(const char* first, const char* last) {
        double value = 0;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        // from_chars leaves value untouched when out of range, so the result is chosen from the
        // text: 1e400 becomes infinity, -1e400 negative infinity and 1e-400 zero. As a price, each
        // of them gets its row rejected later.
        if (ec == std::errc::result_out_of_range) {
            // Beyond a double: infinite when large, zero when tiny.
            const std::string_view text(first, static_cast<std::size_t>(last - first));
            const auto e = text.find_first_of("eE");
            const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
            if (tiny) return 0.0;
            return text.front() == '-' ? -std::numeric_limits<double>::infinity()
                                       : std::numeric_limits<double>::infinity();
        }
        return value;
    }

    // Finds the closing quote first, then decodes the escapes, and only then checks that the whole
    // text is one number. Spaces inside the quotes therefore fail, unlike spaces around an
    // element.
    double StringNumber() {
        ++p_;  // the opening quote
        const char* start = p_;
        bool escaped = false;
        while (p_ < end_ && *p_ != '"') {
            const auto c = static_cast<unsigned char>(*p_);
            if (c < 0x20) Fail("carácter de control en un texto");
            // Steps over the backslash and the character after it together, so that an escaped
            // quote does not end the text. Whether the escape is valid is left to Unescape.
            if (c == '\\') {
                escaped = true;
                ++p_;
                if (p_ >= end_) break;
            }
            ++p_;
        }
        if (p_ >= end_) Fail("texto sin cerrar");
        const std::string_view raw(start, static_cast<std::size_t>(p_ - start));
        ++p_;  // the closing quote
        // Declared outside the branch because text may point into it until Convert has run.
        std::string decoded;
        std::string_view text = raw;
        if (escaped) {
            decoded = Unescape(raw);
            text = decoded;
        }
        const char* last = NumberEnd(text.data(), text.data() + text.size());
        // The empty case needs its own test: NumberEnd then returns the start, which is also the
        // end, and would look like a full match.
        if (text.empty() || last != text.data() + text.size()) Fail("el texto no es un número");
        return Convert(text.data(), last);
    }

    // The ASCII text of escapes; a string holding a number never needs more.
    std::string Unescape(std::string_view raw) const {
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\') {
                out += raw[i];
                continue;
            }
            if (++i >= raw.size()) Fail("escape no válido");
            switch (raw[i]) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    if (i + 4 >= raw.size()) Fail("escape no válido");
                    unsigned code = 0;
                    const auto [ptr, ec] = std::from_chars(raw.data() + i + 1, raw.data() + i + 5, code, 16);
                    // The pointer check catches a partial parse such as 12G4, where from_chars
                    // stops early without an error.
                    if (ec != std::errc() || ptr != raw.data() + i + 5) Fail("escape no válido");
                    // Anything beyond ASCII cannot be part of a number; keep a placeholder that fails.
                    out += code < 0x80 ? static_cast<char>(code) : '?';
                    // Moves to the last digit; the loop's own increment then steps past it.
                    i += 4;
                    break;
                }
                default: Fail("escape no válido");
            }
        }
        return out;
    }

    const char* p_;
    const char* end_;
    const char* begin_;
};

bool Finite(const std::optional<double>& v) noexcept { return v && std::isfinite(*v); }

std::optional<double> FiniteOrNone(const std::optional<double>& v) noexcept {
    return Finite(v) ? v : std::nullopt;
}

}  // namespace

// The order of the answer is kept and nothing is sorted or deduplicated. A null body and an empty
// array both give no ticks and zero counts.
TickJsonRows TickJson::Read(std::string_view body, double from, double now) {
    TickJsonRows rows;
    Scanner in(body);
    in.SkipSpace();
    if (in.Peek() == 'n') {
        if (!in.Literal("null")) in.Fail("valor no válido");
    } else {
        in.Expect('[');
        in.SkipSpace();
        if (in.Peek() == ']') {
            in.Advance();
        } else {
            for (;;) {
                // After a comma the loop comes back here, so a trailing comma before the closing
                // bracket fails.
                in.Expect('[');
                Row row;
                in.SkipSpace();
                if (in.Peek() == ']') {
                    in.Advance();
                } else {
                    for (;;) {
                        const std::optional<double> value = in.Element();
                        // Elements past the fifth are still parsed, so a malformed one makes the
                        // whole body invalid even though its value is not kept.
                        if (row.Count < 5) row.Values[row.Count] = value;
                        if (row.Count < 3 && !value) row.NullAmongFirstThree = true;
                        ++row.Count;
                        in.SkipSpace();
                        if (in.Peek() == ',') {
                            in.Advance();
                            continue;
                        }
                        if (in.Peek() == ']') {
                            in.Advance();
                            break;
                        }
                        in.Fail("se esperaba ',' o ']'");
                    }
                }
                // Must come before the values are dereferenced: past this test the first three are
                // present. [100, 5] and [100, null, 2] are dropped.
                if (row.Count < 3 || row.NullAmongFirstThree) {
                    ++rows.Dropped;
                } else {
                    const double time = *row.Values[0];
                    const double price = *row.Values[1];
                    const double size = *row.Values[2];
                    // Both time limits are inclusive. With from 90 and now 110, [100, 5, 2, null,
                    // 5.25] becomes a tick with no bid and an ask of 5.25, while a time of 111 is
                    // rejected.
                    if (!std::isfinite(time) || !std::isfinite(price) || !std::isfinite(size) || !(price > 0) ||
                        !(size > 0) || time < from || time > now) {
                        ++rows.Rejected;
                    } else {
                        rows.Ticks.push_back(market::Tick{time, price, size, FiniteOrNone(row.Values[3]),
                                                          FiniteOrNone(row.Values[4])});
                    }
                }
                in.SkipSpace();
                if (in.Peek() == ',') {
                    in.Advance();
                    continue;
                }
                if (in.Peek() == ']') {
                    in.Advance();
                    break;
                }
                in.Fail("se esperaba ',' o ']'");
            }
        }
    }
    in.SkipSpace();
    // Without this, a second value or stray text after the array would pass unnoticed.
    if (!in.AtEnd()) in.Fail("contenido tras el final");
    return rows;
}

}  // namespace vc::core::history
