/*
 * Compares pictures of order-flow indicators with stored golden images. Each test chooses
 * indicators and settings, builds a snapshot from fixture data over the same number of days,
 * renders it and names its own golden file. A change in indicator results, default settings or
 * painting can therefore show up here as a difference.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Indicators/OrderFlow/BigTradesSettings.h"
#include "Core/Indicators/Sessions/ValhallaSettings.h"
#include "Support/IndicatorFrames.h"

using namespace vc::core::indicators;

namespace {

constexpr int Days = 3;

// The main chart's default set; big trades at half their multiplier, since simulated lots stop
// below eight times their average.
TEST(OrderFlowPictures, DefaultSet) {
    // The keys are read from the application's defaults rather than listed here, so adding or
    // removing a default indicator changes this picture.
    const ActiveIndicators defaults = ActiveIndicators::Defaults();
    std::vector<std::string> keys;
    for (const ActiveIndicator& item : defaults.Items()) keys.push_back(item.Key);
    std::vector<IndicatorSelection> selections = vc::test::DefaultSelections(keys);
    // Replaces the settings of one indicator and leaves the others at their defaults.
    for (IndicatorSelection& s : selections)
        if (s.Key == "big_trades") {
            BigTradesSettings bigger;
            bigger.Multiplier = 4;
            s.Settings = bigger;
        }
    const auto snapshot = vc::test::FixtureSnapshot(selections, Days);
    vc::test::ExpectMatchesGolden(vc::test::RenderFitted(*snapshot, 1400, 800, 160), __FILE__,
                                  "orderflow-defaults.png");
}

TEST(OrderFlowPictures, TrappedTradersAndDivergences) {
    const auto snapshot = vc::test::FixtureSnapshot(vc::test::DefaultSelections({"trapped_traders", "delta_divergence"}), Days);
    vc::test::ExpectMatchesGolden(vc::test::RenderFitted(*snapshot, 1400, 800, 160), __FILE__,
                                  "orderflow-trapped-divergences.png");
}

TEST(OrderFlowPictures, SessionZonesWithProfiles) {
    ValhallaSettings zones;
    // Switched on explicitly, as the profiles are what this picture adds to the zones.
    zones.ShowVolumeProfile = true;
    const auto snapshot =
        vc::test::FixtureSnapshot({IndicatorSelection{"valhalla", zones, std::nullopt}}, Days);
    vc::test::ExpectMatchesGolden(vc::test::RenderFitted(*snapshot), __FILE__, "orderflow-sessions.png");
}

}  // namespace
