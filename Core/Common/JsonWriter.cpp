/*
 * Builds JSON text by appending to one string while checking that the calls form a valid document.
 * Containers push and pop a Level, and keys and values pass a check that also writes the comma and
 * line break they need. afterKey_ holds the state between a key and its value, and done_ is set
 * once the outermost value has ended, which Take requires. Value walks a tree through the same
 * public calls, so trees and hand-made calls give the same form. Number and string text come from
 * helpers that do not touch the writer's state.
 */
#include "Core/Common/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Common/Errors.h"

namespace vc::core::common {

namespace {

constexpr char Hex[] = "0123456789ABCDEF";

// Takes one UTF-16 unit and writes its low 16 bits as four hex digits, so a larger code point must
// be split into surrogates first.
void AppendUnit(std::string& out, unsigned unit) {
    out += "\\u";
    out += Hex[(unit >> 12) & 0xF];
    out += Hex[(unit >> 8) & 0xF];
    out += Hex[(unit >> 4) & 0xF];
    out += Hex[unit & 0xF];
}

// Decodes one UTF-8 sequence at text[i]; returns the code point and advances i. A byte that
// does not start a valid, shortest, non-surrogate sequence decodes as U+FFFD and advances by one.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Needs i < text.size(). For E2 82 AC the lead byte gives 2, the next two bytes shift in six bits
// each, and the result is U+20AC with i three further on.
char32_t DecodeUtf8(std::string_view text, size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int length = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length; anything below it is an overlong form. C0 80
    // decodes to 0, under 0x80, so it is refused, and the stray 80 is then refused too: two U+FFFD
    // in all.
    char32_t minimum = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // Checked before the loop so that a sequence cut off by the end of the text is not read past
    // it.
    if (i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            // Stepping over the lead byte alone lets the byte that broke the sequence be decoded
            // afresh, so a valid character after a broken one is kept.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return cp;
}

// Shortest round-trip text of a finite value, laid out by the plain/scientific rule.
// `sci` is std::to_chars' shortest scientific form ("-1.5e-07").
std::string LayOut(std::string_view sci, int plainMax) {
    std::string out;
    size_t p = 0;
    if (sci[p] == '-') {
        out += '-';
        ++p;
    }
    // The significant digits without the point; the position of the point is kept apart in e, so
    // each layout below only places digits.
    std::string digits;
    while (p < sci.size() && sci[p] != 'e') {
        if (sci[p] != '.') digits += sci[p];
        ++p;
    }
    const int exponent = std::atoi(std::string(sci.substr(p + 1)).c_str());  // of d1.d2…
    const int e = exponent + 1;                                              // of 0.d1d2…
    const int n = static_cast<int>(digits.size());
    // With plainMax 17, 1e16 has e = 17 and is written out with its zeros, while 1e17 has e = 18
    // and becomes 1E+17. At the low end 0.0005 has e = -3 and stays plain.
    if (e >= -3 && e <= plainMax) {
        // Three cases by where the point falls: after all digits (15 with e = 4 gives 1500), among
        // them (12345 with e = 4 gives 1234.5), or before them (5 with e = -3 gives 0.0005).
        if (e >= n) {
            out += digits;
            out.append(static_cast<size_t>(e - n), '0');
        } else if (e > 0) {
            out.append(digits, 0, static_cast<size_t>(e));
            out += '.';
            out.append(digits, static_cast<size_t>(e));
        } else {
            out += "0.";
            out.append(static_cast<size_t>(-e), '0');
            out += digits;
        }
        return out;
    }
    out += digits[0];
    if (n > 1) {
        out += '.';
        out.append(digits, 1);
    }
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    // At least two exponent digits, with the sign already written: 1.5e-07 becomes 1.5E-07.
    out += fmt::format("{:02d}", std::abs(exponent));
    return out;
}

template <class T>
std::string ShortestText(T value, int plainMax) {
    if (!std::isfinite(value))
        throw JsonError("No se puede escribir en JSON un número que no es finito (NaN o infinito)");
    // Zero is answered here, where the sign of a negative zero is kept, so LayOut gets only
    // non-zero values.
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return LayOut(std::string_view(buf, static_cast<size_t>(r.ptr - buf)), plainMax);
}

}  // namespace

std::string JsonWriter::NumberText(double value) { return ShortestText(value, 17); }

// Works from the float itself, so 0.1f gives 0.1 and not 0.10000000149011612, the digits of the
// same value widened to double.
std::string JsonWriter::SingleText(float value) { return ShortestText(value, 9); }

void JsonWriter::AppendEscaped(std::string& out, std::string_view text, JsonEscaping escaping) {
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        const char32_t cp = DecodeUtf8(text, i);
        // Only the characters that differ from the strict form are handled here; the backslash,
        // control characters and U+007F fall through to the common rules below.
        if (escaping == JsonEscaping::Relaxed) {
            if (cp == '"') {
                out += "\\\"";
                continue;
            }
            if (cp == '&' || cp == '\'' || cp == '+' || cp == '<' || cp == '>' || cp == '`') {
                out += static_cast<char>(cp);
                continue;
            }
            if (cp >= 0x80) {
                AppendUtf8(out, cp);
                continue;
            }
        }
        // Each continue goes on with the next character of the while loop; only characters without
        // an escape of their own reach the code after the switch.
        switch (cp) {
            case '"': out += "\\u0022"; continue;
            case '\\': out += "\\\\"; continue;
            case '&': out += "\\u0026"; continue;
            case '\'': out += "\\u0027"; continue;
            case '+': out += "\\u002B"; continue;
            case '<': out += "\\u003C"; continue;
            case '>': out += "\\u003E"; continue;
            case '`': out += "\\u0060"; continue;
            case '\b': out += "\\b"; continue;
            case '\t': out += "\\t"; continue;
            case '\n': out += "\\n"; continue;
            case '\f': out += "\\f"; continue;
            case '\r': out += "\\r"; continue;
            default: break;
        }
        if (cp >= 0x20 && cp < 0x7F) {
            out += static_cast<char>(cp);
        } else if (cp < 0x10000) {
            AppendUnit(out, static_cast<unsigned>(cp));
        } else {
            // Splits a code point above U+FFFF into a surrogate pair. U+1F600 leaves v = 0xF600,
            // whose upper part 0x3D gives D83D and whose low ten bits 0x200 give DE00.
            const char32_t v = cp - 0x10000;
            AppendUnit(out, static_cast<unsigned>(0xD800 + (v >> 10)));
            AppendUnit(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
        }
    }
    out += '"';
}

void JsonWriter::NewLine(size_t depth) {
    out_ += '\n';
    out_.append(depth * 2, ' ');
}

// Must run before a value's text is appended. After a key it only clears the flag, because Key has
// already written the comma and line break; in an array it writes them itself. At the top level it
// adds nothing.
void JsonWriter::BeforeValue() {
    if (done_) throw JsonError("El documento JSON ya está completo");
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.IsObject) throw JsonError("Falta la clave del miembro JSON");
    if (level.HasItems) out_ += ',';
    if (layout_ == JsonLayout::Indented) NewLine(levels_.size());
    level.HasItems = true;
}

void JsonWriter::Key(std::string_view name) {
    // The afterKey_ test refuses a second key while the first still waits for its value.
    if (levels_.empty() || !levels_.back().IsObject || afterKey_)
        throw JsonError("Una clave JSON solo puede ir dentro de un objeto");
    Level& level = levels_.back();
    if (level.HasItems) out_ += ',';
    if (layout_ == JsonLayout::Indented) NewLine(levels_.size());
    level.HasItems = true;
    AppendEscaped(out_, name, escaping_);
    out_ += layout_ == JsonLayout::Indented ? ": " : ":";
    afterKey_ = true;
}

void JsonWriter::Open(char bracket, bool isObject) {
    // Comes before the push because the comma and indent belong to the parent level, not to the
    // new one.
    BeforeValue();
    out_ += bracket;
    levels_.push_back({isObject, false});
}

void JsonWriter::Close(char bracket, bool isObject) {
    // Refuses a bracket of the wrong kind, a close with nothing open, and an object that ends on a
    // key without a value.
    if (levels_.empty() || levels_.back().IsObject != isObject || afterKey_)
        throw JsonError("Cierre de JSON sin su apertura");
    const bool hadItems = levels_.back().HasItems;
    levels_.pop_back();
    // After the pop the depth is the parent's, so the bracket lines up with the line that opened
    // it. An empty container stays on one line as {} or [].
    if (hadItems && layout_ == JsonLayout::Indented) NewLine(levels_.size());
    out_ += bracket;
    if (levels_.empty()) done_ = true;
}

void JsonWriter::BeginObject() { Open('{', true); }
void JsonWriter::EndObject() { Close('}', true); }
void JsonWriter::BeginArray() { Open('[', false); }
void JsonWriter::EndArray() { Close(']', false); }

namespace {
template <class T>
void AppendScalar(std::string& out, T value) {
    // The longest 64-bit integers take 20 characters, so the buffer always suffices.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}
}  // namespace

void JsonWriter::Integer(std::int64_t value) {
    BeforeValue();
    AppendScalar(out_, value);
    if (levels_.empty()) done_ = true;
}

void JsonWriter::Unsigned(std::uint64_t value) {
    BeforeValue();
    AppendScalar(out_, value);
    if (levels_.empty()) done_ = true;
}

void JsonWriter::Number(double value) {
    std::string text = NumberText(value);  // may fail: before anything is written
    BeforeValue();
    out_ += text;
    if (levels_.empty()) done_ = true;
}

void JsonWriter::Single(float value) {
    std::string text = SingleText(value);
    BeforeValue();
    out_ += text;
    if (levels_.empty()) done_ = true;
}

void JsonWriter::Boolean(bool value) {
    BeforeValue();
    out_ += value ? "true" : "false";
    if (levels_.empty()) done_ = true;
}

void JsonWriter::String(std::string_view text) {
    BeforeValue();
    AppendEscaped(out_, text, escaping_);
    if (levels_.empty()) done_ = true;
}

void JsonWriter::Null() {
    BeforeValue();
    out_ += "null";
    if (levels_.empty()) done_ = true;
}

// Recurses once per nesting level, and can also be called inside an open container or after a key.
// Signed and unsigned integers stay apart so that values above the int64 range keep their digits.
void JsonWriter::Value(const JsonValue& value) {
    using T = JsonValue::value_t;
    switch (value.type()) {
        case T::object:
            BeginObject();
            for (auto it = value.begin(); it != value.end(); ++it) {
                Key(it.key());
                Value(it.value());
            }
            EndObject();
            return;
        case T::array:
            BeginArray();
            for (const auto& element : value) Value(element);
            EndArray();
            return;
        case T::string: String(value.get_ref<const std::string&>()); return;
        case T::boolean: Boolean(value.get<bool>()); return;
        case T::number_integer: Integer(value.get<std::int64_t>()); return;
        case T::number_unsigned: Unsigned(value.get<std::uint64_t>()); return;
        case T::number_float: Number(value.get<double>()); return;
        // Kinds without a JSON form are written as null, so the member or element keeps its place.
        case T::null:
        case T::discarded:
        case T::binary: Null(); return;
    }
}

std::string JsonWriter::Take() {
    if (!done_) throw JsonError("El documento JSON está incompleto");
    // Clearing the flag makes a second Take throw instead of handing out the moved-from string.
    done_ = false;
    return std::move(out_);
}

std::string JsonWriter::Write(const JsonValue& value, JsonLayout layout) {
    JsonWriter writer(layout);
    writer.Value(value);
    return writer.Take();
}

}  // namespace vc::core::common
