// The trading panel's refresh after a position change with 10 working orders: the panel's view,
// its order rows, and the state, plans and lines handed to the chart. The quotes tab's refresh of
// 50 rows with a day line of 300 prices each, painted into an image.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>

#include <QApplication>
#include <QImage>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "App/Chart/FootprintChartControl.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Panel/IbkrConnectionView.h"
#include "App/Panel/QtUiDispatcher.h"
#include "App/Panel/QuotesTab.h"
#include "App/Trading/ChartTradingLink.h"
#include "App/Trading/TradingPanel.h"
#include "Core/Brokers/Sim/SimulatedTradingSession.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Core/Quotes/QuotesSnapshot.h"
#include "Ibkr/QuotesService.h"

namespace {

using vc::core::brokers::OrderKind;
using vc::core::brokers::Side;
using vc::core::brokers::SimulatedTradingSession;

// Runs Qt's events and the io handlers in turn, as work on one side can post work to the other. It
// ends after a pass in which no handler was ready, and the limit of 100 passes stops handlers that
// keep reposting themselves from holding it forever.
void Pump(boost::asio::io_context& io) {
    for (int i = 0; i < 100; ++i) {
        QCoreApplication::processEvents();
        // What an event loop would delete on its way round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A context that has run out of work is stopped, and `poll` would then return 0 at once
        // even with new handlers queued.
        io.restart();
        if (io.poll() == 0) break;
    }
}

void BM_TradingPanelRefresh(benchmark::State& state) {
    // Declared first so that it is destroyed last, after the panel that was given its executor.
    boost::asio::io_context io;
    vc::core::market::Instrument history = vc::core::market::Instruments::Get("MES");
    // Starts the simulated history at 5000, the level the orders and quotes below are placed
    // around.
    history.SimulatedStartPrice = 5000;
    auto engine = std::make_shared<vc::core::chart::ChartEngine>(vc::core::market::Instruments::Get("MES"),
                                                                 vc::core::market::Timeframes::M1, 0);
    vc::core::chart::SimulatedTickSource source(history, 5);
    engine->PostTicks(std::make_shared<const std::vector<vc::core::market::Tick>>(
        source.InitialTicks(vc::core::market::Timeframes::M1, 120, 1704189600.0, 30)));
    // Waits for the engine to work through the posted ticks before the panel and the chart read
    // from it.
    engine->FlushAsync().get();

    vc::app::trading::TradingPanelInputs in;
    // The lambda holds its own shared pointer, so the engine lives as long as the panel can ask
    // for quotes.
    in.Quotes = [engine] { return engine->Latest(); };
    in.Ui = io.get_executor();
    vc::app::trading::TradingPanel panel(std::move(in));
    vc::app::chart::FootprintChartControl chart;
    chart.resize(1100, 600);
    chart.Attach(engine);
    vc::app::trading::ChartTradingLink::Connect(&panel, &chart);
    vc::core::panel::TradingPanelModel& model = panel.Model();
    model.SetInstrument(vc::core::market::Instruments::Get("MES"));
    model.Rebind();
    Pump(io);
    // Read only after `Rebind` and a pump. The benchmark depends on this being the simulated
    // session, since it feeds the quotes itself.
    auto session = std::dynamic_pointer_cast<SimulatedTradingSession>(model.Session());
    const auto place = [&](Side side, OrderKind kind, double price) {
        // Spawning only queues the order; the pump that follows runs it, so each order has been
        // handled before the next is placed.
        boost::asio::co_spawn(io, session->PlaceAsync(side, kind, price, 1), boost::asio::detached);
        Pump(io);
    };
    for (int i = 1; i <= 5; ++i) {
        // Buys rest at 4989 down to 4985 and sells at 5011 up to 5015. The quote stays at 5000.00
        // / 5000.25, so none of the ten is reached.
        place(Side::Buy, OrderKind::Limit, 4990 - i);
        place(Side::Sell, OrderKind::Limit, 5010 + i);
    }

    // Long from here on: the position moves between 1 and 2 and the orders stay working.
    place(Side::Buy, OrderKind::Market, 0);
    session->OnQuote(5000.00, 5000.25);
    Pump(io);
    std::int64_t changes = 0;
    for (auto _ : state) {
        // A position change: a market order filled by the next quote (not timed).
        place(changes % 2 == 0 ? Side::Buy : Side::Sell, OrderKind::Market, 0);
        session->OnQuote(5000.00, 5000.25);
        // The clock starts after the fill, so only the refresh and the reading of the chart's
        // lines are measured.
        const auto started = std::chrono::steady_clock::now();
        model.Refresh();
        benchmark::DoNotOptimize(chart.CurrentTradingLines());
        const auto elapsed = std::chrono::steady_clock::now() - started;
        // Manual time is given in seconds, the default unit of `duration<double>`.
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        // Delivers what the refresh left queued, outside the measured time, so it doesn't run into
        // the next iteration.
        Pump(io);
        ++changes;
    }
    state.SetItemsProcessed(changes);
    // Read from the session, not assumed, so a limit order that had filled would show in the
    // result.
    state.counters["working_orders"] = static_cast<double>(session->Latest()->Orders->size());
    engine->Dispose();
}
// The count is fixed because the untimed order handling isn't part of the manual time; aiming for
// a minimum measured time could make the run far longer. Being even, it pairs each buy with a
// sell.
BENCHMARK(BM_TradingPanelRefresh)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

// A publish of 50 quotes whose day lines hold 300 prices; `shift` moves every last price.
std::shared_ptr<const vc::core::quotes::QuotesSnapshot> Publish(double shift) {
    auto s = std::make_shared<vc::core::quotes::QuotesSnapshot>();
    const vc::core::market::Instrument es = vc::core::market::Instruments::Get("ES");
    for (int row = 0; row < 50; ++row) {
        vc::core::market::Instrument instrument = es;
        instrument.Symbol = "Q" + std::to_string(row);
        s->Watchlist.push_back(instrument);
        std::vector<double> prices;
        // A sawtooth of 17 steps on a slow rise: in row 0 it climbs to 5004.16 at index 16 and
        // drops to 5000.17 at index 17.
        for (int i = 0; i < 300; ++i) prices.push_back(5000 + row + (i % 17) * 0.25 + i * 0.01);
        // Shifted before the quote is made, so the quote and the end of the day line agree: row 0
        // ends at 5005.49, or 5005.74 with a shift of 0.25.
        prices.back() += shift;
        // Has to come before the next line, which moves the prices away.
        s->Quotes[instrument.Symbol] = vc::core::quotes::Quote{prices.back(), 5000 + row};
        s->DayPrices[instrument.Symbol] = std::move(prices);
        s->MarketOpen[instrument.Symbol] = row % 2 == 0;
    }
    return s;
}

void BM_QuotesTabRefresh(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vc-panel-bench";
    std::filesystem::create_directories(folder);
    vc::core::quotes::FavoritesStore store(folder / "favorites.json");
    vc::app::connections::IbkrConnection ibkr;
    vc::app::panel::IbkrConnectionView view(ibkr);
    // The view, store, service and tab are declared in order of dependence, so they are destroyed
    // from the tab back.
    vc::ibkr::QuotesService service(view, store, std::make_unique<vc::app::panel::QtUiDispatcher>());
    vc::app::panel::QuotesTab tab(service);
    tab.resize(460, 50 * 34 + 60);
    const std::array publishes{Publish(0), Publish(0.25)};
    tab.show();
    // Shows the second publish first, so the first timed refresh, which shows the other one,
    // already brings changed prices.
    tab.Show(publishes[1]);
    QCoreApplication::processEvents();
    QImage image(tab.size(), QImage::Format_ARGB32_Premultiplied);
    std::int64_t refreshes = 0;
    for (auto _ : state) {
        tab.Show(publishes[static_cast<std::size_t>(refreshes % 2)]);
        // The layout pass the event loop would run before painting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Clears the previous frame so nothing shows through; the fill is part of the measured
        // time.
        image.fill(Qt::black);
        tab.render(&image);
        ++refreshes;
    }
    state.SetItemsProcessed(refreshes);
    state.counters["rows"] = tab.RowCount();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_QuotesTabRefresh)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Replaces any platform set in the environment, and must come before the application object,
    // which reads it on construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
