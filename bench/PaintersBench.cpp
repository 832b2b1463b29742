// What the chart paints over the candles, on top of one full 1400 × 800 frame of an ES M5 chart at
// the zoom that fits 120 columns (closed columns cached): indicator overlays as moving averages
// and symbols draw them, candle-range boxes, trading lines with chips and the bar timer.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "AllocationCounter.h"

#include "App/Chart/FootprintRenderer.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Rendering/ChartGeometry.h"
#include "tests/Support/TickWalk.h"

using namespace vc;
using core::rendering::ChartGeometry;
using core::rendering::ChartView;
using vc::bench::allocations;

namespace {

constexpr int Width = 1400;
constexpr int Height = 800;

// Takes the list by value: a temporary or moved list passes its storage on, while a named one is
// copied and stays usable by the caller.
template <class T>
std::shared_ptr<const std::vector<T>> Shared(std::vector<T> list) {
    return std::make_shared<const std::vector<T>>(std::move(list));
}

// Two moving averages of one segment per candle, a dot and a text marker per candle, ten zones
// open to the right and one session histogram.
std::vector<core::indicators::IndicatorOverlay> Indicators(const core::market::CandleList& candles, double tick) {
    std::vector<core::indicators::Segment> segments;
    std::vector<core::indicators::Marker> markers;
    std::vector<core::indicators::Zone> zones;
    core::indicators::Histogram::BarMap bars;
    // Starts at 1 because each segment joins a candle to the one before it; n candles give n - 1
    // segments for each average.
    for (int i = 1; i < candles.Count(); ++i) {
        const auto& a = candles[i - 1];
        const auto& b = candles[i];
        segments.push_back({a.OpenTime(), a.Close(), b.OpenTime(), b.Close(), "#ff58a6ff", 2, false, ""});
        segments.push_back({a.OpenTime(), a.Open(), b.OpenTime(), b.Open(), "#ffe3b341", 1, true, ""});
        // Two ticks clear of the candle's high, and the text marker below two ticks under its low:
        // 0.5 points with a 0.25 tick.
        markers.push_back({b.OpenTime(), b.High() + 2 * tick, "dot", "#ff3fb950", "", 1, 3, 0, 0});
        markers.push_back({b.OpenTime(), b.Low() - 2 * tick, "text", "#fff85149", "BOS", -1, 5, 0, 0});
        // Keyed by the close in ticks, so 5000.25 with a 0.25 tick lands on 20001. Candles that
        // close on the same level add up in one bar.
        bars[static_cast<std::int32_t>(b.Close() / tick)] += 100 + i;
    }
    for (int i = 0; i < 10; ++i) {
        // Steps back ten candles at a time from the last one, so the tenth zone starts 90 candles
        // earlier and the list must hold at least 91.
        const auto& c = candles[candles.Count() - 1 - 10 * i];
        zones.push_back({c.OpenTime(), std::nullopt, c.Low(), c.High(), "#302ea67a", "#802ea67a", "FVG"});
    }
    const auto& first = candles[candles.Count() - 60];
    const auto& last = candles[candles.Count() - 1];
    core::indicators::Histogram histogram{first.OpenTime(), last.OpenTime(),
                                          std::make_shared<const core::indicators::Histogram::BarMap>(bars), 0, 0};
    return {{"bench", core::indicators::Overlay(Shared(segments), Shared(markers), Shared(zones), Shared(std::vector{histogram})),
             core::indicators::Overlay::Empty()}};
}

// Prices are offsets from the last close, which keeps the lines near the candles wherever the walk
// ends: with a 0.25 tick they lie 6, 12 and 18 points below it and 4 above. The label texts are
// fixed and don't follow those prices.
app::chart::FrameOverlays Lines(double last, double tick) {
    using core::brokers::TradingChip;
    using core::brokers::TradingLine;
    std::vector<TradingLine> lines(4);
    // The only line with chips; the other three pass a null list.
    lines[0] = {last - 24 * tick, "LONG 2 @ 6806.00  +$1,200", "#3ddc6f", false, std::nullopt, false, std::nullopt,
                std::nullopt, std::nullopt, Shared(std::vector<TradingChip>{{"BE", -3, "#e3b341"}, {"TP", -2, "#3ddc6f"}, {"SL", -1, "#ff3b3b"}})};
    lines[1] = {last - 48 * tick, "BUY LMT 1", "#2ea67a", false, "-$300", true, 101, std::nullopt, std::nullopt, nullptr};
    lines[2] = {last - 72 * tick, "STOP 2", "#ff3b3b", false, "-$1,400", true, 102, std::nullopt, std::nullopt, nullptr};
    lines[3] = {last + 16 * tick, "TP", "#3ddc6f", true, "+$2,000", false, std::nullopt, 103, "TP", nullptr};
    app::chart::FrameOverlays overlays;
    overlays.Trading = core::rendering::TradingOverlay{Shared(std::move(lines))};
    overlays.BarTimer = core::indicators::BarTimerSettings{};
    return overlays;
}

// Ten confirmed candle-range setups spread over the visible candles.
std::vector<core::analysis::CrtResult> Setups(const core::market::CandleList& candles) {
    std::vector<core::analysis::CrtResult> results;
    for (int i = 0; i < 10; ++i) {
        // With 130 candles the setups start at 20, 30 and so on to 110. The furthest index read is
        // six candles on, 116, which is still inside the list; fewer than 110 candles would make
        // the first index negative.
        const int at = candles.Count() - 110 + 10 * i;
        const auto& range = candles[at];
        core::analysis::CrtResult r;
        // Directions alternate, five each way, so both placements of stop and target are painted.
        r.Direction = i % 2 ? 1 : -1;
        r.Status = core::analysis::CrtStatus::Confirmed;
        r.RangeTime = range.OpenTime();
        r.SweepTime = candles[at + 2].OpenTime();
        r.EndTime = candles[at + 6].OpenTime();
        r.RangeHigh = range.High();
        r.RangeLow = range.Low();
        r.EntryLevel = (range.High() + range.Low()) / 2;
        r.StopLevel = r.Direction > 0 ? range.Low() : range.High();
        // The distance from stop to entry is signed, so one formula serves both directions. For a
        // range of 5000 to 5010 the entry is 5005: direction 1 has its stop at 5000 and target at
        // 5012.5, direction -1 has them at 5010 and 4997.5.
        r.TargetLevel = r.EntryLevel + 1.5 * (r.EntryLevel - r.StopLevel);
        r.Closed = true;
        r.Hit = core::analysis::CrtHit::Target;
        results.push_back(r);
    }
    return results;
}

// Each run adds at most one kind of extra to the same frame, so its time less that of `None` is
// the cost of that kind.
enum class Extra { None, Indicators, CandleRanges, TradingLines };

// Builds the chart and the chosen extra once, paints an untimed frame to fill the caches, then
// times repeated paints of that same frame.
void Frame(benchmark::State& state, Extra extra) {
    const core::market::Instrument instrument = core::market::Instruments::Get("ES");
    const core::market::CandleList candles =
        test::WalkCandles(instrument.TickSize, instrument.SimulatedStartPrice, core::market::Timeframes::M5, 130, 900,
                          1765900800, 7);
    ChartView view;
    view.Zoom = ChartGeometry::ZoomToFit(120, Width);
    std::optional<double> followed;
    const auto layout = ChartGeometry::Compute(candles, instrument.TickSize, Width, Height, view, followed);
    // Without a layout there is nothing to paint; the run is reported as an error and leaves
    // before the timed loop.
    if (!layout) {
        state.SkipWithError("no layout");
        return;
    }
    core::chart::ChartSnapshot snapshot = core::chart::ChartSnapshot::EmptyFor(instrument, core::market::Timeframes::M5);
    snapshot.Candles = candles;
    app::chart::FrameOverlays overlays;
    // Indicators and candle ranges travel in the snapshot, while trading lines and the bar timer
    // go in the separate overlays argument, which otherwise stays as constructed.
    if (extra == Extra::Indicators)
        snapshot.Overlays = Shared(Indicators(candles, instrument.TickSize));
    if (extra == Extra::CandleRanges) snapshot.CrtResults = Shared(Setups(candles));
    if (extra == Extra::TradingLines) overlays = Lines(candles[candles.Count() - 1].Close(), instrument.TickSize);

    app::chart::FootprintRenderer renderer;
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    // The painter lives for one call, so its destructor has finished the painting before the image
    // is read. The renderer lives outside, because its cached columns must last from frame to
    // frame.
    const auto paint = [&] {
        QPainter painter(&image);
        renderer.Render(painter, snapshot, *layout, std::nullopt, overlays);
    };
    paint();  // columns cached, fonts and glyphs prepared
    long long allocated = 0;
    for (auto _ : state) {
        // Only the difference across `paint()` is added up, which leaves out the allocations of
        // the set-up and of the first frame.
        const long long before = allocations.load(std::memory_order_relaxed);
        paint();
        allocated += allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(image.constBits());
    }
    // An average over the timed frames: 500 allocations in 100 frames read as 5.
    state.counters["allocs_per_frame"] = static_cast<double>(allocated) / static_cast<double>(state.iterations());
}

}  // namespace

// The baseline the three runs below are compared with.
BENCHMARK_CAPTURE(Frame, Plain, Extra::None)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, IndicatorOverlays, Extra::Indicators)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, CandleRanges, Extra::CandleRanges)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Frame, TradingLinesAndBarTimer, Extra::TradingLines)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Painting text needs the application object, and it picks its platform when constructed, so
    // the variable has to be set before this line.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // `Initialize` takes out the flags it knows; anything left over ends the program with 1 before
    // a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
