#pragma once
// What a chart tick feed takes from outside: the date, the clock, how long it measures liquidity and
// how long it waits for the contract request's answer.

#include <chrono>
#include <functional>


namespace vc::ibkr {

struct TickFeedOptions {
    std::function<std::chrono::sys_days()> Today;  // the machine's local date when empty
    std::function<double()> Now;                   // epoch seconds; the system clock when empty
    std::chrono::milliseconds LiquidityWait{10000};  // how long the nearest contracts' volumes are awaited
    // How long the contract request waits for its answer before it is sent again.
    std::chrono::milliseconds RequestTimeout{10000};
};

}  // namespace vc::ibkr
