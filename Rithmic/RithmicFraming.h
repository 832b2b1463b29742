#pragma once
// A frame is one binary WebSocket message: the body's length as 4 bytes big-endian, then the
// protobuf encoding of one message. Received frames are not checked against their prefix: the
// WebSocket already delimits them.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace google::protobuf {
class Message;
}

namespace vc::rithmic {

class RithmicFraming {
public:
    // The message's encoding behind its length.
    static std::vector<std::uint8_t> Encode(const google::protobuf::Message& message);

    // The message of a received frame; none when the frame is shorter than 4 bytes or its template
    // is not in the table. Malformed bodies raise RithmicException (RithmicTemplates::TryParse).
    static std::shared_ptr<google::protobuf::Message> Decode(std::span<const std::uint8_t> frame);
};

}  // namespace vc::rithmic
