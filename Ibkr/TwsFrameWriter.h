#pragma once
// Builds one outgoing message: the 4-byte big-endian length, then the message id and the fields,
// each ended by NUL. Numbers go in invariant form (doubles in their shortest round-trip text),
// booleans as 0/1, TwsProtocol::UnsetDouble as an empty field.

#include <cstdint>
#include <string>
#include <string_view>

namespace vc::ibkr {

class TwsFrameWriter {
public:
    // Starts a new message (the previous frame is dropped; the storage is kept).
    TwsFrameWriter& Begin(int messageId);

    TwsFrameWriter& Add(std::string_view text);
    TwsFrameWriter& Add(const char* text) { return Add(std::string_view(text)); }
    TwsFrameWriter& Add(const std::string& text) { return Add(std::string_view(text)); }
    TwsFrameWriter& Add(std::int32_t value);
    TwsFrameWriter& Add(std::int64_t value);
    TwsFrameWriter& Add(double value);
    TwsFrameWriter& Add(bool value);
    // An integer that is empty on the wire when it is TwsProtocol::UnsetInt.
    TwsFrameWriter& AddMax(std::int32_t value);

    // The finished frame, length included.
    std::string_view Finish();

    // "API\0", then the length and "v<min>..<max>" (no NUL): what a client sends first.
    static std::string Handshake(int minVersion, int maxVersion);

private:
    std::string buffer_;
};

}  // namespace vc::ibkr
