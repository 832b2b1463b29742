#pragma once
// Reads the fields of one message in order: UTF-8 texts each ended by NUL; numbers in invariant
// form, booleans as 0/1, an empty number field meaning 0 or, for the "Max" readers, unset. A field
// that is missing or does not read raises a TwsReadError naming it.

#include <cstdint>
#include <string>
#include <string_view>

namespace vc::ibkr {

class TwsFieldReader {
public:
    explicit TwsFieldReader(std::string_view message) noexcept : rest_(message) {}

    bool AtEnd() const noexcept { return rest_.empty(); }
    // Number of fields read so far.
    int Position() const noexcept { return position_; }

    // The next field as a view into the message.
    std::string_view ReadView();
    std::string ReadString() { return std::string(ReadView()); }
    std::int32_t ReadInt();             // empty: 0
    std::int32_t ReadIntMax();          // empty: TwsProtocol::UnsetInt
    std::int64_t ReadLong();            // empty: 0
    double ReadDouble();                // empty: 0
    double ReadDoubleMax();             // empty: TwsProtocol::UnsetDouble
    // A size in decimal text; empty, or one of the gateway's "no value" marks (the largest and
    // smallest 64-bit and the largest 32-bit integers): TwsProtocol::UnsetDouble.
    double ReadDecimal();
    bool ReadBool();                    // an integer, true when not 0
    void Skip(std::int64_t count = 1);  // none when count is 0 or negative

private:
    [[noreturn]] void Fail(std::string_view field, std::string_view what) const;

    std::string_view rest_;
    int position_ = 0;
};

}  // namespace vc::ibkr
