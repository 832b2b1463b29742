// Rithmic message decoding: a typical LastTrade frame (about 120 bytes) decoded through the
// template table, as the plant's read loop does with every received frame, and its user_msg read
// by name (none: streamed updates carry no correlation key).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <google/protobuf/message.h>

#include "Rithmic/RithmicFields.h"
#include "Rithmic/RithmicFraming.h"
#include "Rithmic/Rti/last_trade.pb.h"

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

}  // namespace
