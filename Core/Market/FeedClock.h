#pragma once
// The time of one feed (a broker connection) as the computer can know it: the computer's clock,
// or later where the feed's trades showed it. The feed's time is kept on the steady clock, which
// never steps, so that the computer's clock set back or forward while the program runs changes
// nothing: trades are held against the time the feed had, not against the new reading.
//
// What the gateway says of its time (its current time) is not followed by itself: a gateway whose
// clock is off would open the future for every stream of the feed. It is followed from the first
// trade that agrees with it (CheckGateway), and from then on each probe that reads the same clock
// again only ever moves the feed's time later; trades that keep to the computer's clock instead show
// the gateway wrong, and it is told. Never by more than MaxLeadSeconds, what a desktop clock left to
// drift can be off: a gateway further off is told and never followed.
//
// The streams of the feed (TickPlausibility) hold trades against this time and learn, each for
// itself, how far their own trades run ahead of it; what they find is told here so that the trader
// hears which clock is off: the computer's (the gateway and the trades agree; with no gateway time,
// the trades alone), the feed's stamps (they run ahead of the gateway's time) or the gateway's (its
// trades do not follow it). Each kind is told once. Any thread.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include <boost/signals2/signal.hpp>

#include "Core/Common/CatchingCombiner.h"

namespace vc::core::market {

class FeedClock {
public:
    // Epoch seconds (the computer's clock) or seconds of a steady clock.
    using Clock = std::function<double()>;

    // A larger gap between two clocks is told.
    static constexpr double ToldGapSeconds = 60;
    // How far the feed's time may be learned beyond the computer's clock.
    static constexpr double MaxLeadSeconds = 30 * 60;

    // feed: how the trader knows the connection ("IBKR", "Rithmic"); computer and steady: the
    // clocks (the system's and the steady clock when empty).
    explicit FeedClock(std::string feed = {}, Clock computer = {}, Clock steady = {});

    const std::string& Feed() const noexcept { return feed_; }
    double ComputerNow() const { return computer_(); }
    double SteadyNow() const { return steady_(); }

    // The feed's time now: the computer's clock, or the later time the feed is known to have.
    double Now() const { return NowFrom(ComputerNow(), SteadyNow()); }
    // The same from the two clocks' readings.
    double NowFrom(double computer, double steady) const noexcept {
        const double fed = steady + anchor_.load(std::memory_order_relaxed);
        return fed > computer ? fed : computer;
    }
    // The feed's time less the steady clock, as far as known.
    double Anchor() const noexcept { return anchor_.load(std::memory_order_relaxed); }

    // Trades that keep to the computer's clock, not to the gateway's, that show the gateway wrong.
    static constexpr int TradesThatShowTheGatewayWrong = 20;

    // The gateway's current time, read now (a round trip's half added by the caller).
    void NoteGateway(double gatewayNow);
    // True from the gateway's time being told until a trade agrees with it or shows it wrong.
    bool GatewayOpen() const noexcept { return gatewayOpen_.load(std::memory_order_relaxed); }
    // A trade stamped `stamp`, at the two clocks' readings, while the gateway is open: one within
    // `tolerance` of the gateway's time agrees with it, and the feed's time follows the gateway from
    // now on (true); one within `tolerance` of the computer's clock and not of the gateway's counts
    // against it.
    bool CheckGateway(double stamp, double computer, double steady, double tolerance);
    // A stream of the feed found its trades stamped `lead` seconds beyond the computer's clock.
    void NoteTrades(double lead);

    // What the trader is told of a gap: the feed's time less the computer's, in seconds.
    static std::string GapText(double gap);
    // The feed's trades stamped `gap` seconds off its gateway's time.
    static std::string StampsText(const std::string& feed, double gap);
    // The gateway's time `gap` seconds off the computer's clock and its trades.
    static std::string GatewayText(const std::string& feed, double gap);
    // "5 min", "1 h 2 min", "45 s".
    static std::string Amount(double seconds);

    // A clock found off (the text to tell). Raised on the thread that found it, once per kind.
    boost::signals2::signal<void(const std::string&), common::CatchingCombiner> Told{
        common::CatchingCombiner("FeedClock.Told")};

private:
    enum Kind : unsigned { Computer = 1, Stamps = 2, Gateway = 4 };
    enum class GatewayState { None, Open, Followed, Wrong };
    // Moves the feed's time to `feedNow` when that is later, not beyond the bound.
    void Raise(double feedNow, double computer, double steady);
    void Tell(Kind kind, const std::string& text);

    const std::string feed_;
    const Clock computer_;
    const Clock steady_;
    std::atomic<double> anchor_;
    std::atomic<unsigned> told_{0};
    std::atomic<bool> gatewayOpen_{false};
    std::mutex mutex_;  // what the gateway said, and what the trades made of it
    GatewayState gateway_ = GatewayState::None;
    double gatewayAnchor_ = 0;  // the gateway's time less the steady clock
    int againstGateway_ = 0;
};

}  // namespace vc::core::market
