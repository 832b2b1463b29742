/*
 * Feeds the monitor sequences of observations and checks which sound, if any, each one gives. An
 * observation is a session, its working orders with their exit roles, and the signed position; the
 * monitor judges it against what it saw before, so the order of the steps matters. The last test
 * checks the session serials that can tell one session from the next.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Core/Brokers/Sim/SimulatedTradingSession.h"
#include "Core/Market/Instruments.h"
#include "Core/Sounds/TradingSoundMonitor.h"

using vc::core::brokers::ExitRole;
using vc::core::sounds::TradingSoundMonitor;

namespace {

using Orders = std::vector<TradingSoundMonitor::OrderRole>;

// One call to Observe and its expected answer. A negative Position is short.
struct Step {
    std::uint64_t Session;
    Orders Working;
    std::int32_t Position;
    std::string Expected;  // "" for no sound
};

constexpr std::uint64_t A = 1, B = 2;
// Entry is an order without an exit role; its removal never counts as a stop or a target being
// hit.
const std::optional<ExitRole> Stop = ExitRole::Stop, Target = ExitRole::Target, Entry = std::nullopt;

TEST(TradingSoundMonitorTest, ObservationSequencesNameTheirSounds) {
    // A vanished exit is held back for one observation, because the order may disappear before the
    // position changes. With stop 2 gone and the position still 1, the monitor says nothing; if
    // the next observation shows 0 it reports position_closed_by_stop, and if it still shows 1,
    // order_cancelled. Changes of position that neither open from flat nor close to flat, such as
    // 2 to 1 or 2 to -1, are silent.
    const struct {
        const char* Name;
        std::vector<Step> Steps;
    } cases[] = {
        {"first observation of a session is silent, also after a change of session",
         {{A, {{7, Stop}}, 1, ""}, {B, {}, -2, ""}, {A, {}, 0, ""}}},
        {"a limit order placed and cancelled while flat",
         {{A, {}, 0, ""}, {A, {{1, Entry}}, 0, "order_placed"}, {A, {}, 0, "order_cancelled"}}},
        {"an entry filling with its bracket opens the position, the new orders unannounced",
         {{A, {{1, Entry}}, 0, ""}, {A, {{2, Stop}, {3, Target}}, 1, "position_opened"}}},
        {"the stop vanishes first, the position closes at the next observation",
         {{A, {{2, Stop}, {3, Target}}, 1, ""}, {A, {{3, Target}}, 1, ""}, {A, {}, 0, "position_closed_by_stop"}}},
        {"the stop vanishes but the position stays: it was cancelled",
         {{A, {{2, Stop}, {3, Target}}, 1, ""}, {A, {{3, Target}}, 1, ""}, {A, {{3, Target}}, 1, "order_cancelled"},
          {A, {{3, Target}}, 1, ""}}},
        {"stop and position vanish together",
         {{A, {{2, Stop}, {3, Target}}, 1, ""}, {A, {{3, Target}}, 0, "position_closed_by_stop"}}},
        {"target and position vanish together",
         {{A, {{2, Stop}, {3, Target}}, -1, ""}, {A, {{2, Stop}}, 0, "position_closed_by_target"}}},
        {"both exits vanish with the position: the stop wins",
         {{A, {{2, Stop}, {3, Target}}, 1, ""}, {A, {}, 0, "position_closed_by_stop"}}},
        {"closed with only a non-exit order removed",
         {{A, {{2, Stop}, {4, Entry}}, 1, ""}, {A, {{2, Stop}}, 0, "position_closed"}}},
        {"closed with nothing removed", {{A, {{4, Entry}}, 2, ""}, {A, {{4, Entry}}, 0, "position_closed"}}},
        {"a partial fill with an order removed says nothing",
         {{A, {{2, Stop}, {4, Entry}}, 2, ""}, {A, {{2, Stop}}, 1, ""}}},
        {"long to short without being flat", {{A, {}, 2, ""}, {A, {}, -1, ""}, {A, {{9, Entry}}, 1, "order_placed"}}},
        {"an exit and a non-exit order removed with the position unchanged",
         {{A, {{2, Stop}, {4, Entry}}, 1, ""}, {A, {}, 1, "order_cancelled"}}},
        {"a pending exit is forgotten when another session is observed",
         {{A, {{2, Stop}, {3, Target}}, 1, ""}, {A, {{3, Target}}, 1, ""}, {B, {{3, Target}}, 1, ""},
          {B, {}, 0, "position_closed_by_target"}}},
        {"an opening clears a pending exit",
         {{A, {{2, Stop}}, 0, ""}, {A, {}, 0, ""}, {A, {{5, Stop}}, 1, "position_opened"},
          {A, {{5, Stop}}, 0, "position_closed"}}},
    };
    for (const auto& c : cases) {
        // A new monitor for each case, since a remembered session or pending exit would change the
        // answers of the next one.
        TradingSoundMonitor monitor;
        for (std::size_t i = 0; i < c.Steps.size(); ++i) {
            const Step& s = c.Steps[i];
            const auto sound = monitor.Observe(s.Session, s.Working, s.Position);
            // No sound becomes an empty string, so that both outcomes compare with Expected and a
            // failure prints the sound's name.
            EXPECT_EQ(sound ? std::string(*sound) : std::string(), s.Expected) << c.Name << ", step " << i;
        }
    }
}

TEST(TradingSoundMonitorTest, EverySessionMadeGetsANewSerialEvenAtAFreedAddress) {
    const auto es = vc::core::market::Instruments::Get("ES");
    std::vector<std::uint64_t> serials;
    for (int i = 0; i < 3; ++i) {
        // The pointer lives for one turn of the loop, so addresses can repeat and could not
        // identify a session.
        auto session = std::make_unique<vc::core::brokers::SimulatedTradingSession>(es);
        serials.push_back(session->Serial());
    }  // each session is freed before the next is made, often at the same address
    // Only growth is required, not consecutive numbers, so sessions made elsewhere in the process
    // do no harm.
    EXPECT_LT(serials[0], serials[1]);
    EXPECT_LT(serials[1], serials[2]);
}

}  // namespace
