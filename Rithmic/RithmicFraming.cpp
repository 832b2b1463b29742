/*
 * Converts between protobuf messages and the length-prefixed frames sent over the WebSocket.
 * Encoding writes the prefix and body into a single buffer, while decoding drops the prefix and
 * leaves the choice of message type to the template table.
 */
#include "Rithmic/RithmicFraming.h"

#include <limits>

#include <google/protobuf/message.h>

#include "Rithmic/RithmicException.h"
#include "Rithmic/RithmicTemplates.h"

namespace vc::rithmic {

std::vector<std::uint8_t> RithmicFraming::Encode(const google::protobuf::Message& message) {
    const std::size_t length = message.ByteSizeLong();
    if (length > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw RithmicException("Mensaje de Rithmic demasiado grande para enviarlo (" + std::to_string(length) + " bytes)");
    std::vector<std::uint8_t> frame(length + 4);
    // Highest byte first: a body of 300 bytes gives 0, 0, 1, 44.
    frame[0] = static_cast<std::uint8_t>(length >> 24);
    frame[1] = static_cast<std::uint8_t>(length >> 16);
    frame[2] = static_cast<std::uint8_t>(length >> 8);
    frame[3] = static_cast<std::uint8_t>(length);
    // Uses the sizes cached by ByteSizeLong above, so the message must not change between the two
    // calls.
    message.SerializeWithCachedSizesToArray(frame.data() + 4);
    return frame;
}

std::shared_ptr<google::protobuf::Message> RithmicFraming::Decode(std::span<const std::uint8_t> frame) {
    if (frame.size() < 4) return nullptr;
    int templateId = 0;
    std::shared_ptr<google::protobuf::Message> message;
    RithmicTemplates::TryParse(frame.subspan(4), templateId, message);
    return message;
}

}  // namespace vc::rithmic
