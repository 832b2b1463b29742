// A burst from the gateway into the connection that a main chart window follows (its status bar,
// left panel and trading panels listen to it): 5,000 ordinary notices, and 30,000 trades that do
// not read. The UI thread is held while the link reads the burst, as a busy UI thread would be;
// then the figures are the heap the burst left waiting for the UI thread (MB, at its peak) and how
// long the UI thread takes to get through what waits (ms).

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <QApplication>
#include <QElapsedTimer>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "App/Window/ChartWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "Core/Common/WorkerPool.h"
#include "Support/FakeTws/FakeTwsFrames.h"
#include "Support/FakeTws/FakeTwsGateway.h"

using namespace std::chrono_literals;
using vc::app::ChartWindow;
using vc::app::connections::IbkrConnection;
using vc::test::FakeTwsFrames;
using vc::test::FakeTwsGateway;

namespace {

constexpr double MB = 1024.0 * 1024.0;

// The bytes the allocator has handed out now (Qt allocates with malloc as well as with new).
long long HeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

void RunEvents(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
}

// Connects a main window's connection to the fake, floods it with `send`, and measures.
void Flood(benchmark::State& state, const std::function<void(FakeTwsGateway&, int)>& send) {
    const int count = static_cast<int>(state.range(0));
    FakeTwsGateway fake({.StartupNotices = false});
    IbkrConnection connection(std::nullopt, {1h, 1h, 5s});
    auto connected = boost::asio::co_spawn(vc::core::common::WorkerPool::Shared(),
                                           connection.ConnectAsync({"127.0.0.1", fake.Port(), 4440, "", "CME"}),
                                           boost::asio::use_future);
    while (connected.wait_for(1ms) != std::future_status::ready) QCoreApplication::processEvents();
    if (connected.get()) {
        state.SkipWithError("no connection to the fake gateway");
        return;
    }
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.SimulationSeed = 7;
    inputs.Ibkr = &connection;
    inputs.IsMain = true;
    ChartWindow window(inputs);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(1100, 700);
    window.show();
    RunEvents(1500ms);

    double peakMb = 0;
    double delayMs = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        RunEvents(200ms);
        const long long before = HeapBytes();
        long long peak = before;
        const std::string last = "ronda " + std::to_string(round) + " fin";
        send(fake, count);
        fake.SendError(-1, 2199, last);
        // The UI thread is held until the link has read the whole burst.
        while (true) {
            peak = std::max(peak, HeapBytes());
            const auto messages = connection.RecentMessages();
            if (!messages.empty() && messages.back().ends_with(last)) break;
            std::this_thread::sleep_for(1ms);
        }
        peak = std::max(peak, HeapBytes());
        bool reached = false;
        QMetaObject::invokeMethod(qApp, [&] { reached = true; }, Qt::QueuedConnection);
        QElapsedTimer clock;
        clock.start();
        while (!reached) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            peak = std::max(peak, HeapBytes());
        }
        delayMs = std::max(delayMs, static_cast<double>(clock.nsecsElapsed()) / 1e6);
        peakMb = std::max(peakMb, static_cast<double>(peak - before) / MB);
    }
    state.counters["heap_waiting_MB"] = peakMb;
    state.counters["ui_delay_ms"] = delayMs;
    window.close();
    connection.Dispose();
}

void BM_GatewayNotices(benchmark::State& state) {
    Flood(state, [](FakeTwsGateway& fake, int count) {
        for (int i = 0; i < count; ++i) fake.SendError(-1, 2100 + i % 50, "aviso " + std::to_string(i));
    });
}
BENCHMARK(BM_GatewayNotices)->Arg(5000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_MalformedTrades(benchmark::State& state) {
    Flood(state, [](FakeTwsGateway& fake, int count) {
        vc::test::FakeFields trade = FakeTwsFrames::TickByTickAllLast(700000001, 1709303405, 5012.25, "1");
        trade[4] = "x";  // a price that is no number
        std::string burst;
        for (int i = 0; i < count; ++i) burst += FakeTwsFrames::Frame(trade);
        fake.SendRawToAll(burst);
    });
}
BENCHMARK(BM_MalformedTrades)->Arg(30000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
