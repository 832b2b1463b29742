#pragma once
// The result of a request: the messages kept for it, in arrival order, read-only.

#include <memory>
#include <vector>

namespace google::protobuf {
class Message;
}

namespace vc::rithmic {

using RithmicReplies = std::vector<std::shared_ptr<const google::protobuf::Message>>;

}  // namespace vc::rithmic
