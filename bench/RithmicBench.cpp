// Rithmic message decoding: a typical LastTrade frame (about 120 bytes) decoded through the
// template table, as the plant's read loop does with every received frame, and its user_msg read
// by name (none: streamed updates carry no correlation key).
//
// RithmicLastTradeToTick: the same frame through the whole per-trade step of a subscribed chart
// feed on the bench's thread: decode, dispatch by the plant, the feed's checks, the Tick, and the
// chart input's PostTick. Run it pinned to one core.
//
// RithmicFrameToInput: one trade at a time from the loopback fake gateway's socket write, over TLS
// WebSocket, through the transport, the plant's read loop and the feed, to the chart input; the
// time of each trade's trip, with its median and 99th percentile.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <google/protobuf/message.h>

#include "Core/Chart/IChartInput.h"
#include "Core/Common/WorkerPool.h"
#include "Core/Market/Instruments.h"
#include "Rithmic/RithmicDataHub.h"
#include "Rithmic/RithmicFields.h"
#include "Rithmic/RithmicFraming.h"
#include "Rithmic/RithmicMarketData.h"
#include "Rithmic/RithmicPlant.h"
#include "Rithmic/Rti/last_trade.pb.h"
#include "Support/FakeRithmic/LoopbackRithmic.h"

using vc::rithmic::RithmicFields;
using vc::rithmic::RithmicFraming;

namespace {

std::vector<std::uint8_t> LastTradeFrame() {
    rti::LastTrade trade;
    trade.set_template_id(150);
    trade.set_symbol("ESZ5");
    trade.set_exchange("CME");
    trade.set_presence_bits(rti::LastTrade::LAST_TRADE | rti::LastTrade::NET_CHANGE | rti::LastTrade::VOLUME);
    trade.set_trade_price(6712.25);
    trade.set_trade_size(3);
    trade.set_aggressor(rti::LastTrade::BUY);
    trade.set_exchange_order_id("6479826161234");
    trade.set_net_change(-12.75);
    trade.set_volume(1284563);
    trade.set_ssboe(1761580800);
    trade.set_usecs(123456);
    trade.set_source_ssboe(1761580800);
    trade.set_source_usecs(123401);
    trade.set_source_nsecs(123401511);
    trade.set_jop_nsecs(123420007);
    return RithmicFraming::Encode(trade);
}

void RithmicDecodeLastTrade(benchmark::State& state) {
    const std::vector<std::uint8_t> frame = LastTradeFrame();
    for (auto _ : state) {
        std::shared_ptr<google::protobuf::Message> message = RithmicFraming::Decode(frame);
        benchmark::DoNotOptimize(RithmicFields::UserMessage(*message));
        benchmark::DoNotOptimize(message);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
    state.counters["frame_bytes"] = static_cast<double>(frame.size());
}
BENCHMARK(RithmicDecodeLastTrade);

// The chart input at the end of the road: counts the trades.
class CountingInput final : public vc::core::chart::IChartInput {
public:
    void PostTick(const vc::core::market::Tick& tick) override {
        benchmark::DoNotOptimize(tick.Price);
        count_.fetch_add(1, std::memory_order_release);
    }
    void PostTicks(vc::core::history::TickBatch) override {}
    void PostQuote(double, double) override {}
    void PostHistory(std::vector<vc::core::market::FootprintCandle>) override {}
    void PostRecordedCandles(std::vector<vc::core::market::FootprintCandle>) override {}
    void PostMissingCandles(std::vector<vc::core::market::FootprintCandle>) override {}
    void Reset(const vc::core::market::Instrument&, const vc::core::market::Timeframe&) override {}

    std::int64_t Count() const noexcept { return count_.load(std::memory_order_acquire); }

private:
    std::atomic<std::int64_t> count_{0};
};

template <class T>
T Run(boost::asio::awaitable<T> operation) {
    return boost::asio::co_spawn(vc::core::common::WorkerPool::Shared(), std::move(operation), boost::asio::use_future).get();
}

// A hub connected to the loopback gateway and one started ES feed posting into `input`.
struct Loopback {
    explicit Loopback(CountingInput& input)
        : hub(std::make_shared<vc::rithmic::RithmicDataHub>("Banco", loopback.Credentials(), loopback.Chooser())) {
        Run(hub->OpenAsync());
        vc::rithmic::RithmicMarketData::Inputs inputs;
        inputs.Instrument = vc::core::market::Instruments::Get("ES");
        inputs.OnTrade = [&input](const vc::core::market::Tick& tick) { input.PostTick(tick); };
        inputs.OnQuote = [&input](double bid, double ask) { input.PostQuote(bid, ask); };
        feed = hub->CreateMarketData(std::move(inputs));
        Run(feed->StartAsync());
    }
    ~Loopback() {
        Run(feed->DisposeAsync());
        Run(hub->DisposeAsync());
    }

    vc::test::LoopbackRithmic loopback;
    std::shared_ptr<vc::rithmic::RithmicDataHub> hub;
    std::shared_ptr<vc::rithmic::RithmicMarketData> feed;
};

rti::LastTrade ContractTrade(double price) {
    rti::LastTrade trade;
    trade.set_template_id(150);
    trade.set_symbol("ESZ5");
    trade.set_exchange("CME");
    trade.set_presence_bits(rti::LastTrade::LAST_TRADE | rti::LastTrade::VOLUME);
    trade.set_trade_price(price);
    trade.set_trade_size(3);
    trade.set_aggressor(rti::LastTrade::BUY);
    trade.set_volume(1284563);
    trade.set_ssboe(1761580800);
    trade.set_usecs(123456);
    return trade;
}

void RithmicLastTradeToTick(benchmark::State& state) {
    CountingInput input;
    Loopback loopback(input);
    const std::vector<std::uint8_t> frame = RithmicFraming::Encode(ContractTrade(6712.25));
    vc::rithmic::RithmicPlant& plant = *loopback.hub->TickerPlant();
    const std::int64_t before = input.Count();
    for (auto _ : state) plant.HandleFrame(frame);
    if (input.Count() - before != state.iterations()) state.SkipWithError("no todos los trades llegaron al gráfico");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RithmicLastTradeToTick);

void RithmicFrameToInput(benchmark::State& state) {
    CountingInput input;
    Loopback loopback(input);
    std::vector<double> micros;
    double price = 6000;
    for (auto _ : state) {
        price += 0.25;
        const rti::LastTrade trade = ContractTrade(price);
        const std::int64_t before = input.Count();
        const auto start = std::chrono::steady_clock::now();
        loopback.loopback.Gateway.Send(1, trade);
        const auto limit = start + std::chrono::seconds(5);
        while (input.Count() == before) {
            if (std::chrono::steady_clock::now() > limit) {
                state.SkipWithError("el trade no llegó en 5 s");
                return;
            }
        }
        const std::chrono::duration<double> trip = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(trip.count());
        micros.push_back(trip.count() * 1e6);
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) { return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))]; };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RithmicFrameToInput)->UseManualTime()->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
