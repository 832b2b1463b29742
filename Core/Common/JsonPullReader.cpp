#include "Core/Common/JsonPullReader.h"

#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "Core/Common/Errors.h"
#include "Core/Common/JsonDocument.h"

namespace vc::core::common {

namespace {

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The length of the well-formed UTF-8 sequence at the start of s (no overlong forms, no
// surrogates, nothing above U+10FFFF); 0 when it is not one.
std::size_t Utf8Length(std::string_view s) noexcept {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    const unsigned char c = b(0);
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
        if (c == 0xED && b(1) >= 0xA0) return 0;  // a surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
        if (c == 0xF4 && b(1) >= 0x90) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

JsonPullReader::JsonPullReader(std::string_view text) : text_(text) {
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    SkipSpace();
    if (pos_ == text_.size()) throw JsonError("El texto JSON está vacío");
}

void JsonPullReader::Fail() const {
    throw JsonError(fmt::format("El texto no es JSON válido (error en el byte {})", pos_ + 1));
}

void JsonPullReader::SkipSpace() noexcept {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
        ++pos_;
    }
}

void JsonPullReader::Expect(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) Fail();
    ++pos_;
}

void JsonPullReader::Open() {
    if (++depth_ > JsonDocument::MaxDepth)
        throw JsonError(fmt::format("El JSON anida objetos o listas a más de {} niveles", JsonDocument::MaxDepth));
    first_ = true;
}

JsonPullReader::Kind JsonPullReader::Peek() {
    SkipSpace();
    if (pos_ >= text_.size()) Fail();
    switch (text_[pos_]) {
        case '{': return Kind::Object;
        case '[': return Kind::Array;
        case '"': return Kind::String;
        case 't':
        case 'f': return Kind::Boolean;
        case 'n': return Kind::Null;
        default:
            if (text_[pos_] == '-' || IsDigit(text_[pos_])) return Kind::Number;
            Fail();
    }
}

void JsonPullReader::BeginObject() {
    SkipSpace();
    Expect('{');
    Open();
}

bool JsonPullReader::NextMember(std::string& key) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;
        --depth_;
        first_ = false;
        return false;
    }
    if (!first_) {
        Expect(',');
        SkipSpace();
    }
    first_ = false;
    if (pos_ >= text_.size() || text_[pos_] != '"') Fail();
    key.clear();
    ParseString(&key);
    SkipSpace();
    Expect(':');
    return true;
}

void JsonPullReader::BeginArray() {
    SkipSpace();
    Expect('[');
    Open();
}

bool JsonPullReader::NextElement() {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;
        --depth_;
        first_ = false;
        return false;
    }
    if (!first_) Expect(',');
    first_ = false;
    return true;
}

void JsonPullReader::ReadString(std::string& out) {
    SkipSpace();
    if (pos_ >= text_.size() || text_[pos_] != '"') Fail();
    out.clear();
    ParseString(&out);
}

void JsonPullReader::ParseString(std::string* out) {
    ++pos_;  // the opening quote
    for (;;) {
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++pos_;
        }
        if (out) out->append(text_.data() + start, pos_ - start);
        if (pos_ >= text_.size()) Fail();
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            return;
        }
        if (c == '\\') {
            AppendEscape(out);
        } else if (c >= 0x80) {
            const std::size_t n = Utf8Length(text_.substr(pos_));
            if (n == 0) Fail();
            if (out) out->append(text_.data() + pos_, n);
            pos_ += n;
        } else {
            Fail();  // a raw control character
        }
    }
}

void JsonPullReader::AppendEscape(std::string* out) {
    ++pos_;  // the backslash
    if (pos_ >= text_.size()) Fail();
    const char e = text_[pos_++];
    char plain = 0;
    switch (e) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': break;
        default: --pos_; Fail();
    }
    if (e != 'u') {
        if (out) out->push_back(plain);
        return;
    }
    const auto unit = [this]() -> std::uint32_t {
        if (pos_ + 4 > text_.size()) Fail();
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = HexValue(text_[pos_]);
            if (h < 0) Fail();
            v = v * 16 + static_cast<std::uint32_t>(h);
            ++pos_;
        }
        return v;
    };
    std::uint32_t cp = unit();
    if (cp >= 0xDC00 && cp <= 0xDFFF) Fail();
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (pos_ + 2 > text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') Fail();
        pos_ += 2;
        const std::uint32_t low = unit();
        if (low < 0xDC00 || low > 0xDFFF) Fail();
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    if (out) AppendUtf8(*out, cp);
}

JsonPullReader::Number JsonPullReader::ReadNumber() {
    SkipSpace();
    return ParseNumber();
}

JsonPullReader::Number JsonPullReader::ParseNumber() {
    const std::size_t start = pos_;
    const auto digits = [this] {
        const std::size_t from = pos_;
        while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
        return pos_ - from;
    };
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (pos_ >= text_.size() || !IsDigit(text_[pos_])) Fail();
    if (text_[pos_] == '0') {
        ++pos_;
    } else {
        digits();
    }
    bool integer = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        if (digits() == 0) Fail();
        integer = false;
    }
    long exponent = 0;
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        bool negative = false;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) negative = text_[pos_++] == '-';
        const std::size_t from = pos_;
        if (digits() == 0) Fail();
        for (std::size_t i = from; i < pos_ && exponent < 100000; ++i) exponent = exponent * 10 + (text_[i] - '0');
        if (negative) exponent = -exponent;
        integer = false;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    Number n;
    if (integer) {
        std::int64_t v = 0;
        if (std::from_chars(first, last, v).ec == std::errc()) n.Integer = v;
    }
    const auto [end, ec] = std::from_chars(first, last, n.Value);
    if (ec == std::errc::result_out_of_range) {
        // Beyond the double range: an error when the magnitude is huge, zero when it is tiny. The
        // decimal exponent of the first significant digit tells them apart.
        const char* p = *first == '-' ? first + 1 : first;
        long magnitude = -1;
        while (p < last && *p == '0') ++p;
        for (; p < last && IsDigit(*p); ++p) ++magnitude;
        if (magnitude < 0 && p < last && *p == '.') {
            for (++p; p < last && *p == '0'; ++p) --magnitude;
        }
        if (magnitude + exponent >= 0)
            throw JsonError(fmt::format("El JSON tiene un número que no cabe en un número de 64 bits (byte {})",
                                        start + 1));
        n.Value = *first == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc() || end != last) {
        Fail();
    }
    return n;
}

bool JsonPullReader::ReadBoolean() {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == 't') {
        Literal("true");
        return true;
    }
    Literal("false");
    return false;
}

void JsonPullReader::ReadNull() {
    SkipSpace();
    Literal("null");
}

void JsonPullReader::Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) Fail();
    pos_ += word.size();
}

void JsonPullReader::SkipValue() {
    switch (Peek()) {
        case Kind::Object: {
            BeginObject();
            std::string key;
            while (NextMember(key)) SkipValue();
            break;
        }
        case Kind::Array:
            BeginArray();
            while (NextElement()) SkipValue();
            break;
        case Kind::String: ParseString(nullptr); break;
        case Kind::Number: ParseNumber(); break;
        case Kind::Boolean: ReadBoolean(); break;
        case Kind::Null: ReadNull(); break;
    }
}

void JsonPullReader::Finish() {
    SkipSpace();
    if (pos_ != text_.size()) Fail();
}

}  // namespace vc::core::common
