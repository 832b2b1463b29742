// The cross-trading chip of a main chart window, offscreen at 1920 x 1080 with its left panel, both
// side panes and the trading panel shown, its preferences in a file of a fresh folder under TMPDIR
// (point it at a slow disk to see what the disk costs): each iteration flips cross trading as a
// click on the chip does. The iteration's time is how long the flip holds the UI thread; "max_ms"
// and "p99_ms" are the worst flips, "settled_ms" the mean time until the window's main panel
// trades the other contract. Target: under 16 ms per flip.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>

#include "App/Connections/IbkrConnection.h"
#include "App/Trading/TradingPanel.h"
#include "App/Window/ChartWindow.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/Brokers/ITradingSession.h"
#include "Core/Journal/TradeJournal.h"

using namespace std::chrono_literals;
using vc::app::ChartWindow;
using vc::app::connections::IbkrConnection;

namespace {

void RunEvents(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // as the event loop would
        std::this_thread::sleep_for(1ms);
    }
}

std::string TradedSymbol(const ChartWindow& window) {
    const auto& session = window.MainTradingPanel()->Model().Session();
    return session ? session->TradeInstrument().Symbol : std::string();
}

void BM_CrossTradingChip(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vc-chip-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = pattern;
    IbkrConnection connection(std::nullopt, {1h, 1h, 2s});
    vc::core::alerts::AlertLog alerts;
    {
        ChartWindow::Inputs inputs;
        inputs.Symbol = "ES";
        inputs.SimulationSeed = 7;
        inputs.Ibkr = &connection;
        inputs.IsMain = true;
        inputs.Alerts = &alerts;
        inputs.Journal = std::make_shared<vc::core::journal::TradeJournal>(folder / "trades.json");
        inputs.PreferencesFile = folder / "preferences.json";
        ChartWindow window(inputs);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.resize(1920, 1080);
        window.ToggleTradingPanel();
        window.show();
        RunEvents(1500ms);

        std::vector<double> flips;
        double settled = 0;
        for (auto _ : state) {
            const std::string traded = TradedSymbol(window);
            const auto start = std::chrono::steady_clock::now();
            window.ToggleCrossTrading();
            const auto returned = std::chrono::steady_clock::now();
            while (TradedSymbol(window) == traded || TradedSymbol(window).empty())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            settled += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            const double held = std::chrono::duration<double>(returned - start).count();
            flips.push_back(held * 1000.0);
            state.SetIterationTime(held);
            RunEvents(20ms);  // the layout and frames the flip asked for
        }
        std::sort(flips.begin(), flips.end());
        state.counters["max_ms"] = flips.back();
        state.counters["p99_ms"] = flips[std::min(flips.size() * 99 / 100, flips.size() - 1)];
        state.counters["settled_ms"] = settled / static_cast<double>(flips.size());
        window.CloseConfirmed();
    }
    connection.Dispose();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}
BENCHMARK(BM_CrossTradingChip)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
