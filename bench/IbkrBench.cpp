// The TWS link's read path: tick-by-tick frames, as a socket read delivers them, cut into messages
// and turned into handler calls.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "AllocationCounter.h"
#include "Ibkr/DefaultTwsHandler.h"
#include "Ibkr/TwsDecoder.h"
#include "Ibkr/TwsFrameBuffer.h"
#include "Support/FakeTws/FakeTwsFrames.h"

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

}  // namespace
