// The live chart's latency: a trade posted into the chart engine until the frame that shows it has
// been painted (engine publish interval, one post to the UI thread, the 250 ms repaint batcher,
// frame preparation and the render thread), and the frame time while the user pans.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <QApplication>
#include <QFont>
#include <QMouseEvent>
#include <QTest>

#include "App/Chart/FootprintChartControl.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"

using namespace std::chrono;
using vc::app::chart::FootprintChartControl;
using vc::core::chart::ChartEngine;
using vc::core::market::Instruments;
using vc::core::market::Tick;
using vc::core::market::Timeframes;

namespace {

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::min<double>(static_cast<double>(v.size() - 1), p * (v.size() - 1) + 0.5));
    return v[i];
}

double NowSeconds() {
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
}

struct LiveChart {
    std::shared_ptr<ChartEngine> engine;
    QWidget host;
    FootprintChartControl* chart;
    double price = 0;

    LiveChart() {
        engine = std::make_shared<ChartEngine>(Instruments::Get("ES"), Timeframes::M5, ChartEngine::DefaultPublishIntervalMs);
        vc::core::chart::SimulatedTickSource source(Instruments::Get("ES"), 11);
        auto history = source.InitialTicks(Timeframes::M5, 200, NowSeconds(), 900);
        price = history.back().Price;
        engine->PostTicks(std::make_shared<const std::vector<Tick>>(std::move(history)));
        engine->FlushAsync().get();
        host.resize(1100, 650);
        chart = new FootprintChartControl(&host);
        chart->setGeometry(host.rect());
        chart->Attach(engine);
        host.show();
        WaitFrames(1);
    }
    ~LiveChart() { engine->Dispose(); }

    void WaitFrames(std::int64_t frames) {
        const auto target = chart->FramesPainted() + frames;
        const auto until = steady_clock::now() + seconds(5);
        while (chart->FramesPainted() < target && steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

// One trade posted from a feed thread; the time until a painted frame shows its price.
void BM_TicksToPixels(benchmark::State& state) {
    LiveChart live;
    const double tick = Instruments::Get("ES").TickSize;
    std::vector<double> samples;
    int step = 0;
    for (auto _ : state) {
        const double price = live.price + ((++step % 2) ? 4 : -4) * tick;
        live.price = price;
        const auto posted = steady_clock::now();
        std::thread([&] { live.engine->PostTick(Tick{NowSeconds(), price, 1, price - tick, price}); }).join();
        const auto until = posted + seconds(5);
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const auto shown = live.chart->PaintedSnapshot();
            if (shown && shown->LastPrice && *shown->LastPrice == price) break;
            if (steady_clock::now() > until) {
                state.SkipWithError("no frame showed the trade");
                return;
            }
            std::this_thread::sleep_for(microseconds(200));
        }
        const double ms = duration<double, std::milli>(steady_clock::now() - posted).count();
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["median_ms"] = Percentile(samples, 0.5);
    state.counters["p99_ms"] = Percentile(samples, 0.99);
    state.counters["publish_ms"] = ChartEngine::DefaultPublishIntervalMs;
}
BENCHMARK(BM_TicksToPixels)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// The user drags the chart while the feed runs: the time from a pan move to the frame that shows
// it (preparation on the UI thread, painting on the render thread), and the render thread's time
// of each painted frame.
void BM_FrameWhilePanning(benchmark::State& state) {
    LiveChart live;
    std::vector<double> frames;
    std::vector<double> moves;
    QObject::connect(live.chart, &FootprintChartControl::FramePainted, [&](double ms) { frames.push_back(ms); });
    std::atomic<bool> feeding{true};
    std::thread feed([&] {
        const double tick = Instruments::Get("ES").TickSize;
        int i = 0;
        while (feeding) {
            live.engine->PostTick(Tick{NowSeconds(), live.price + (i++ % 7 - 3) * tick, 1});
            std::this_thread::sleep_for(milliseconds(2));
        }
    });
    // Each move shifts the chart by one column, so that every move makes a new frame.
    live.chart->PrepareFrame();
    const int step = static_cast<int>(std::ceil(live.chart->LastLayout()->ColumnPitch));
    QTest::mousePress(live.chart, Qt::LeftButton, {}, QPoint(200, 300));
    int x = 200;
    int direction = step;
    for (auto _ : state) {
        if (x + direction > 900 || x + direction < 200) direction = -direction;
        x += direction;
        const auto start = steady_clock::now();
        QTest::mouseMove(live.chart, QPoint(x, 300));
        live.WaitFrames(1);
        const double seconds = duration<double>(steady_clock::now() - start).count();
        moves.push_back(seconds * 1000);
        state.SetIterationTime(seconds);
    }
    QTest::mouseRelease(live.chart, Qt::LeftButton, {}, QPoint(x, 300));
    feeding = false;
    feed.join();
    state.counters["move_to_frame_median_ms"] = Percentile(moves, 0.5);
    state.counters["move_to_frame_p99_ms"] = Percentile(moves, 0.99);
    state.counters["render_median_ms"] = Percentile(frames, 0.5);
    state.counters["render_p99_ms"] = Percentile(frames, 0.99);
}
BENCHMARK(BM_FrameWhilePanning)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
