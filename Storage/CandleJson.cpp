/*
 * Turns a CandleDto into its payload text and back. Write appends the fields straight to one
 * string, while Read runs a single-pass recursive-descent Reader over the text. The Reader's
 * methods share one position, at_, which only moves forward; each consumes what it recognises and
 * leaves at_ just behind it. The first mismatch raises a JsonError carrying that position, so no
 * half-read candle is returned.
 */
#include "Storage/CandleJson.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

#include "Core/Common/Errors.h"
#include "Core/Common/JsonWriter.h"

namespace vc::storage {

using core::common::JsonError;
using core::common::JsonWriter;

namespace {

// Two triples give "[[a,b,c],[d,e,f]]" and an empty vector gives "[]", which Triples reads back as
// an empty list and not as none.
void AppendTriples(std::string& out, const std::vector<CandleDto::Triple>& triples) {
    out += '[';
    for (std::size_t i = 0; i < triples.size(); ++i) {
        if (i > 0) out += ',';
        out += '[';
        out += JsonWriter::NumberText(triples[i][0]);
        out += ',';
        out += JsonWriter::NumberText(triples[i][1]);
        out += ',';
        out += JsonWriter::NumberText(triples[i][2]);
        out += ']';
    }
    out += ']';
}

// A strict reader of exactly the JSON grammar, specialised for the payload.
class Reader {
public:
    // Keeps only a view, so the text must outlive the reader; the CandleDto it returns owns its
    // data.
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<CandleDto> Document() {
        SkipSpace();
        std::optional<CandleDto> result;
        if (Literal("null")) {
            result = std::nullopt;
        } else if (Peek() == '{') {
            result = Object();
        } else {
            // Reading the value first means broken text is reported as a syntax error, and only
            // well-formed text of another kind gets the message below.
            SkipValue(0);  // a valid value of another kind: not a candle
            Fail("la vela no es un objeto JSON");
        }
        SkipSpace();
        // Catches leftovers such as a second value, and also the "x" of "nullx", since Literal
        // does not look at what follows the word.
        if (at_ != text_.size()) Fail("hay texto después del valor");
        return result;
    }

private:
    // Bounds the recursion of SkipValue, so deeply nested text under an unknown key ends in a
    // JsonError and not in an exhausted stack.
    static constexpr int MaxDepth = 64;

    [[noreturn]] void Fail(std::string_view why) const {
        throw JsonError("Vela en caché ilegible: " + std::string(why) + " (posición " + std::to_string(at_) + ")");
    }

    // The end of the text reads as '\0', which matches no token, so callers can test the next
    // character without a bounds check of their own.
    char Peek() const noexcept { return at_ < text_.size() ? text_[at_] : '\0'; }

    void SkipSpace() noexcept {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    void Expect(char c) {
        SkipSpace();
        if (Peek() != c) Fail(std::string("se esperaba '") + c + "'");
        ++at_;
    }

    // Moves on only when the whole word matches, so several words can be tried in turn from the
    // same position.
    bool Literal(std::string_view word) noexcept {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    // The raw text between the quotes (escapes left as they are).
    std::string_view String() {
        SkipSpace();
        if (Peek() != '"') Fail("se esperaba un texto");
        const std::size_t start = ++at_;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            // The view ends before the closing quote, while the post-increment leaves at_ behind
            // it.
            if (c == '"') return text_.substr(start, at_++ - start);
            if (static_cast<unsigned char>(c) < 0x20) Fail("carácter de control en un texto");
            if (c == '\\') {
                ++at_;
                const char e = Peek();
                if (e == 'u') {
                    // Looks at the four characters after the 'u'; past the end 'x' stands in,
                    // which is no hex digit and so fails. The position then rests on the last
                    // digit, and the increment at the end of the loop steps over it.
                    for (int i = 1; i <= 4; ++i)
                        if (!std::isxdigit(static_cast<unsigned char>(at_ + i < text_.size() ? text_[at_ + i] : 'x')))
                            Fail("escape \\u incompleto");
                    at_ += 4;
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos || e == '\0') {
                    Fail("escape no válido");
                }
            }
            ++at_;
        }
        Fail("texto sin cerrar");
    }

    // Walks the JSON number grammar first and converts afterwards, because from_chars alone would
    // also take forms JSON forbids, such as "inf" or "1.".
    double Number() {
        SkipSpace();
        const std::size_t start = at_;
        const auto digits = [&] {
            const std::size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            return at_ - from;
        };
        if (Peek() == '-') ++at_;
        // A leading zero stands alone: for "012" this stops after the 0, and the caller then fails
        // on the 1 where it wants a comma or a closing bracket.
        if (Peek() == '0') {
            ++at_;
        } else if (digits() == 0) {
            Fail("se esperaba un número");
        }
        if (Peek() == '.') {
            ++at_;
            if (digits() == 0) Fail("número sin decimales");
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++at_;
            if (Peek() == '+' || Peek() == '-') ++at_;
            if (digits() == 0) Fail("número sin exponente");
        }
        double value = 0;
        const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, value);
        // For example "1e-400" becomes 0 and "-1e-400" becomes -0.0, while "1e400" raises an
        // error.
        if (error == std::errc::result_out_of_range) {
            // Too small for a double reads as zero; too large is not a number of a candle.
            const std::string_view token = text_.substr(start, at_ - start);
            if (token.find("e-") == std::string_view::npos && token.find("E-") == std::string_view::npos)
                Fail("número fuera de rango");
            value = token.front() == '-' ? -0.0 : 0.0;
        } else if (error != std::errc() || end != text_.data() + at_) {
            Fail("número no válido");
        }
        return value;
    }

