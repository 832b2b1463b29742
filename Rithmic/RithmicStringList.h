#pragma once
// A view of one repeated string field of a message: counted, indexed and appended to. It refers
// to the message, which must outlive it.

#include <string>
#include <string_view>

namespace google::protobuf {
class Message;
class FieldDescriptor;
}  // namespace google::protobuf

namespace vc::rithmic {

class RithmicStringList {
public:
    RithmicStringList(google::protobuf::Message& message, const google::protobuf::FieldDescriptor& field) noexcept
        : message_(&message), field_(&field) {}

    int Count() const;
    // The element at `index` (0 <= index < Count()).
    const std::string& At(int index) const;
    void Add(std::string_view text);

private:
    google::protobuf::Message* message_;
    const google::protobuf::FieldDescriptor* field_;
};

}  // namespace vc::rithmic
