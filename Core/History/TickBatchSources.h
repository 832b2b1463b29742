#pragma once

#include <exception>
#include <functional>

#include "Core/History/TickBatchFetcher.h"

namespace vc::core::history {

class TickBatchSources {
public:
    static constexpr double MaxRemoteLeadSeconds = 300.0;

    using FailureCallback = std::function<void(std::exception_ptr error)>;

    // A fetcher that asks the remote first and answers from the fallback when the remote returns
    // nothing or starts more than MaxRemoteLeadSeconds after the cursor. The first error of the
    // remote is reported through onRemoteFailure and the remote is not asked again.
    static TickBatchFetcher PreferRemote(TickBatchFetcher remote, TickBatchFetcher fallback,
                                         FailureCallback onRemoteFailure = {});
};

}  // namespace vc::core::history
