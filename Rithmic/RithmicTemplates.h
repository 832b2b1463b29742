#pragma once
// The table from template id to message type (54 ids, every message of the family but `Base`),
// the two-pass decoding of a frame body, and the reply templates whose final message carries data.
// Built once, read-only afterwards; every function is thread-safe.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace google::protobuf {
class Message;
}

namespace vc::rithmic {

class RithmicTemplates {
public:
    // Reads the template id of a body as `Base` would (0 when absent) and decodes the body as the
    // type of that id. Returns true with the message when the id is in the table; false and no
    // message otherwise. Malformed bytes raise RithmicException naming the template and the length.
    static bool TryParse(std::span<const std::uint8_t> body, int& templateId,
                         std::shared_ptr<google::protobuf::Message>& message);

    // The first pass: the `template_id` of a body parsed as `Base` (the last value read, 0 when
    // absent), every other field skipped; the same failures as parsing it, as RithmicException.
    static int ReadTemplateId(std::span<const std::uint8_t> body);
    // The `template_id` read before the body ends or breaks off (a malformed body still tells
    // which message it was meant to be); 0 when none was read.
    static int SeenTemplateId(std::span<const std::uint8_t> body) noexcept;

    // Parses `body` into `message` as protobuf parses one message from a stream (an end-group tag
    // ends it); false when the bytes are malformed.
    static bool Parse(std::span<const std::uint8_t> body, google::protobuf::Message& message);

    // The empty message of the type registered under `templateId`; null when none is.
    static const google::protobuf::Message* Prototype(int templateId);

    // Every registered id, ascending.
    static const std::vector<int>& Ids();

    // True for the reply templates whose final message (the one with `rp_code`) is itself data.
    static bool FinalReplyCarriesData(int templateId);

    // What a message of the template tells of the account's orders, fills or positions ("una
    // ejecución"); none for the other templates.
    static std::optional<std::string_view> TradingSubject(int templateId) noexcept;
};

}  // namespace vc::rithmic
