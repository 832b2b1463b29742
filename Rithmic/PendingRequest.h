#pragma once
// A request that waits for its replies: the replies kept so far (touched only by the read loop
// before the completion), the one-shot completion its caller awaits, and the reply template it
// expects.

#include "Core/Common/OneShotCompletion.h"
#include "Rithmic/RithmicReplies.h"

namespace vc::rithmic {

struct PendingRequest {
    explicit PendingRequest(int expectedTemplate) : ExpectedTemplate(expectedTemplate) {}

    RithmicReplies Replies;
    core::common::OneShotCompletion<RithmicReplies> Completion;
    const int ExpectedTemplate;
};

}  // namespace vc::rithmic
