#pragma once
// The hedge over a real trading panel: chart snapshots of falling waves the test publishes a candle
// at a time, the hedge route over the panel, and a session factory whose broker sessions are real
// Interactive Brokers sessions over a recording gateway.

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "Core/Brokers/Ib/IbOrderFanOut.h"
#include "Core/Brokers/Ib/IbTradingSession.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/FrozenCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Strategies/HedgeRoute.h"
#include "Core/Panel/PanelFixture.h"
#include "Support/Eventually.h"
#include "Support/IbOnlyPanelSessions.h"

namespace vc::test::hedge_fixture {

// Sessions to Interactive Brokers are the real session class over a recording gateway.
class IbSessionFactory final : public IbOnlyPanelSessions {
public:
    std::shared_ptr<RecordingIbGateway> Gateway = std::make_shared<RecordingIbGateway>();
    // The link's callbacks reach the sessions' routers through it.
    std::shared_ptr<core::brokers::IbOrderFanOut> FanOut = std::make_shared<core::brokers::IbOrderFanOut>();
    // The front month the look-up finds (contract id 1000): "Z6" is MESZ6.
    std::string Month = "Z6";

    boost::asio::awaitable<core::panel::IbContract> ResolveIbContractAsync(std::shared_ptr<core::brokers::IIbGateway>,
                                                                           core::market::Instrument instrument) override {
        co_return core::panel::IbContract{1000, instrument.Symbol + Month};
    }
    SessionPtr CreateIbSession(std::shared_ptr<core::brokers::IIbGateway>, std::string account,
                               core::panel::IbContract contract, core::market::Instrument instrument,
                               std::int32_t maxQuantity) override {
        return std::make_shared<core::brokers::IbTradingSession>(Gateway, FanOut, account, 7, contract.ConId,
                                                                 instrument, maxQuantity);
    }
};

// Candles of a falling zigzag, one cycle every 25: a bounce of 3, a dip of 5 that holds, a rally of
// 5 above the bounce (a bullish internal break) and a fall of 12 under the last low (a bearish swing
// break). With SwingLength 10 each cycle closes one hedge and opens the next.
inline std::vector<core::market::FootprintCandle> FallingWaveCandles(int count, double start = 1'735'776'000,
                                                                     int seconds = 3600) {
    constexpr struct {
        int Bars;
        double Move;
    } legs[] = {{3, 4}, {5, -2}, {5, 4}, {12, -6}};
    std::vector<core::market::FootprintCandle> candles;
    double price = 5000;
    for (int i = 0; i < count; ++i) {
        int phase = i % 25;
        double move = 0;
        for (const auto& leg : legs) {
            if (phase < leg.Bars) {
                move = leg.Move;
                break;
            }
            phase -= leg.Bars;
        }
        const double open = price, close = price + move;
        candles.emplace_back(start + static_cast<double>(seconds) * i, open, std::max(open, close) + 1,
                             std::min(open, close) - 1, close, 0.25);
        price = close;
    }
    return candles;
}

// The first `closed` candles closed and the next one forming.
inline std::shared_ptr<const core::chart::ChartSnapshot> WaveSnapshot(
    const std::vector<core::market::FootprintCandle>& candles, int closed, std::optional<double> last,
    const std::string& symbol = "MES", std::string_view timeframe = "H1") {
    auto snapshot = std::make_shared<core::chart::ChartSnapshot>(core::chart::ChartSnapshot::EmptyFor(
        core::market::Instruments::Get(symbol), *core::market::Timeframes::Find(timeframe)));
    auto frozen = std::make_shared<std::vector<core::market::FrozenCandle>>();
    for (int i = 0; i < closed; ++i) frozen->emplace_back(candles[static_cast<std::size_t>(i)]);
    std::shared_ptr<const core::market::FrozenCandle> live;
    if (closed < static_cast<int>(candles.size()))
        live = std::make_shared<core::market::FrozenCandle>(candles[static_cast<std::size_t>(closed)]);
    snapshot->Candles = core::market::CandleList(frozen, closed, live);
    snapshot->LastPrice = last;
    return snapshot;
}

// Runs the operation on the fixture's context until it finishes (broker sessions answer from
// their own threads).
template <class T>
T RunOn(panel::PanelFixture& fixture, boost::asio::awaitable<T> operation) {
    std::future<T> done = boost::asio::co_spawn(fixture.io, std::move(operation), boost::asio::use_future);
    Eventually([&] {
        fixture.Pump();
        return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    return done.get();
}

}  // namespace vc::test::hedge_fixture
