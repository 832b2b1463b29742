#pragma once
// The text form of a message for diagnostics (log lines, error reports, test output): protobuf's
// JSON form, with the value of every `password` field replaced by a mask.

#include <concepts>
#include <iosfwd>
#include <string>
#include <string_view>

namespace google::protobuf {
class Message;
}

namespace vc::rithmic {

class RithmicMessageText {
public:
    static constexpr std::string_view PasswordMask = "********";

    static std::string Json(const google::protobuf::Message& message);
};

}  // namespace vc::rithmic

// Test output of messages (GoogleTest's printer, found by argument-dependent lookup) goes through
// the masked form rather than protobuf's debug text.
namespace rti {
template <class M>
    requires std::derived_from<M, google::protobuf::Message>
void PrintTo(const M& message, std::ostream* out) {
    *out << vc::rithmic::RithmicMessageText::Json(message);
}
}  // namespace rti

namespace google::protobuf {
void PrintTo(const Message& message, std::ostream* out);
}  // namespace google::protobuf
