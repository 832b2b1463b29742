/*
 * Appends tags and payloads to one buffer in call order; field writers return the object so that
 * calls chain, and nothing sorts or checks the fields. The free functions turn readable hex and
 * strings into byte vectors for comparison.
 */
#pragma once
// Protobuf's wire encoding written out by hand, to state expected bytes independently of the
// library under test.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vc::test {

class WireBytes {
public:
    // Seven bits go out at a time, lowest first, with the top bit set while more follow: 300 gives
    // AC 02. The loop tests at its end so that zero still writes one byte.
    WireBytes& Varint(std::uint64_t value) {
        do {
            std::uint8_t b = value & 0x7F;
            value >>= 7;
            bytes_.push_back(value ? b | 0x80 : b);
        } while (value);
        return *this;
    }
    // Field 5 with wire type 2 gives 42, the single byte 2A; from field 16 on the tag takes more
    // bytes.
    WireBytes& Tag(int field, int wireType) { return Varint(static_cast<std::uint64_t>(field) << 3 | wireType); }
    // int32, int64, enums (negative values sign-extended), uint32, uint64 and bools.
    WireBytes& Int(int field, std::int64_t value) { return Tag(field, 0).Varint(static_cast<std::uint64_t>(value)); }
    WireBytes& Double(int field, double value) {
        Tag(field, 1);
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        // Shifting puts the low byte first whatever the host's byte order.
        for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        return *this;
    }
    WireBytes& String(int field, std::string_view text) {
        Tag(field, 2).Varint(text.size());
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    // Adds no tag or length; the caller supplies them.
    WireBytes& Raw(const std::vector<std::uint8_t>& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::string Text() const { return std::string(bytes_.begin(), bytes_.end()); }

private:
    std::vector<std::uint8_t> bytes_;
};

// "98 B6 4B 12" -> the four bytes.
inline std::vector<std::uint8_t> Hex(std::string_view text) {
    std::vector<std::uint8_t> out;
    int high = -1;
    for (char c : text) {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        // Separators are skipped even inside a pair, and a last digit without a partner is
        // dropped: "4B 1" gives only 4B.
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

inline std::string HexText(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

inline std::vector<std::uint8_t> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace vc::test
