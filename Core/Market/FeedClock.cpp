/*
 * Estimates a feed's time as an offset from the steady clock and words the messages about clocks
 * that disagree. A gateway reading is first held open by NoteGateway; trades passed to
 * CheckGateway then decide whether it is followed or wrong, and only a followed one reaches Raise.
 * The gateway's state sits behind the mutex, while the offset and the told flags are atomics that
 * are read without it. Messages go out after the mutex is released, so a Told handler may call
 * back into the clock.
 */
#include "Core/Market/FeedClock.h"

#include <chrono>
#include <cmath>

#include <fmt/format.h>

namespace vc::core::market {

namespace {

double SystemSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char* Side(double gap, const char* ahead, const char* behind) { return gap > 0 ? ahead : behind; }

}  // namespace

// The offset starts as computer less steady, so the feed's time begins as the computer's. Members
// initialise in declaration order: both clocks must stay declared before anchor_.
FeedClock::FeedClock(std::string feed, Clock computer, Clock steady)
    : feed_(std::move(feed)),
      computer_(computer ? std::move(computer) : Clock(SystemSeconds)),
      steady_(steady ? std::move(steady) : Clock(SteadySeconds)),
      anchor_(computer_() - steady_()) {}

// Rounds before splitting, so 59.6 gives "1 min" and not "60 s"; from one hour on the seconds are
// dropped, so 3725 gives "1 h 2 min".
std::string FeedClock::Amount(double seconds) {
    const auto whole = static_cast<long long>(std::llround(std::abs(seconds)));
    const long long hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
    if (hours > 0) return minutes > 0 ? fmt::format("{} h {} min", hours, minutes) : fmt::format("{} h", hours);
    if (minutes > 0) return rest > 0 ? fmt::format("{} min {} s", minutes, rest) : fmt::format("{} min", minutes);
    return fmt::format("{} s", rest);
}

// A positive gap means the feed is ahead, hence the computer behind: the two sides are swapped
// against the other texts.
std::string FeedClock::GapText(double gap) {
    return fmt::format("El reloj del ordenador va {} {} de la hora del mercado; los ticks se siguen grabando con la "
                       "hora del mercado. Conviene poner en hora el reloj del sistema.",
                       Amount(gap), Side(gap, "por detrás", "por delante"));
}

std::string FeedClock::StampsText(const std::string& feed, double gap) {
    return fmt::format("El feed de {} marca los ticks {} {} de la hora de su pasarela; los ticks se graban con la "
                       "hora que marcan. El fallo está en el feed, no en el reloj del ordenador.",
                       feed, Amount(gap), Side(gap, "por delante", "por detrás"));
}

std::string FeedClock::GatewayText(const std::string& feed, double gap) {
    return fmt::format("La pasarela de {} da una hora que va {} {} del reloj del ordenador; no se sigue: los ticks se "
                       "comprueban con el reloj del ordenador.",
                       feed, Amount(gap), Side(gap, "por delante", "por detrás"));
}

void FeedClock::Raise(double feedNow, double computer, double steady) {
    // Written as a negation so that a NaN difference is refused too.
    if (!(feedNow - computer <= MaxLeadSeconds)) return;
    const double anchor = feedNow - steady;
    double known = anchor_.load(std::memory_order_relaxed);
    // A failed exchange reloads known, so the loop ends once this anchor is stored or another
    // thread has stored one at least as late.
    while (anchor > known && !anchor_.compare_exchange_weak(known, anchor, std::memory_order_relaxed)) {
    }
}

void FeedClock::Tell(Kind kind, const std::string& text) {
    // fetch_or returns the earlier bits, so of several threads finding the same kind only one goes
    // on to raise it.
    if (told_.fetch_or(kind) & kind) return;
    Told(text);
}

void FeedClock::NoteGateway(double gatewayNow) {
    const double computer = ComputerNow(), steady = SteadyNow();
    const double gap = gatewayNow - computer;
    if (!std::isfinite(gap)) return;
    if (std::abs(gap) > MaxLeadSeconds) {
        Tell(Gateway, GatewayText(feed_, gap));
        return;
    }
    const double anchor = gatewayNow - steady;
    bool follow = false;
    {
        std::lock_guard lock(mutex_);
        // Readings are compared as offsets from the steady clock, which stay put while a clock
        // runs evenly. An offset of 1030 after 1000 is the same clock and keeps its verdict; 1100
        // after 1030 is 70 s away, so trades must judge it afresh.
        if (gateway_ != GatewayState::None && std::abs(anchor - gatewayAnchor_) <= ToldGapSeconds) {
            follow = gateway_ == GatewayState::Followed;  // the same clock read again
        } else {
            gateway_ = GatewayState::Open;
            againstGateway_ = 0;
        }
        gatewayAnchor_ = anchor;
        gatewayOpen_.store(gateway_ == GatewayState::Open, std::memory_order_relaxed);
    }
    if (follow) Raise(gatewayNow, computer, steady);
}

bool FeedClock::CheckGateway(double stamp, double computer, double steady, double tolerance) {
    double gatewayNow = 0;
    bool agrees = false;
    {
        std::lock_guard lock(mutex_);
        if (gateway_ != GatewayState::Open) return false;
        gatewayNow = steady + gatewayAnchor_;
        agrees = std::abs(stamp - gatewayNow) <= tolerance;
        // A trade near neither clock changes nothing; the count grows only for one near the
        // computer's clock, and the twentieth closes the question.
        if (!agrees && !(std::abs(stamp - computer) <= tolerance && ++againstGateway_ >= TradesThatShowTheGatewayWrong))
            return false;
        gateway_ = agrees ? GatewayState::Followed : GatewayState::Wrong;
        gatewayOpen_.store(false, std::memory_order_relaxed);
    }
    const double gap = gatewayNow - computer;
    if (!agrees) {
        Tell(Gateway, GatewayText(feed_, gap));
        return false;
    }
    Raise(gatewayNow, computer, steady);
    if (std::abs(gap) > ToldGapSeconds) Tell(Computer, GapText(gap));
    return true;
}

void FeedClock::NoteTrades(double lead) {
    if (!std::isfinite(lead)) return;
    // Added to the gateway's offset, this gives its lead over the computer. With a gateway lead of
    // 10 s and trades 100 s ahead, the 90 s between them blames the stamps, not the computer.
    const double sinceSteady = SteadyNow() - ComputerNow();
    bool known = false;
    double gateway = 0;
    {
        std::lock_guard lock(mutex_);
        known = gateway_ != GatewayState::None;
        gateway = gatewayAnchor_ + sinceSteady;  // the gateway's lead now
    }
    if (known && std::abs(lead - gateway) > ToldGapSeconds) Tell(Stamps, StampsText(feed_, lead - gateway));
    else if (std::abs(lead) > ToldGapSeconds) Tell(Computer, GapText(lead));
}

}  // namespace vc::core::market
