#pragma once
// What the connection status bar shows, computed from a snapshot of the two connection services:
// the Interactive Brokers text and its "REAL" badge, the "Cuenta" button, the Rithmic segment,
// and the latency and discarded-ticks texts the chart window feeds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "App/Connections/ColouredText.h"
#include "App/Connections/ConnectionsSnapshot.h"

namespace vc::app::connections {

struct StatusBarView {
    ColouredText Ibkr;
    bool IbkrBadge = false;
    bool AccountButton = false;
    bool RithmicShown = false;
    ColouredText Rithmic;
    bool RithmicBadge = false;

    bool operator==(const StatusBarView&) const = default;

    // `rithmicWanted` is the answer of the chart window's predicate, none without one.
    static StatusBarView Of(const ConnectionsSnapshot& s, std::optional<bool> rithmicWanted);

    struct LatencyText {
        bool Visible = false;
        std::string Text;
        std::string_view Colour;
        int Weight = 400;

        bool operator==(const LatencyText&) const = default;
    };
    // "📡 " + label + average + " ms"; bad and bold when high, else by level (0 good, 1 warning,
    // other bad); hidden without an average.
    static LatencyText Latency(std::optional<std::int32_t> averageMs, int level, bool high, std::string_view label);
    // "<count> ticks descartados"; none for a count of 0 or less.
    static std::optional<std::string> DiscardedTicks(std::int64_t count);
};

}  // namespace vc::app::connections
