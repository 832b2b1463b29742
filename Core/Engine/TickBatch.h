#pragma once

#include <memory>
#include <vector>

#include "Core/Engine/Tick.h"

namespace vc::core::engine {

// A read-only batch of trades, shared (not copied) by every engine it is posted to.
using TickBatch = std::shared_ptr<const std::vector<Tick>>;

}  // namespace vc::core::engine
