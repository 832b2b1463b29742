// The option chain window's rebuild on a published state, offscreen: 20 strikes on each side of the
// price (41 rows of calls and puts with every value known), the choosers, the status line and the
// chain grid replaced, then the new grid painted at 900 pixels wide. Two states with different
// quotes alternate, as the service's publications would. Target: under 16 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "App/Chains/OptionChainGrid.h"
#include "App/Chains/OptionChainService.h"
#include "App/Chains/OptionChainWindow.h"
#include "App/Connections/IbkrConnection.h"

using namespace vc;
using app::chains::OptionChainState;

namespace {

// Every field derives from the strike and `shift`, so two calls give chains of the same shape and
// strikes that differ in the underlying price and in the quotes the shift reaches.
OptionChainState BenchChain(double shift) {
    OptionChainState s;
    core::market::Instrument spy;
    spy.Symbol = "SPY";
    spy.SecType = "STK";
    spy.Exchange = "SMART";
    s.Underlying = spy;
    std::vector<double> strikes;
    // Gives 41 strikes from 420 to 620 in steps of 5, with 520 in the middle.
    for (int i = -20; i <= 20; ++i) strikes.push_back(520 + 5 * i);
    const auto family = core::options::OptionFamily::FromAnswer("SMART", "SPY", "100", {"20991117"}, strikes);
    s.Family = family;
    s.Families = {family};
    s.Expiry = app::chains::ChainExpiry{{"20991117", std::chrono::year{2099} / 11 / 17, 30}, family, false};
    s.Expiries = {*s.Expiry};
    s.UnderlyingPrice = 520.4 + shift;
    s.AtTheMoney = 520;
    for (const double k : strikes) {
        core::options::ChainRow row;
        row.Strike = k;
        core::options::ChainQuoteView call, put;
        // Distance in the money plus 2, floored at 0.05: at shift 0 the 420 call bids 102, while
        // the 620 call would come to -98 and bids 0.05.
        call.Bid = std::max(0.05, 520 - k + 2 + shift);
        call.Ask = *call.Bid + 0.05;
        call.Last = *call.Bid;
        // Falls in a straight line from 1.0 at strike 420 through 0.5 at 520 to 0.0 at 620.
        call.Delta = 0.5 - (k - 520) / 200;
        call.ImpliedVolatility = 0.18 + k / 1e5;
        call.OpenInterest = 10000 + k;
        call.Volume = 1200 + k;
        // The copy fills the put's last price, volatility, open interest and volume with the
        // call's values; bid, ask and delta are then overwritten.
        put = call;
        put.Bid = std::max(0.05, k - 520 + 2 - shift);
        put.Ask = *put.Bid + 0.05;
        put.Delta = *call.Delta - 1;
        row.Call = call;
        row.Put = put;
        s.Rows.push_back(row);
    }
    s.Message = "Cadena en directo";
    return s;
}

void OptionChainGridRebuild(benchmark::State& bench) {
    using namespace std::chrono_literals;
    app::connections::IbkrConnection connection(std::nullopt, app::connections::IbkrConnection::Options{20ms, 1h, 2s});
    app::chains::OptionChainService service(connection);
    app::chains::OptionChainWindow window(service, [] { return std::vector<core::market::Instrument>{}; },
                                          std::filesystem::temp_directory_path());
    window.resize(900, 800);
    // Both states are built before the loop, so their cost stays out of the timing.
    const OptionChainState states[] = {BenchChain(0), BenchChain(0.25)};
    QImage image(900, 1200, QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    for (auto _ : bench) {
        window.Rebuild(states[n++ % 2]);
        // Fetched again after each rebuild, since the previous pointer belongs to a grid that has
        // been replaced.
        app::chains::OptionChainGrid* grid = window.Grid();
        grid->resize(900, grid->sizeHint().height());
        QPainter painter(&image);
        grid->render(&painter);
        painter.end();
        // No event loop runs here, so deferred deletions have to be delivered by hand or the
        // replaced grids would pile up; their cost counts in the iteration.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the replaced grid goes
        benchmark::DoNotOptimize(image.constBits());
    }
    bench.counters["rows"] = static_cast<double>(window.Grid()->RowCount() - 2);
}
BENCHMARK(OptionChainGridRebuild)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Widgets need the application object, and the platform is chosen as it is constructed, so the
    // variable is set first; its 0 argument keeps a value the caller already set.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
