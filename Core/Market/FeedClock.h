#pragma once
// How far the market's clock runs ahead of the computer's, as the gateways (their current time)
// and the live trades tell it: on a computer whose clock was left slow every live trade looks
// stamped in the future, and TickPlausibility holds trades against this clock rather than the
// computer's alone. A gap beyond MaxGapSeconds is a broken clock, never followed. One per process
// (tests make their own); any thread.

#include <atomic>
#include <string>

#include <boost/signals2/signal.hpp>

#include "Core/Common/CatchingCombiner.h"

namespace vc::core::market {

class FeedClock {
public:
    // A larger gap between the two clocks is told, once.
    static constexpr double ToldGapSeconds = 60;
    // Beyond this the feed's time is not followed: a computer clock set in the wrong time zone is
    // off by at most 14 hours.
    static constexpr double MaxGapSeconds = 15 * 3600;

    static FeedClock& Process();

    // The feed's time was feedNow when the computer's clock read computerNow (epoch seconds).
    void Note(double feedNow, double computerNow);

    // What the trader is told of a gap (the feed's time less the computer's, in seconds).
    static std::string GapText(double gap);

    // Seconds by which the feed's clock runs ahead of the computer's; 0 when it does not or is not
    // known.
    double AheadSeconds() const noexcept { return ahead_.load(std::memory_order_relaxed); }

    // The first time the clocks differ by more than ToldGapSeconds: the feed's time less the
    // computer's, in seconds. Raised on the thread that noted it.
    boost::signals2::signal<void(double), common::CatchingCombiner> GapFound{
        common::CatchingCombiner("FeedClock.GapFound")};

private:
    std::atomic<double> ahead_{0};
    std::atomic<bool> told_{false};
};

}  // namespace vc::core::market
