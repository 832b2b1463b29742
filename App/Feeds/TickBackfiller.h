#pragma once
// Fills the holes of a symbol's recorded ticks from a tick-batch source (the tick server, TWS
// historical trades, or the one preferring the other) and hands the candles built from them to
// the chart and its side panes. The windows, filled one after another, newest first within each
// kind: the recent gap up to the moment live recording began, up to seven whole days before the
// oldest recorded tick, and every hole of 70 minutes or more within the chart's history days.
// The recent gap is stored batch by batch; any other window only when it was covered to its end.
// Every trade passes the check of live trades first (TickPlausibility, one per window), whichever
// source sent it; those refused are counted in the window's log.
// A saved batch leaves out the trades the store already holds (equal time, price and size, counted
// per key so that equal trades of one instant stay). The object must outlive the operations it
// returns.

#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "Core/History/TickBatchFetcher.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Tick.h"
#include "Core/Market/TickPlausibility.h"
#include "Core/Market/Timeframe.h"

namespace vc::storage {
class TickStore;
}

namespace vc::app::feeds {

class TickBackfiller final {
public:
    struct Sink {
        core::market::Timeframe Timeframe;
        std::function<void(std::vector<core::market::FootprintCandle>)> OnCandles;  // the engine's recorded candles
    };
    using StatusCallback = std::function<void(const std::string& text)>;

    // historyDays within 1 … 3650; sinks: the chart's own timeframe first, then its side panes.
    // `now` gives the current epoch seconds (the system clock in whole milliseconds when empty).
    TickBackfiller(std::shared_ptr<storage::TickStore> store, core::market::Instrument instrument,
                   core::market::Timeframe timeframe, int historyDays, core::history::TickBatchFetcher source,
                   std::vector<Sink> sinks, StatusCallback status, std::function<double()> now = {});

    // Plans and fills every window; recordingStart is when the chart began to record live ticks.
    // Ends with an empty status. An error stops the run: logged, and told through the status.
    boost::asio::awaitable<void> RunAsync(std::stop_token cancel, double recordingStart);

    // Fills [from, to): progress through the status, one log line, and the save.
    boost::asio::awaitable<void> FillWindowAsync(std::string symbol, bool saveOnlyIfComplete, int index, int count,
                                                 std::stop_token cancel, double from, double to);

    // Stores the batch's trades the store does not hold yet and publishes their candles. Trades the
    // check of live trades refuses (TickPlausibility, its reference the batch's median price) are
    // left out; returns how many.
    std::size_t SaveAndPublish(const std::string& symbol, std::span<const core::market::Tick> ticks);

private:
    // The same, held against the window's own check (its reference follows the window's trades).
    std::size_t SaveAndPublish(const std::string& symbol, std::span<const core::market::Tick> ticks,
                               core::market::TickPlausibility& check);
    std::vector<core::market::Tick> NotYetStored(const std::string& symbol,
                                                 std::span<const core::market::Tick> ticks) const;
    void Status(const std::string& text) const;

    const std::shared_ptr<storage::TickStore> store_;
    const core::market::Instrument instrument_;
    const core::market::Timeframe timeframe_;
    const int historyDays_;
    const core::history::TickBatchFetcher source_;
    const std::vector<Sink> sinks_;
    const StatusCallback status_;
    const std::function<double()> now_;
};

}  // namespace vc::app::feeds
