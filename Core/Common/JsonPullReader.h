#pragma once
// Reading JSON text value by value without building a tree, for large files read often: the
// caller asks for what it expects next and skips what it does not want. The reading rules are
// JsonDocument's (one value, optional white space and a leading UTF-8 byte-order mark, no
// comments, trailing commas, NaN or Infinity, valid UTF-8 and escapes, paired surrogates, at most
// 64 levels of nesting); every violation is a JsonError with a Spanish message naming the byte.
// A number token is an integer when it has neither fraction nor exponent; a number beyond the
// double range is an error, one too small for it reads as zero.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vc::core::common {

class JsonPullReader {
public:
    enum class Kind { Object, Array, String, Number, Boolean, Null };

    struct Number {
        double Value = 0;
        std::optional<std::int64_t> Integer;  // an integer token within the 64-bit range
    };

    explicit JsonPullReader(std::string_view text);

    // The kind of the value that starts next.
    Kind Peek();

    void BeginObject();
    // The next member's name into `key`; false at the end of the object.
    bool NextMember(std::string& key);
    void BeginArray();
    // Whether another element follows; false at the end of the array.
    bool NextElement();

    void ReadString(std::string& out);
    Number ReadNumber();
    bool ReadBoolean();
    void ReadNull();
    // Skips the next value, checking its syntax.
    void SkipValue();
    // Only white space may remain.
    void Finish();

    // The byte the reader stands at.
    std::size_t Offset() const noexcept { return pos_; }

private:
    [[noreturn]] void Fail() const;
    void SkipSpace() noexcept;
    void Expect(char c);
    void Open();
    void ParseString(std::string* out);
    void AppendEscape(std::string* out);
    Number ParseNumber();
    void Literal(std::string_view word);

    std::string_view text_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    bool first_ = false;  // no item of the container just opened read so far
};

}  // namespace vc::core::common
