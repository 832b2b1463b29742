#pragma once

#include <memory>
#include <vector>

#include "Core/Market/Tick.h"

namespace vc::core::history {

// A read-only batch of trades, shared (not copied) by every engine it is posted to.
using TickBatch = std::shared_ptr<const std::vector<market::Tick>>;

}  // namespace vc::core::history