    std::int32_t Integer() {
        const double value = Number();
        // The range is checked before the cast, as converting a double outside it would be
        // undefined behaviour. "3.0" and "1e2" pass as 3 and 100; "2.5" does not.
        if (!(value >= -2147483648.0 && value <= 2147483647.0) || std::trunc(value) != value)
            Fail("\"N\" no es un entero de 32 bits");
        return static_cast<std::int32_t>(value);
    }

    // null, or an array of arrays of at least three numbers (the first three are kept).
    std::optional<std::vector<CandleDto::Triple>> Triples() {
        SkipSpace();
        if (Literal("null")) return std::nullopt;
        Expect('[');
        std::vector<CandleDto::Triple> triples;
        SkipSpace();
        if (Peek() == ']') {
            ++at_;
            return triples;
        }
        for (;;) {
            Expect('[');
            // The new triple starts as zeros and is filled in place; the reference holds because
            // nothing more is added to the vector until the next round.
            CandleDto::Triple& triple = triples.emplace_back();
            int count = 0;
            SkipSpace();
            if (Peek() != ']') {
                for (;;) {
                    const double value = Number();
                    // Further numbers must still be valid but are dropped: [20001,5,3,9] keeps
                    // 20001, 5 and 3, while [20001,5] is refused below with a count of 2.
                    if (count < 3) triple[static_cast<std::size_t>(count)] = value;
                    ++count;
                    SkipSpace();
                    if (Peek() != ',') break;
                    ++at_;
                }
            }
            Expect(']');
            if (count < 3) Fail("una entrada tiene menos de tres números");
            SkipSpace();
            if (Peek() == ',') {
                ++at_;
                // After a comma another entry must follow, so a trailing comma fails at the
                // Expect('[') above.
                continue;
            }
            Expect(']');
            return triples;
        }
    }

    // Keys may come in any order, and a repeated key overwrites the earlier value. They are
    // compared in raw form, so a key spelled with escapes counts as unknown and its value is
    // skipped.
    CandleDto Object() {
        Expect('{');
        CandleDto dto;
        SkipSpace();
        if (Peek() == '}') {
            ++at_;
            return dto;
        }
        for (;;) {
            const std::string_view key = String();
            Expect(':');
            if (key == "O") dto.O = Number();
            else if (key == "H") dto.H = Number();
            else if (key == "L") dto.L = Number();
            else if (key == "C") dto.C = Number();
            else if (key == "N") dto.N = Integer();
            else if (key == "S") dto.S = Number();
            else if (key == "Levels") dto.Levels = Triples();
            else if (key == "Top") dto.Top = Triples();
            else SkipValue(1);
            SkipSpace();
            if (Peek() == ',') {
                ++at_;
                continue;
            }
            Expect('}');
            return dto;
        }
    }

    // Checks a value without keeping it, so text under an unknown key must still be valid JSON.
    // Each nested object or array raises the depth by one.
    void SkipValue(int depth) {
        if (depth > MaxDepth) Fail("anidamiento demasiado profundo");
        SkipSpace();
        const char c = Peek();
        if (c == '"') {
            String();
        } else if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++at_;
            SkipSpace();
            if (Peek() == close) {
                ++at_;
                return;
            }
            for (;;) {
                // Objects and arrays share this loop; only an object has a key and a colon before
                // each value.
                if (close == '}') {
                    String();
                    Expect(':');
                }
                SkipValue(depth + 1);
                SkipSpace();
                if (Peek() == ',') {
                    ++at_;
                    continue;
                }
                Expect(close);
                return;
            }
        } else if (Literal("true") || Literal("false") || Literal("null")) {
        } else {
            // Whatever is left has to be a number; anything else, the end of the text included,
            // makes Number raise the error.
            Number();
        }
    }

    std::string_view text_;
    // Never goes beyond text_.size(): substr would throw there, and inside the noexcept Literal
    // that would end the program.
    std::size_t at_ = 0;
};

}  // namespace

std::string CandleJson::Write(const CandleDto& candle) {
    std::string out;
    // A size estimate to spare reallocations, not a limit: 10 levels and 2 top trades reserve 64 +
    // 24 * 12 = 352 characters.
    out.reserve(64 + 24 * ((candle.Levels ? candle.Levels->size() : 0) + (candle.Top ? candle.Top->size() : 0)));
    out += "{\"O\":";
    out += JsonWriter::NumberText(candle.O);
    out += ",\"H\":";
    out += JsonWriter::NumberText(candle.H);
    out += ",\"L\":";
    out += JsonWriter::NumberText(candle.L);
    out += ",\"C\":";
    out += JsonWriter::NumberText(candle.C);
    out += ",\"N\":";
    out += std::to_string(candle.N);
    out += ",\"S\":";
    out += JsonWriter::NumberText(candle.S);
    out += ",\"Levels\":";
    // An absent list is written as null and an empty one as [], so Read gives back the same
    // distinction.
    if (candle.Levels) AppendTriples(out, *candle.Levels);
    else out += "null";
    out += ",\"Top\":";
    if (candle.Top) AppendTriples(out, *candle.Top);
    else out += "null";
    out += '}';
    return out;
}

std::optional<CandleDto> CandleJson::Read(std::string_view text) { return Reader(text).Document(); }

}  // namespace vc::storage
