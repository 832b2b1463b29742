// The connection status bar's texts, colours and visibilities as tables over snapshots.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "App/Connections/StatusBarView.h"
#include "App/Connections/StatusColours.h"

namespace status_bar_view_test {

using vc::app::connections::ColouredText;
using vc::app::connections::ConnectionsSnapshot;
using vc::app::connections::StatusBarView;
using vc::app::connections::StatusColours;
using vc::ibkr::TwsConnectionState;

// A snapshot that differs from the plain case only in the arguments given: by default a paper
// port, no round trip, the broker link up and one account.
ConnectionsSnapshot Ib(TwsConnectionState state, int port = 4002, std::optional<double> latency = std::nullopt,
                       bool broker = true, std::vector<std::string> accounts = {"DU111111"}) {
    ConnectionsSnapshot s;
    s.Ibkr.State = state;
    s.Ibkr.Settings = {"127.0.0.1", port, 4440, "", "CME"};
    s.Ibkr.Account = "DU111111";
    s.Ibkr.Accounts = std::move(accounts);
    s.Ibkr.LinkToBrokerUp = broker;
    s.Ibkr.LatencyMs = latency;
    return s;
}

// Takes and returns the snapshot by value, so it can wrap Ib() inside a table row.
ConnectionsSnapshot Stalled(ConnectionsSnapshot s) {
    s.Ibkr.Stalled = true;
    return s;
}

// Unlike Stalled(), used for a link that is still up but has gone quiet.
ConnectionsSnapshot Silent(ConnectionsSnapshot s) {
    s.Ibkr.Silent = true;
    return s;
}

ConnectionsSnapshot WithRithmic(ConnectionsSnapshot s, int state, std::optional<std::string> route) {
    // The segment depends on this optional being filled, even for a connection that is down.
    s.Rithmic.emplace();
    s.Rithmic->State = state;
    // The route's name decides between paper and real, as in "Rithmic Paper" against "Live".
    // Without a route there is no identity at all.
    if (route) s.Rithmic->Identity = vc::rithmic::RithmicAccountIdentity{"ACC-1", "F", "I", {{"CME", *route, "enabled", true}}};
    return s;
}

TEST(StatusBarViewTest, TheInteractiveBrokersSegment) {
    using S = TwsConnectionState;
    const struct {
        const char* Name;
        ConnectionsSnapshot Snapshot;
        // 41.6 ms shows as 42 and 0.4 as 0. A lost broker link or a silent gateway takes the place
        // of the account and the round trip. The stalled text lasts while the link is down or
        // connecting and gives way once it is up.
        ColouredText Text;
        // Needs a connected state as well as a live port: 7496 shows no badge while disconnected
        // or connecting. It stays when the broker link is down.
        bool Badge;
        // Needs both a connection and more than one account; two accounts on a closed connection
        // do not show the button.
        bool Account;
    } cases[] = {
        {"disconnected", Ib(S::Disconnected, 7496), {"IBKR · desconectado", StatusColours::Muted}, false, false},
        {"connecting", Ib(S::Connecting, 7496), {"IBKR · conectando…", StatusColours::Warning}, false, false},
        {"paper, one account", Ib(S::Connected, 4002), {"IBKR · conectado · DU111111", StatusColours::Good}, false, false},
        {"live port", Ib(S::Connected, 7496), {"IBKR · conectado · DU111111", StatusColours::Good}, true, false},
        {"round trip 41.6 ms", Ib(S::Connected, 4001, 41.6), {"IBKR · conectado · DU111111 · 42 ms", StatusColours::Good},
         true, false},
        {"round trip 0.4 ms", Ib(S::Connected, 4002, 0.4), {"IBKR · conectado · DU111111 · 0 ms", StatusColours::Good},
         false, false},
        {"broker link down", Ib(S::Connected, 4001, 12.0, false),
         {"IBKR · sin conexión con el broker", StatusColours::Bad}, true, false},
        {"two accounts", Ib(S::Connected, 4002, std::nullopt, true, {"DU111111", "DU222"}),
         {"IBKR · conectado · DU111111", StatusColours::Good}, false, true},
        {"two accounts, disconnected", Ib(S::Disconnected, 4002, std::nullopt, true, {"DU111111", "DU222"}),
         {"IBKR · desconectado", StatusColours::Muted}, false, false},
        {"silent gateway dropped", Stalled(Ib(S::Disconnected, 4002)),
         {"IBKR · el Gateway no responde · reconectando…", StatusColours::Warning}, false, false},
        {"silent gateway, reconnecting", Stalled(Ib(S::Connecting, 4002)),
         {"IBKR · el Gateway no responde · reconectando…", StatusColours::Warning}, false, false},
        {"silent gateway, new link up", Stalled(Ib(S::Connected, 4002, 3.0)),
         {"IBKR · conectado · DU111111 · 3 ms", StatusColours::Good}, false, false},
        {"gateway silent, link still up", Silent(Ib(S::Connected, 4001, 0.4)),
         {"IBKR · el Gateway no responde…", StatusColours::Warning}, true, false},
    };
    for (const auto& k : cases) {
        const StatusBarView v = StatusBarView::Of(k.Snapshot, std::nullopt);
        EXPECT_EQ(v.Ibkr, k.Text) << k.Name;
        EXPECT_EQ(v.IbkrBadge, k.Badge) << k.Name;
        EXPECT_EQ(v.AccountButton, k.Account) << k.Name;
        EXPECT_FALSE(v.RithmicShown) << k.Name;  // no Rithmic connection
    }
}

TEST(StatusBarViewTest, TheRithmicSegment) {
    // Connected on a live port, so the other segment's badge is on in every row.
    const ConnectionsSnapshot ib = Ib(TwsConnectionState::Connected, 7496);
    const struct {
        const char* Name;
        ConnectionsSnapshot Snapshot;
        // Matters only while disconnected: false hides the segment, true or no value shows it.
        // Once connecting or connected it is shown even if not wanted.
        std::optional<bool> Wanted;
        bool Shown;
        ColouredText Text;
        // Errs towards the warning: a connected account without an identity gets the badge like a
        // real one.
        bool Badge;
    } cases[] = {
        {"no connection", ib, true, false, {}, false},
        {"disconnected, not wanted", WithRithmic(ib, 0, std::nullopt), false, false, {}, false},
        {"disconnected, wanted", WithRithmic(ib, 0, std::nullopt), true, true,
         {"Rithmic · desconectado", StatusColours::Muted}, false},
        {"disconnected, no predicate", WithRithmic(ib, 0, std::nullopt), std::nullopt, true,
         {"Rithmic · desconectado", StatusColours::Muted}, false},
        {"connecting, not wanted", WithRithmic(ib, 1, std::nullopt), false, true,
         {"Rithmic · conectando…", StatusColours::Warning}, false},
        {"paper", WithRithmic(ib, 2, "Rithmic Paper"), false, true, {"Rithmic · conectado · ACC-1", StatusColours::Good},
         false},
        {"real", WithRithmic(ib, 2, "Live"), true, true, {"Rithmic · conectado · ACC-1", StatusColours::Good}, true},
        {"no identity", WithRithmic(ib, 2, std::nullopt), true, true, {"Rithmic · conectado · ", StatusColours::Good},
         true},
    };
    for (const auto& k : cases) {
        const StatusBarView v = StatusBarView::Of(k.Snapshot, k.Wanted);
        EXPECT_EQ(v.RithmicShown, k.Shown) << k.Name;
        // A hidden segment is also expected to have an empty text.
        EXPECT_EQ(v.Rithmic, k.Text) << k.Name;
        EXPECT_EQ(v.RithmicBadge, k.Badge) << k.Name;
        EXPECT_TRUE(v.IbkrBadge) << k.Name;  // both badges at once
    }
}

TEST(StatusBarViewTest, LatencyColoursAndWeights) {
    using L = StatusBarView::LatencyText;
    const struct {
        std::optional<std::int32_t> Ms;
        // 0 is good, 1 is a warning, and 2 or more is bad, so 7 gives the same as 2.
        int Level;
        // Wins over the level: 1200 ms with level 0 is still bad, and it is the one row in bold.
        bool High;
        const char* Label;
        L Text;
    } cases[] = {
        {std::nullopt, 2, true, "IBKR→mini ", L{}},
        {12, 0, false, "IBKR→mini ", {true, "📡 IBKR→mini 12 ms", StatusColours::Good, 400}},
        {70, 1, false, "", {true, "📡 70 ms", StatusColours::Warning, 400}},
        {180, 2, false, "", {true, "📡 180 ms", StatusColours::Bad, 400}},
        {180, 7, false, "", {true, "📡 180 ms", StatusColours::Bad, 400}},
        {1200, 0, true, "", {true, "📡 1200 ms", StatusColours::Bad, 700}},
    };
    // Without a reading the result is the empty default, whatever the level, the flag or the label
    // say.
    for (const auto& k : cases) EXPECT_EQ(StatusBarView::Latency(k.Ms, k.Level, k.High, k.Label), k.Text) << k.Text.Text;
}

TEST(StatusBarViewTest, DiscardedTicks) {
    EXPECT_EQ(StatusBarView::DiscardedTicks(0), std::nullopt);
    // A negative count is treated like zero and gives no text.
    EXPECT_EQ(StatusBarView::DiscardedTicks(-1), std::nullopt);
    EXPECT_EQ(StatusBarView::DiscardedTicks(1), "1 ticks descartados");
    // Larger than a 32-bit integer can hold, so the count must stay 64 bits wide all the way to
    // the text.
    EXPECT_EQ(StatusBarView::DiscardedTicks(5000000000), "5000000000 ticks descartados");
}

}  // namespace status_bar_view_test
