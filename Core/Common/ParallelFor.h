#pragma once
// A parallel loop over the indexes 0 .. count - 1: at most maxWorkers threads (the calling thread
// being one of them) take the next index until none is left. Once the stop token is signalled or
// a body has thrown, no further index starts; after every worker has joined, the first exception
// a body threw is rethrown, else a signalled token ends the call with an OperationCanceledError.
// Bodies run concurrently: each must touch only its own results.

#include <cstdint>
#include <functional>
#include <stop_token>

namespace vc::core::common {

// max(1, processor count - 1): every processor but one for the loop, never fewer than one worker.
std::int32_t DefaultParallelWorkers() noexcept;

void ParallelFor(std::int32_t count, std::int32_t maxWorkers, std::stop_token stop,
                 const std::function<void(std::int32_t)>& body);

}  // namespace vc::core::common
