// Trading core benchmarks: the quotes a simulated session is fed (every replayed trade is one)
// while working orders wait away from the market.

#include <benchmark/benchmark.h>

#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "AllocationCounter.h"
#include "Core/Brokers/Sim/SimulatedTradingSession.h"
#include "Core/Market/Instruments.h"

using namespace vc::core;

namespace {

template <class T>
T RunNow(boost::asio::awaitable<T> operation) {
    boost::asio::io_context io;
    auto result = boost::asio::co_spawn(io, std::move(operation), boost::asio::use_future);
    io.run();
    return result.get();
}

// Quotes of a replay (bid and ask both the trade's price) wandering ±10 points around 6800 while
// five orders work 25 points or more away: nothing fills, nothing is published.
void BM_SimulatedSessionQuote(benchmark::State& state) {
    const market::Instrument instrument = market::Instruments::Get("MES");
    brokers::SimulatedTradingSession session(instrument);
    using brokers::OrderKind;
    using brokers::Side;
    RunNow(session.PlaceAsync(Side::Buy, OrderKind::Limit, 6775, 1));
    RunNow(session.PlaceAsync(Side::Buy, OrderKind::Limit, 6760, 2));
    RunNow(session.PlaceAsync(Side::Sell, OrderKind::Limit, 6825, 1));
    RunNow(session.PlaceAsync(Side::Buy, OrderKind::Stop, 6840, 3, false, "bench"));
    RunNow(session.PlaceAsync(Side::Sell, OrderKind::Stop, 6750, 1));

    std::vector<double> prices;
    for (int i = 0; i < 4096; ++i) prices.push_back(6800 + ((i * 37) % 81 - 40) * instrument.TickSize);
    const brokers::TradingSnapshotPtr before = session.Latest();
    std::size_t next = 0;
    const long long allocationsBefore = vc::bench::allocations.load();
    for (auto _ : state) {
        const double price = prices[next];
        next = (next + 1) & (prices.size() - 1);
        session.SetLastQuote(price, price);
        session.OnQuote(price, price);
    }
    const long long allocated = vc::bench::allocations.load() - allocationsBefore;
    if (session.Latest() != before) state.SkipWithError("an order filled");
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs_per_quote"] =
        benchmark::Counter(static_cast<double>(allocated) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SimulatedSessionQuote);

}  // namespace
