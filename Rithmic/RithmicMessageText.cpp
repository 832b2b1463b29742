/*
 * Renders a message as JSON through its descriptor and reflection, so one function serves every
 * message type, and GoogleTest output takes the same path.
 */
#include "Rithmic/RithmicMessageText.h"

#include <memory>
#include <ostream>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/util/json_util.h>

namespace vc::rithmic {

namespace gp = google::protobuf;

std::string RithmicMessageText::Json(const gp::Message& message) {
    const gp::Message* shown = &message;
    std::unique_ptr<gp::Message> masked;
    const gp::FieldDescriptor* password = message.GetDescriptor()->FindFieldByName("password");
    // Reflection aborts the process when HasField or SetString meets a field of the wrong kind, so
    // the kind is checked first.
    if (password != nullptr && !password->is_repeated() && password->cpp_type() == gp::FieldDescriptor::CPPTYPE_STRING &&
        message.GetReflection()->HasField(message, password)) {
        // The mask goes into a copy because the caller's message must keep its real value.
        masked.reset(message.New());
        masked->CopyFrom(message);
        masked->GetReflection()->SetString(masked.get(), password, std::string(PasswordMask));
        shown = masked.get();
    }
    std::string json;
    const auto status = gp::util::MessageToJsonString(*shown, &json);
    if (!status.ok()) return "{\"error\": \"" + std::string(message.GetTypeName()) + " no se puede mostrar como JSON\"}";
    return json;
}

}  // namespace vc::rithmic

void google::protobuf::PrintTo(const Message& message, std::ostream* out) {
    *out << vc::rithmic::RithmicMessageText::Json(message);
}
