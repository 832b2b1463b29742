/*
 * Checks wave counting on price paths that move one point per bar between chosen turning points.
 * Path builds the bars, ElliottWaves::Analyse finds the pivots and groups them, and Groups reduces
 * the analysis to short texts that can be compared and printed. The paths cover a complete impulse
 * with its correction, a rejected start, a broken correction and an unfinished one. The remaining
 * tests look at the overlay, the raw pivots and the legend text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Indicators/Structure/ElliottIndicator.h"
#include "Core/Indicators/Structure/ElliottWaves.h"
#include "Support/TestBars.h"

using namespace vc::core::indicators;
using vc::test::TestBar;

namespace {

// Bars one minute apart walking one point per bar through the turning points, each one point tall
// around its price: a high pivot reads turning point + 0.5, a low one turning point - 0.5.
std::vector<TestBar> Path(const std::vector<int>& turns) {
    // The list of turns must not be empty. For 0, 10, 5 the result is 16 bars, with the top at bar
    // 10 and the low at bar 15, so the time of a turn is its summed distance times 60.
    std::vector<TestBar> bars;
    int price = turns.front();
    const auto add = [&] { bars.emplace_back(60.0 * static_cast<double>(bars.size()), price + 0.5, price - 0.5, price); };
    add();
    for (std::size_t t = 1; t < turns.size(); ++t)
        while (price != turns[t]) {
            price += turns[t] > price ? 1 : -1;
            add();
        }
    return bars;
}

struct Labelled {
    ElliottKind Kind;
    std::vector<std::string> Points;  // "text@price", "~" marking the running end
};

// An empty wave text leaves only the price, so the unlabelled start of a group reads "@-0.5".
std::vector<Labelled> Groups(const ElliottAnalysis& analysis) {
    std::vector<Labelled> groups;
    for (const ElliottGroup& g : analysis.Groups) {
        Labelled l{g.Kind, {}};
        for (const ElliottPoint& p : g.Points) {
            std::string text = p.Text + "@" + std::to_string(p.Pivot.Price);
            // std::to_string writes six decimals, so 10.500000 becomes 10.5. For a whole number
            // such as 20.000000 the trimming stops at the point, which goes next, and the zero of
            // 20 survives.
            text.erase(text.find_last_not_of('0') + 1);
            if (text.back() == '.') text.pop_back();
            l.Points.push_back(text + (p.Running ? "~" : ""));
        }
        groups.push_back(l);
    }
    return groups;
}

bool operator==(const Labelled& a, const Labelled& b) { return a.Kind == b.Kind && a.Points == b.Points; }
// GoogleTest finds this function by argument lookup and uses it to show the waves when a
// comparison fails.
void PrintTo(const Labelled& l, std::ostream* os) {
    *os << static_cast<int>(l.Kind) << ":";
    for (const auto& p : l.Points) *os << " " << p;
}

// The count of the path 0, 10, 5, 20, 15, 25: its waves 1, 3 and 5 are 11, 16 and 11 points long,
// so the third is not the shortest.
const Labelled Impulse{ElliottKind::Impulse, {"@-0.5", "1@10.5", "2@4.5", "3@20.5", "4@14.5", "5@25.5"}};

TEST(ElliottTest, AnImpulseItsCorrectionAndTheNextWaveInProgress) {
    const ElliottAnalysis a = ElliottWaves::Analyse(Path({0, 10, 5, 20, 15, 25, 19, 23, 14, 20}), true, 2);
    EXPECT_EQ(Groups(a), (std::vector<Labelled>{
                             Impulse,
                             {ElliottKind::Correction, {"@25.5", "A@18.5", "B@23.5", "C@13.5"}},
                             {ElliottKind::InProgress, {"@13.5", "@20.5~"}},
                         }));
    EXPECT_EQ(a.Status, "Onda 1 en curso");
    ASSERT_TRUE(a.StatusPivot);
    EXPECT_EQ(a.StatusPivot->Price, 20.5);
    EXPECT_TRUE(a.StatusPivot->IsHigh);

    // With the flag off, the same path keeps its two finished groups and loses the one in progress
    // together with the status.
    const ElliottAnalysis hidden = ElliottWaves::Analyse(Path({0, 10, 5, 20, 15, 25, 19, 23, 14, 20}), false, 2);
    EXPECT_EQ(hidden.Groups.size(), 2u);
    EXPECT_FALSE(hidden.Status);
}

// From the first low the waves 1, 3 and 5 would measure 11, 8 and 23, with the third the shortest,
// so that count fails. From the next low, 4.5, they measure 8, 23 and 16.
TEST(ElliottTest, AShortThirdWaveMovesTheSearchToTheNextStart) {
    const ElliottAnalysis a = ElliottWaves::Analyse(Path({0, 10, 5, 12, 8, 30, 25, 40, 35, 50, 42}), true, 2);
    ASSERT_FALSE(a.Groups.empty());
    EXPECT_EQ(Groups(a).front(),
              (Labelled{ElliottKind::Impulse, {"@4.5", "1@12.5", "2@7.5", "3@30.5", "4@24.5", "5@40.5"}}));
}

// The fall to -5.5 goes below the impulse's start at -0.5, so it cannot be wave C. The same pivots
// are counted again from the top at 25.5 as waves 1 to 3 of a downward move.
TEST(ElliottTest, ACorrectionBeyondTheOriginIsBrokenAndTheCountResumesAtTheTop) {
    const ElliottAnalysis a = ElliottWaves::Analyse(Path({0, 10, 5, 20, 15, 25, 19, 23, -5, 5}), true, 2);
    EXPECT_EQ(Groups(a), (std::vector<Labelled>{
                             Impulse,
                             {ElliottKind::InProgress, {"@25.5", "1@18.5", "2@23.5", "3@-5.5", "@5.5~"}},
                         }));
    EXPECT_EQ(a.Status, "Onda 4 en curso");
}

TEST(ElliottTest, APendingCorrectionShowsItsRunningLegAndBadge) {
    const auto bars = Path({0, 10, 5, 20, 15, 25, 17});
    const ElliottAnalysis a = ElliottWaves::Analyse(bars, true, 2);
    EXPECT_EQ(Groups(a), (std::vector<Labelled>{Impulse, {ElliottKind::Correction, {"@25.5", "@16.5~"}}}));
    EXPECT_EQ(a.Status, "Corrección: onda A en curso");

    ElliottSettings settings;
    const Overlay overlay = ElliottIndicator::BuildOverlay(a, settings);
    // Six impulse points give five solid lines, and the unfinished leg adds a dashed one. The
    // markers are the five wave numbers and the badge; the unlabelled points get none.
    ASSERT_EQ(overlay.Segments().size(), 6u);
    EXPECT_FALSE(overlay.Segments()[4].Dashed);
    EXPECT_EQ(overlay.Segments()[5], (Segment{45 * 60, 25.5, bars.size() * 60.0 - 60, 16.5, "#fff0883e", 2, true, ""}));
    ASSERT_EQ(overlay.Markers().size(), 6u);
    // The offset of -12 or 12 changes sign between a high and a low, so the two tags are shifted
    // in opposite directions from their pivots.
    EXPECT_EQ(overlay.Markers()[0], (Marker{10 * 60, 10.5, "tag", "#ff4da3ff", "1", 1, 5, -12, 0}));
    EXPECT_EQ(overlay.Markers()[1], (Marker{15 * 60, 4.5, "tag", "#ff4da3ff", "2", 1, 5, 12, 0}));
    EXPECT_EQ(overlay.Markers()[5],
              (Marker{bars.size() * 60.0 - 60, 16.5, "badge", "#ffb0b0b0", "Corrección: onda A en curso", -1, 5, 8, 0}));

    const ElliottAnalysis off = ElliottWaves::Analyse(bars, false, 2);
    EXPECT_EQ(Groups(off), (std::vector<Labelled>{Impulse}));
    EXPECT_FALSE(off.Status);
}

TEST(ElliottTest, PivotsOfShortOrQuietSeries) {
    EXPECT_TRUE(ElliottWaves::Analyse(std::vector<TestBar>{}, true, 3).Groups.empty());
    const auto [none, noRunning] = ElliottWaves::Pivots(Path({5}), 3);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(noRunning);
    const auto [rising, running] = ElliottWaves::Pivots(Path({0, 30}), 3);
    // The running end is returned apart from the confirmed pivots, because a further rise would
    // still move it.
    ASSERT_EQ(rising.size(), 1u);  // the start, then a run that never turns
    EXPECT_FALSE(rising[0].IsHigh);
    ASSERT_TRUE(running);
    EXPECT_EQ(running->Price, 30.5);
    // A larger multiple asks for a larger turn, so 15 has to find fewer pivots than 1 on the same
    // path.
    EXPECT_GT(ElliottWaves::Pivots(Path({0, 10, 5, 20, 15, 25}), 1).first.size(),
              ElliottWaves::Pivots(Path({0, 10, 5, 20, 15, 25}), 15).first.size());
}

TEST(ElliottTest, TheLegendShowsTheAtrMultipleInSpanish) {
    const ElliottIndicator elliott;
    EXPECT_FALSE(elliott.AllowsSeveral());
    ElliottSettings settings;
    // A whole multiple is shown without decimals, and a fraction takes the Spanish decimal comma.
    EXPECT_EQ(elliott.Describe(settings), "(3 ATR)");
    settings.AtrMultiple = 2.5;
    EXPECT_EQ(elliott.Describe(settings), "(2,5 ATR)");
}

}  // namespace
