#pragma once
// The events every trading session raises, each with a combiner that logs a failing subscriber
// and goes on with the others.

#include <boost/signals2/signal.hpp>

#include "Core/Brokers/ITradingSession.h"
#include "Core/Common/CatchingCombiner.h"

namespace vc::core::brokers {

struct TradingSessionEvents {
    boost::signals2::signal<void(const TradingSnapshotPtr&), common::CatchingCombiner> SnapshotChanged{
        common::CatchingCombiner("TradingSession.SnapshotChanged")};
    boost::signals2::signal<void(const ExecutionReport&), common::CatchingCombiner> ExecutionReported{
        common::CatchingCombiner("TradingSession.ExecutionReported")};
    boost::signals2::signal<void(const std::exception_ptr&), common::CatchingCombiner> Faulted{
        common::CatchingCombiner("TradingSession.Faulted")};
};

}  // namespace vc::core::brokers
