#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "Core/Market/Tick.h"

namespace vc::core::history {

// Asks a source for the trade ticks from a whole epoch second on, in time order, at most one page
// (TickBackfill::TicksPerRequest) of them.
using TickBatchFetcher = std::function<boost::asio::awaitable<std::vector<market::Tick>>(std::int64_t cursor)>;

}  // namespace vc::core::history
