#pragma once
// The exit claims of one TWS connection, by order id, shared by the order routers of its panels.

#include <cstdint>

#include "Core/Brokers/ExitClaims.h"

namespace vc::core::brokers {

using IbExitClaims = ExitClaims<std::int32_t>;

}  // namespace vc::core::brokers
