/*
 * Reads and writes a few well-known fields on protobuf messages of any type through descriptors
 * and reflection, so a plant needs no code per message type. Each access first finds the field by
 * name and checks its shape, and a type that lacks it yields an empty result instead of an error.
 */
#include "Rithmic/RithmicFields.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

namespace vc::rithmic {

namespace gp = google::protobuf;

namespace {

// The shape check matters because protobuf's reflection getters abort the program when called on a
// field of another type or cardinality. CPPTYPE_STRING also covers bytes fields.
const gp::FieldDescriptor* RepeatedStringField(const gp::Message& message, std::string_view name) {
    const gp::FieldDescriptor* field = message.GetDescriptor()->FindFieldByName(std::string(name));
    if (field == nullptr || !field->is_repeated() || field->cpp_type() != gp::FieldDescriptor::CPPTYPE_STRING)
        return nullptr;
    return field;
}

}  // namespace

int RithmicFields::TemplateId(const gp::Message& message) {
    const gp::FieldDescriptor* field = message.GetDescriptor()->FindFieldByName("template_id");
    if (field == nullptr || field->is_repeated() || field->cpp_type() != gp::FieldDescriptor::CPPTYPE_INT32) return 0;
    // An unset field gives its default value here, with no presence test.
    return message.GetReflection()->GetInt32(message, field);
}

std::optional<std::string> RithmicFields::UserMessage(const gp::Message& message) {
    const gp::FieldDescriptor* field = RepeatedStringField(message, "user_msg");
    if (field == nullptr) return std::nullopt;
    const gp::Reflection& reflection = *message.GetReflection();
    // Reading index 0 of an empty list would be out of range.
    if (reflection.FieldSize(message, field) == 0) return std::nullopt;
    return reflection.GetRepeatedString(message, field, 0);
}

// UserMessage reads the first element, so on a message that already carries one, the text appended
// here does not become its key.
void RithmicFields::SetUserMessage(gp::Message& message, std::string_view text) {
    if (auto list = Repeated(message, "user_msg")) list->Add(text);
}

std::vector<std::string> RithmicFields::ResponseCodes(const gp::Message& message) {
    std::vector<std::string> codes;
    const gp::FieldDescriptor* field = RepeatedStringField(message, "rp_code");
    if (field == nullptr) return codes;
    const gp::Reflection& reflection = *message.GetReflection();
    const int count = reflection.FieldSize(message, field);
    codes.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) codes.push_back(reflection.GetRepeatedString(message, field, i));
    return codes;
}

std::optional<RithmicStringList> RithmicFields::Repeated(gp::Message& message, std::string_view name) {
    const gp::FieldDescriptor* field = RepeatedStringField(message, name);
    if (field == nullptr) return std::nullopt;
    return RithmicStringList(message, *field);
}

}  // namespace vc::rithmic

