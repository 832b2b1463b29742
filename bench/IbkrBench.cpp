// The TWS link's read path: tick-by-tick frames, as a socket read delivers them, cut into messages
// and turned into handler calls; and one live trade's whole road from the gateway's socket write
// through the link and the chart tick feed to the chart input.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "Ibkr/DefaultTwsHandler.h"
#include "Ibkr/TwsDecoder.h"
#include "Ibkr/TwsFrameBuffer.h"
#include "Core/Chart/IChartInput.h"
#include "Core/Market/Instruments.h"
#include "Ibkr/IbkrTickFeed.h"
#include "Ibkr/TwsGateway.h"
#include "Support/FakeTws/FakeTwsFrames.h"
#include "Support/FakeTws/FakeTwsGateway.h"

using vc::bench::allocations;
using vc::test::FakeTwsFrames;

namespace {

class CountingHandler : public vc::ibkr::DefaultTwsHandler {
public:
    void TickByTickAllLast(std::int32_t, std::int32_t, std::int64_t time, double price, double size,
                           const vc::ibkr::TwsTickAttribLast&, std::string_view exchange, std::string_view) override {
        sum += price * size + static_cast<double>(time & 7) + static_cast<double>(exchange.size());
        ++calls;
    }
    void TickByTickBidAsk(std::int32_t, std::int64_t, double bid, double ask, double bidSize, double askSize,
                          const vc::ibkr::TwsTickAttribBidAsk&) override {
        sum += bid * bidSize + ask * askSize;
        ++calls;
    }
    double sum = 0;
    long long calls = 0;
};

// 1000 frames: three trades to one quote, as an ES session streams them.
std::string TickFrames() {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) {
        const std::int64_t time = 1709303405 + i / 20;
        const double price = 5012.25 + (i % 9) * 0.25;
        bytes +=
            i % 4 == 3
                ? FakeTwsFrames::Frame(FakeTwsFrames::TickByTickBidAsk(
                      700000004, time, price, price + 0.25, std::to_string(10 + i % 30), std::to_string(12 + i % 25)))
                : FakeTwsFrames::Frame(
                      FakeTwsFrames::TickByTickAllLast(700000003, time, price, std::to_string(1 + i % 12)));
    }
    return bytes;
}

void BM_TwsDecodeTickByTick(benchmark::State& state) {
    const std::string bytes = TickFrames();
    constexpr std::size_t ReadSize = 64 * 1024;  // what one socket read takes at most
    vc::ibkr::TwsFrameBuffer buffer;
    CountingHandler handler;
    long long allocated = 0;
    long long messages = 0;
    for (auto _ : state) {
        const long long before = allocations.load(std::memory_order_relaxed);
        for (std::size_t at = 0; at < bytes.size(); at += ReadSize) {
            const std::size_t n = std::min(ReadSize, bytes.size() - at);
            const std::span<char> room = buffer.Writable(n);
            std::memcpy(room.data(), bytes.data() + at, n);
            buffer.Commit(n);
            while (const auto message = buffer.Next()) {
                vc::ibkr::TwsDecoder::Dispatch(*message, 200, handler);
                ++messages;
            }
        }
        allocated += allocations.load(std::memory_order_relaxed) - before;
    }
    benchmark::DoNotOptimize(handler.sum);
    state.SetItemsProcessed(messages);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["allocs_per_message"] = static_cast<double>(allocated) / static_cast<double>(messages);
    state.counters["calls_per_message"] = static_cast<double>(handler.calls) / static_cast<double>(messages);
}
BENCHMARK(BM_TwsDecodeTickByTick);

// A chart input that counts the live trades it is given.
class CountingInput final : public vc::core::chart::IChartInput {
public:
    void PostTick(const vc::core::market::Tick& tick) override {
        sum_ += tick.Price;
        ticks.fetch_add(1, std::memory_order_release);
    }
    void PostTicks(vc::core::history::TickBatch) override {}
    void PostQuote(double, double) override {}
    void PostHistory(std::vector<vc::core::market::FootprintCandle>) override {}
    void PostRecordedCandles(std::vector<vc::core::market::FootprintCandle>) override {}
    void PostMissingCandles(std::vector<vc::core::market::FootprintCandle>) override {}
    void Reset(const vc::core::market::Instrument&, const vc::core::market::Timeframe&) override {}

    std::atomic<long long> ticks{0};

private:
    double sum_ = 0;
};

template <class Predicate>
void SpinUntil(Predicate done) {
    while (!done()) std::this_thread::yield();
}

// One trade at a time: the fake gateway writes it to its socket, the link's reader thread reads
// and decodes it, the chart tick feed turns it into a tick, the chart input receives it; the next
// trade is written only then. Reports the median and the 99th percentile of that trip.
void BM_TwsTickToChartInput(benchmark::State& state) {
    vc::test::FakeTwsGateway fake;
    vc::test::FakeContractDetails es;
    es.Contract.ConId = 12;
    es.Contract.Symbol = "ES";
    es.Contract.LocalSymbol = "ESM6";
    es.Contract.LastTradeDateOrContractMonth = "21000618";
    fake.SetContractDetails({es});
    auto link = std::make_shared<vc::ibkr::TwsGateway>(vc::ibkr::TwsConnectionSettings{"127.0.0.1", fake.Port(), 5, "", "CME"});
    link->Connect();
    SpinUntil([&] { return link->State() == vc::ibkr::TwsConnectionState::Connected; });
    CountingInput input;
    vc::ibkr::IbkrTickFeed feed(
        link, vc::core::market::Instruments::Get("ES"), [&](const vc::core::market::Tick& t) { input.PostTick(t); },
        [&](double bid, double ask) { input.PostQuote(bid, ask); });
    feed.Start();
    SpinUntil([&] { return fake.TickSubscriptions().size() == 2; });

    std::vector<double> micros;
    micros.reserve(1 << 20);
    std::int64_t time = 1709820000;
    for (auto _ : state) {
        const long long before = input.ticks.load(std::memory_order_acquire);
        const auto began = std::chrono::steady_clock::now();
        ++time;
        fake.SendTrade(time / 10, 5012.25 + static_cast<double>(time % 8) * 0.25, "1");
        SpinUntil([&] { return input.ticks.load(std::memory_order_acquire) != before; });
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - began).count());
    }
    feed.Stop();
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) { return micros.empty() ? 0.0 : micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
    state.SetItemsProcessed(state.iterations());
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
}
BENCHMARK(BM_TwsTickToChartInput)->UseRealTime();

}  // namespace
