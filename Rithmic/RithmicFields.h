#pragma once
// The fields that a plant reads or writes on a message of any type, found by name through the
// message's descriptor: `template_id`, `user_msg` (the correlation key) and `rp_code` (the reply
// codes). A type without the field reads as having none.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Rithmic/RithmicStringList.h"

namespace google::protobuf {
class Message;
}

namespace vc::rithmic {

class RithmicFields {
public:
    // The `template_id`; 0 when absent, when the type has no such field or it is not an int32.
    static int TemplateId(const google::protobuf::Message& message);

    // The first element of `user_msg`; none when the list is empty or the type has no such field.
    static std::optional<std::string> UserMessage(const google::protobuf::Message& message);

    // Appends `text` to `user_msg` (earlier elements stay); nothing when the type has no such field.
    static void SetUserMessage(google::protobuf::Message& message, std::string_view text);

    // Every element of `rp_code`; empty when absent or when the type has no such field.
    static std::vector<std::string> ResponseCodes(const google::protobuf::Message& message);

    // The repeated string field `name`; none when the type has no repeated string field of that name.
    static std::optional<RithmicStringList> Repeated(google::protobuf::Message& message, std::string_view name);
};

}  // namespace vc::rithmic
