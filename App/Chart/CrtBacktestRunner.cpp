/*
 * Runs the tick backtest on a detached worker and keeps its latest outcome. Request files the
 * newest snapshot in a single pending slot and starts a worker if none is running; Work empties
 * the slot, calls RunOnce, stores the result and raises Completed, until the slot is empty. The
 * mutex guards the keys, the slot, the running flag and the result, and is released during the run
 * and the signal.
 */
#include "App/Chart/CrtBacktestRunner.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "Core/Analysis/CrtTickBacktest.h"
#include "Core/Analysis/TrendHistory.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/ThreadName.h"
#include "Core/Market/RthWindow.h"
#include "Storage/StorageFailure.h"
#include "Storage/TickStore.h"

namespace vc::app::chart {

using core::common::AppLog;
using core::rendering::CrtBacktestOutcome;

std::shared_ptr<CrtBacktestRunner> CrtBacktestRunner::Create() {
    // The constructor is private, so make_shared cannot reach it. Shared ownership is required
    // because Request calls shared_from_this.
    return std::shared_ptr<CrtBacktestRunner>(new CrtBacktestRunner());
}

// Needs at least two candles, which Request checks first. The open time of the second to last
// changes when a new candle begins.
std::string CrtBacktestRunner::KeyOf(const core::chart::ChartSnapshot& snapshot,
                                     const core::indicators::CrtSettings& settings) {
    const auto& candles = snapshot.Candles;
    const auto& last = candles[candles.Count() - 1];
    return fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}",
                       CrtBacktestOutcome::KeyOf(snapshot.Instrument.Symbol, snapshot.Timeframe.Label),
                       candles[candles.Count() - 2].OpenTime(), last.High(), last.Low(), settings.LookbackBars,
                       settings.RiskRewardRatio, settings.TrendOnly, settings.RthStart.value_or(""),
                       settings.RthEnd.value_or(""));
}

void CrtBacktestRunner::Request(std::shared_ptr<const core::chart::ChartSnapshot> snapshot,
                                const core::indicators::CrtSettings& settings,
                                std::shared_ptr<storage::TickStore> tickStore) {
    if (!snapshot || snapshot->Candles.Count() <= 2) return;
    std::string instrumentKey = CrtBacktestOutcome::KeyOf(snapshot->Instrument.Symbol, snapshot->Timeframe.Label);
    std::string key = KeyOf(*snapshot, settings);
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        if (key == lastKey_) return;
        // A change of settings on the same instrument and timeframe keeps the old result until the
        // new run replaces it.
        if (instrumentKey != lastInstrumentKey_) result_.reset();
        lastKey_ = std::move(key);
        lastInstrumentKey_ = instrumentKey;
        // Overwrites a request still waiting: if B and then C arrive while A runs, B is never run.
        pending_ = Pending{std::move(snapshot), settings, std::move(tickStore), std::move(instrumentKey)};
        // Set under the lock, so two requests cannot both start a worker.
        if (!running_) running_ = start = true;
    }
    if (!start) return;
    try {
        std::thread([self = shared_from_this()] { self->Work(); }).detach();
    } catch (...) {
        std::lock_guard lock(mutex_);
        running_ = false;
        lastKey_.clear();  // the same request may start a run later
        AppLog::Error("No se pudo iniciar el backtest CRT por ticks", std::current_exception());
    }
}

std::optional<CrtBacktestOutcome> CrtBacktestRunner::Result() const {
    std::lock_guard lock(mutex_);
    return result_;
}

void CrtBacktestRunner::Work() {
    core::common::SetCurrentThreadName("CRT por ticks");
    for (;;) {
        std::optional<Pending> request;
        {
            std::lock_guard lock(mutex_);
            // The empty slot and the cleared flag share one lock. A request arriving earlier is
            // found here, and a later one sees no worker and starts its own; split in two, a
            // request could be left waiting.
            if (!pending_) {
                running_ = false;
                return;
            }
            request = std::move(pending_);
            // A moved-from optional still counts as filled, so without the reset the loop would
            // never end.
            pending_.reset();
        }
        std::optional<core::analysis::CrtBacktestResult> result = RunOnce(*request);
        // A failed run leaves the earlier result in place, yet Completed is still raised.
        if (result) {
            std::lock_guard lock(mutex_);
            // Stored with its instrument key because the run may end after a request for another
            // chart; readers can tell whose result it is.
            result_ = CrtBacktestOutcome{request->InstrumentKey, std::move(*result)};
        }
        try {
            // Raised without the lock, so a slot may call Result. An exception from a slot is
            // logged and does not end the worker.
            Completed();
        } catch (...) {
            AppLog::Error("Error al avisar del fin del backtest CRT", std::current_exception());
        }
    }
}

std::optional<core::analysis::CrtBacktestResult> CrtBacktestRunner::RunOnce(const Pending& request) {
    const core::chart::ChartSnapshot& snapshot = *request.Snapshot;
    const core::indicators::CrtSettings& settings = request.Settings;
    try {
        std::optional<core::analysis::TrendHistory> trend;
        if (settings.TrendOnly) {
            trend.emplace(snapshot.Timeframe);
            trend->Update(snapshot.Candles, snapshot.Candles.Count() - 1);
        }
        const core::market::RthWindow hours(settings.RthStart.value_or(""), settings.RthEnd.value_or(""));
        const std::string symbol = snapshot.Instrument.Symbol;
        const double seconds = snapshot.Timeframe.Seconds;
        const storage::TickStore& store = *request.TickStore;
        return core::analysis::CrtTickBacktest::Run(
            snapshot.Candles, settings.LookbackBars, settings.RiskRewardRatio, snapshot.Instrument.PointValue,
            snapshot.Instrument.TickSize,
            [&](const core::market::FrozenCandle& candle) { return TicksOf(store, symbol, candle, seconds); },
            trend ? &*trend : nullptr, [&](double time) { return hours.Contains(time); });
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A failure to read storage is logged as a warning, anything else as an error; both give
        // no result.
        if (storage::IsStorageFailure(error))
            AppLog::Warning("El backtest CRT no pudo leer los ticks grabados", error);
        else
            AppLog::Error("Error en el backtest CRT por ticks", error);
        return std::nullopt;
    }
}

std::optional<std::vector<core::market::Tick>> CrtBacktestRunner::TicksOf(const storage::TickStore& tickStore,
                                                                          std::string_view symbol,
                                                                          const core::market::FrozenCandle& candle,
                                                                          double barSeconds) {
    std::vector<core::market::Tick> ticks = tickStore.Load(symbol, candle.OpenTime(), candle.OpenTime() + barSeconds);
    const double shown = candle.ShownVolume();
    double sum = 0;
    for (const core::market::Tick& tick : ticks) sum += tick.Size;
    // A shown volume of 1000 allows a difference of 20, while 30 allows 1 rather than 0.6. The
    // negated test also rejects a sum that is not a number.
    if (!(std::fabs(sum - shown) <= std::max(1.0, shown * 0.02))) return std::nullopt;
    return ticks;
}

}  // namespace vc::app::chart
