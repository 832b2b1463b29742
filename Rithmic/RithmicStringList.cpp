/*
 * Reads and appends the elements of one repeated string field through protobuf reflection, so the
 * same code serves any message type that has such a field.
 */
#include "Rithmic/RithmicStringList.h"

#include <google/protobuf/message.h>

namespace vc::rithmic {

int RithmicStringList::Count() const { return message_->GetReflection()->FieldSize(*message_, field_); }

const std::string& RithmicStringList::At(int index) const {
    return message_->GetReflection()->GetRepeatedStringReference(*message_, field_, index, nullptr);
}

void RithmicStringList::Add(std::string_view text) {
    message_->GetReflection()->AddString(message_, field_, std::string(text));
}

}  // namespace vc::rithmic
