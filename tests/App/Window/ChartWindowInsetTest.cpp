// The lower-timeframe inset shows the trades of the chart it sits on: its candles, put together,
// are the main chart's candle they cover, on simulated data (with other trades of the symbol
// recorded in the tick store) and on a replay (after a timeframe change too).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QSize>

#include <boost/asio/io_context.hpp>

#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/LowerTimeframeWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Feeds/ReplayFeedDriver.h"
#include "App/Trading/TradingPanel.h"
#include "App/Window/ChartWindow.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Market/Tick.h"
#include "Core/Market/Timeframes.h"
#include "Core/Rendering/Crosshair.h"
#include "Core/Rendering/FootprintLayout.h"
#include "Core/Replay/TickTape.h"
#include "Core/Replay/TickTapeWriter.h"
#include "Core/Settings/PreferencesStore.h"
#include "Storage/TickStore.h"
#include "Support/FramesShown.h"
#include "Support/Pictures.h"
#include "Support/PumpUiAndIo.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"
#include "Support/UiThreadWrites.h"

namespace chart_window_inset_test {

using namespace std::chrono;
using vc::app::ChartWindow;
using vc::core::chart::ChartEngine;
using vc::core::market::Tick;
using vc::core::market::Timeframes;

struct Aggregate {
    double Open = 0, High = 0, Low = 0, Close = 0, Volume = 0, Delta = 0;
    int Trades = 0;
    bool operator==(const Aggregate&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Aggregate& a) {
    return out << "{OHLC " << a.Open << ' ' << a.High << ' ' << a.Low << ' ' << a.Close << ", volumen " << a.Volume
               << ", delta " << a.Delta << ", " << a.Trades << " operaciones}";
}

// Why the inset does not show the main chart's newest candle: empty when its candles inside that
// candle's time, put together, are that candle.
std::string Disagreement(const ChartEngine::SnapshotPtr& main, const ChartEngine::SnapshotPtr& inset) {
    if (main->Candles.Count() == 0 || inset->Candles.Count() == 0) return "sin velas";
    if (main->Instrument.Symbol != inset->Instrument.Symbol) return "otro instrumento";
    const auto& candle = main->Candles[main->Candles.Count() - 1];
    const double from = candle.OpenTime(), to = from + static_cast<double>(main->Timeframe.Seconds);
    if (inset->Timeframe.Seconds >= main->Timeframe.Seconds) return "el recuadro no es de una temporalidad menor";
    const Aggregate expected{candle.Open(), candle.High(), candle.Low(), candle.Close(),
                             candle.TotalVolume(), candle.Delta(), candle.TradeCount()};
    std::optional<Aggregate> got;
    double first = 0, last = 0;
    for (int i = 0; i < inset->Candles.Count(); ++i) {
        const auto& c = inset->Candles[i];
        last = std::max(last, c.OpenTime());
        if (c.OpenTime() < from || c.OpenTime() >= to) continue;
        if (!got) {
            got = Aggregate{c.Open(), c.High(), c.Low(), c.Close(), 0, 0, 0};
            first = c.OpenTime();
        }
        got->High = std::max(got->High, c.High());
        got->Low = std::min(got->Low, c.Low());
        got->Close = c.Close();
        got->Volume += c.TotalVolume();
        got->Delta += c.Delta();
        got->Trades += c.TradeCount();
    }
    std::ostringstream text;
    if (last >= to) text << "el recuadro muestra velas posteriores (" << last << ")";
    else if (!got) text << "ninguna vela del recuadro dentro de " << from;
    else if (first != from) text << "el recuadro empieza en " << first << ", la vela en " << from;
    else if (!(*got == expected)) text << "recuadro " << *got << ", vela " << expected;
    return text.str();
}

// The two charts as their workers hold them now, each flushed.
std::string DisagreementNow(ChartWindow& window) {
    auto main = window.MainEngine().FlushAsync();
    auto inset = window.LowerTimeframe()->Engine()->FlushAsync();
    return Disagreement(main.get(), inset.get());
}

void SaveInsetOn(const std::filesystem::path& file) {
    auto preferences = vc::core::settings::Preferences{};
    preferences.LowerTimeframeWindow = true;
    const vc::test::FixtureWrites fixture;  // the test's own files
    vc::core::settings::PreferencesStore(file).Save(preferences);
}

// The simulated market's clock: the system's, set back so that the window opens 4 min 35 s into a
// five-minute candle, where the newest candle has grown tall.
std::function<double()> LateInTheCandle() {
    const auto now = [] { return duration<double>(system_clock::now().time_since_epoch()).count(); };
    const double back = std::fmod(now() - 275, 300);
    return [now, back] { return now() - back; };
}

// The inset at the size chosen (360 × 220) in a 1280 × 800 window, late in a five-minute candle,
// through the switches of the traded contract to ES and back to MES and an order (its bracket's legs
// planned) whose line lies across the middle of the inset's corner, then at 1920 × 1080, 1280 × 800
// and 1100 × 700 with the order and with a position: in every frame shown the inset keeps its size,
// elsewhere if it must, and its candles fill its price plot, which takes its whole height but the
// time axis.
TEST(ChartWindowInsetTest, TheInsetKeepsItsSizeAndItsCandlesFillItsHeight) {
    const vc::test::ThemedApplication theme;
    vc::test::TempFolder folder;
    SaveInsetOn(folder.Path() / "preferences.json");
    boost::asio::io_context io;
    vc::app::connections::IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    inputs.PreferencesFile = folder.Path() / "preferences.json";
    inputs.IndicatorsFile = folder.Path() / "indicators.json";
    inputs.SimulationSeed = 8;  // late in the candle, its newest candle and the order meet both corners at 1100 × 700
    inputs.SimulationClock = LateInTheCandle();
    inputs.TradingPanelSetup = [&io](vc::app::trading::TradingPanelInputs& in) { in.Ui = io.get_executor(); };
    auto window = std::make_unique<ChartWindow>(inputs);
    window->resize(1280, 800);
    window->show();
    const auto until = [&io](auto condition) { return vc::test::PumpUiAndIoUntil(io, condition); };
    auto* main = window->MainChart();
    vc::app::chart::LowerTimeframeWindow* inset = window->LowerTimeframe();
    int shown = 0;
    vc::test::FrameWatch watch(main, [&](const vc::core::rendering::FrameLabels& labels) {
        std::vector<std::string> faults;
        if (!inset->isVisible()) return faults;
        ++shown;
        // Over a trading label, the newest candle or the last price; but in a frame prepared before a
        // resize, whose texts lie where the old size put them and which the inset is not placed by.
        using Kind = vc::core::rendering::FrameLabels::Kind;
        if (main->PaintedAtItsSize())
            for (std::string& fault : vc::test::FaultsAsShown(labels, vc::test::PlaceOver(main, inset),
                                                              [](const auto& a, const auto& b) {
                                                                  return a.What != Kind::Inset && b.What != Kind::Inset;
                                                              }))
                faults.push_back(std::move(fault));
        if (inset->size() != QSize(360, 220))
            faults.push_back("recuadro de " + std::to_string(inset->width()) + "x" + std::to_string(inset->height()));
        const auto& layout = inset->Chart()->LastLayout();
        if (layout && layout->Height == inset->Chart()->height() &&
            layout->PlotHeight != layout->Height - vc::core::rendering::FootprintLayout::TimeAxisHeight)
            faults.push_back("velas en " + std::to_string(static_cast<int>(layout->PlotHeight)) + " px de " +
                             std::to_string(static_cast<int>(layout->Height)));
        return faults;
    });
    watch.SetContext("al abrir");
    const auto frames = [&](int more) {
        const int from = watch.Frames();
        return until([&] { return watch.Frames() >= from + more; });
    };
    auto& model = window->MainTradingPanel()->Model();
    ASSERT_TRUE(until([&] {
        const auto latest = window->MainEngine().Latest();
        return latest && latest->Bid && latest->Ask && model.Session() && model.Session()->Armed() && inset->isVisible();
    }));
    for (const std::string traded : {"ES", "MES"}) {
        watch.SetContext("a " + traded);
        window->ToggleCrossTrading();
        ASSERT_TRUE(until([&] { return model.Session() && model.Session()->TradeInstrument().Symbol == traded; }));
        frames(2);
    }

    watch.SetContext("orden");
    const auto& layout = *main->LastLayout();
    const auto at = vc::core::rendering::Crosshair::At(layout, layout.AxisLeft / 2, inset->y() + inset->height() / 2.0);
    ASSERT_TRUE(at);
    const double bid = *window->MainEngine().Latest()->Bid;
    window->MainTradingPanel()->BracketBox()->setChecked(true);
    // On the tick grid, a buy at the bid or lower, else a sell at the ask or higher: a limit that
    // rests when placed.
    const double tick = model.Session()->TradeInstrument().TickSize;
    const double price = std::round(at->Price / tick) * tick;
    const auto side = price <= bid ? vc::core::brokers::Side::Buy : vc::core::brokers::Side::Sell;
    model.PlaceFromChart(side, vc::core::brokers::OrderKind::Limit, price);
    ASSERT_TRUE(until([&] {
        const auto latest = model.Session()->Latest();
        return latest && latest->Orders->size() == 1 && !model.Plans().empty();
    }));
    frames(6);
    EXPECT_GE(shown, 6) << "el recuadro apenas se vio";

    // The window at each size, with the order and then with a position: shown at its size there too.
    const auto atEachSize = [&](const std::string& what) {
        for (const QSize size : {QSize(1920, 1080), QSize(1280, 800), QSize(1100, 700)}) {
            const std::string name = what + "-" + std::to_string(size.width()) + "x" + std::to_string(size.height());
            watch.SetContext(name);
            window->resize(size);
            frames(2);
            const std::int64_t painted = inset->Chart()->FramesPainted();
            until([&] { return !inset->isVisible() || inset->Chart()->FramesPainted() > painted + 1; });
            EXPECT_TRUE(inset->isVisible()) << name << ": recuadro oculto";
            EXPECT_EQ(inset->size(), QSize(360, 220)) << name;
            vc::test::KeepPicture(window->grab().toImage(), ("inset-keeps-its-size-with-" + name + ".png").c_str());
        }
    };
    atEachSize("an-order");
    // On the order's side: should the market reach the order, its fill adds to the position.
    model.SendMarket(side);
    ASSERT_TRUE(until([&] { return model.Session()->Latest() && model.Session()->Latest()->PositionQuantity != 0; }));
    atEachSize("a-position");
    for (const std::string& fault : watch.Faults()) ADD_FAILURE() << fault;
    window->CloseConfirmed();
    window.reset();
}

// Trades of ES recorded in the last minutes, far from where the simulated market walks.
TEST(ChartWindowInsetTest, OnSimulatedDataTheInsetShowsTheSimulatedMarketsTradesNotTheRecordedOnes) {
    const vc::test::ThemedApplication theme;
    vc::test::TempFolder folder;
    SaveInsetOn(folder.Path() / "preferences.json");
    auto store = std::make_shared<vc::storage::TickStore>(folder.Path() / "ticks.sqlite");
    const double now = duration<double>(system_clock::now().time_since_epoch()).count();
    std::vector<Tick> recorded;
    for (int i = 0; i < 300; ++i) recorded.push_back(Tick{now - 400 + i, 1000 + (i % 4) * 0.25, 1});
    store->Save("ES", recorded);

    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.PreferencesFile = folder.Path() / "preferences.json";
    inputs.TickStore = store;
    inputs.SimulationSeed = 7;
    auto window = std::make_unique<ChartWindow>(inputs);
    ASSERT_EQ(window->Timeframe().Code, Timeframes::M5.Code);
    window->resize(1280, 800);
    window->show();
    std::string last;
    // Both charts take the same bursts: once one has not taken a burst the other has, they agree.
    EXPECT_TRUE(vc::test::RunUntil([&] {
        last = DisagreementNow(*window);
        return last.empty();
    })) << last;
    // The recorded trades would come in from the store after the market's candles.
    const auto settled = steady_clock::now() + milliseconds(300);
    vc::test::RunUntil([&] { return steady_clock::now() >= settled; });
    EXPECT_TRUE(vc::test::RunUntil([&] {
        last = DisagreementNow(*window);
        return last.empty();
    })) << last;
    // The window at each size, for the pictures.
    for (const QSize size : {QSize(1920, 1080), QSize(1280, 800), QSize(1100, 700)}) {
        window->resize(size);
        auto* inset = window->LowerTimeframe()->Chart();
        const std::int64_t painted = inset->FramesPainted(), main = window->MainChart()->FramesPainted();
        vc::test::RunUntil([&] {
            return inset->FramesPainted() > painted + 1 && window->MainChart()->FramesPainted() > main + 1;
        });
        vc::test::KeepPicture(window->grab().toImage(),
                              ("inset-" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + ".png").c_str());
    }
    window->CloseConfirmed();
    window.reset();
}

constexpr sys_days TapeDay = sys_days(year{2025} / January / 15);

// One trade a second from 14:00 to 16:00 UTC, the price going up and down by ticks.
std::vector<Tick> TapeTicks() {
    std::vector<Tick> ticks;
    const double start = static_cast<double>(duration_cast<seconds>(TapeDay.time_since_epoch()).count()) + 14 * 3600;
    for (int i = 0; i < 7200; ++i) ticks.push_back(Tick{start + i, 5000 + ((i * 7) % 23) * 0.25, 1.0 + i % 3});
    return ticks;
}

ChartWindow::ReplayTime At(int hour, int minute) {
    return time_point_cast<milliseconds>(TapeDay) + hours(hour) + minutes(minute);
}

TEST(ChartWindowInsetTest, OnAReplayTheInsetShowsTheReplayedTradesAfterATimeframeChangeToo) {
    const vc::test::ThemedApplication theme;
    vc::test::TempFolder folder;
    SaveInsetOn(folder.Path() / "preferences.json");
    const vc::test::FixtureWrites fixture;  // the test's own files
    vc::core::replay::TickTapeWriter::Write(folder.Path(), "ES", year_month_day(TapeDay), TapeTicks(), 0.25);
    boost::asio::io_context io;
    vc::app::connections::IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.Ibkr = &connection;
    inputs.PreferencesFile = folder.Path() / "preferences.json";
    inputs.TradingPanelSetup = [&io](vc::app::trading::TradingPanelInputs& in) { in.Ui = io.get_executor(); };
    auto window = std::make_unique<ChartWindow>(inputs);
    vc::test::PumpUiAndIo(io);
    window->StartReplay(vc::core::replay::TickTape(folder.Path(), "ES"), At(15, 0), At(16, 0));
    vc::test::PumpUiAndIo(io);
    EXPECT_EQ(DisagreementNow(*window), "") << "al empezar";

    window->ReplayDriver()->StepCandle(Timeframes::M5);
    EXPECT_EQ(DisagreementNow(*window), "") << "tras una vela";
    // The inset's bar timer counts down on the replay's clock, as the main chart's does.
    EXPECT_EQ(window->LowerTimeframe()->Chart()->Renderer().Now(), window->MainChart()->Renderer().Now());
    EXPECT_LT(window->MainChart()->Renderer().Now(), duration<double>(At(16, 0).time_since_epoch()).count());

    window->ChangeTimeframe(Timeframes::H1);
    vc::test::PumpUiAndIo(io);
    EXPECT_EQ(DisagreementNow(*window), "") << "en H1";
    window->CloseConfirmed();
    window.reset();
}

}  // namespace chart_window_inset_test
