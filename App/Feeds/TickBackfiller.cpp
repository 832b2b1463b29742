/*
 * Fetches trades missing from the tick store and passes them on as candles. RunAsync plans the
 * windows from what the store holds and fills them one after another; FillWindowAsync fetches a
 * window and sends its trades, by batch or as a whole, to SaveAndPublish. That method filters
 * them, saves those not yet stored, invalidates cached candles and feeds the sinks. The object
 * must outlive a running RunAsync, whose coroutine and callbacks use its members.
 */
#include "App/Feeds/TickBackfiller.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/NumberFormat.h"
#include "Core/History/BackfillPlanner.h"
#include "Core/History/TickBackfill.h"
#include "Core/Market/SameTrades.h"
#include "Storage/FootprintCandleCache.h"
#include "Storage/TickStore.h"

namespace vc::app::feeds {

using core::common::AppLog;
using core::history::BackfillPlanner;
using core::market::Tick;

namespace {

double SystemNow() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return static_cast<double>(ms.count()) / 1000.0;
}

// A span to fetch. With SaveOnlyIfComplete nothing is saved until the whole span has arrived;
// otherwise each batch is saved at once and survives an interruption.
struct PlannedWindow {
    bool SaveOnlyIfComplete;
    double From;
    double To;
};

// "yyyy-MM-dd HH:mm" of an epoch time, UTC.
std::string UtcMinute(double t) {
    // Converting an infinite or NaN time to an integer would be undefined.
    if (!std::isfinite(t)) return "?";
    const auto seconds = std::chrono::sys_seconds(std::chrono::seconds(static_cast<long long>(std::floor(t))));
    return fmt::format("{:%Y-%m-%d %H:%M}", seconds);
}

}  // namespace

TickBackfiller::TickBackfiller(std::shared_ptr<storage::TickStore> store, core::market::Instrument instrument,
                               core::market::Timeframe timeframe, int historyDays,
                               core::history::TickBatchFetcher source, std::vector<Sink> sinks, StatusCallback status,
                               std::function<double()> now)
    : store_(std::move(store)),
      instrument_(std::move(instrument)),
      timeframe_(timeframe),
      historyDays_(historyDays),
      source_(std::move(source)),
      sinks_(std::move(sinks)),
      status_(std::move(status)),
      now_(now ? std::move(now) : std::function<double()>(SystemNow)) {}

void TickBackfiller::Status(const std::string& text) const {
    if (status_) status_(text);
}

// Failures end here: they are logged and shown as a status, not rethrown to the awaiting caller. A
// cancellation exception returns silently, while a stop request seen between windows just ends the
// loop and still clears the status.
boost::asio::awaitable<void> TickBackfiller::RunAsync(std::stop_token cancel, double recordingStart) {
    const std::string symbol = instrument_.Symbol;
    std::exception_ptr failure;
    try {
        // Read once, so that the gap, the earlier days and the horizon are measured from the same
        // moment.
        const double now = now_();
        const int days = historyDays_;
        std::vector<PlannedWindow> windows;
        // The recent gap, saved as it arrives.
        if (const auto gap = BackfillPlanner::GapWindow(-std::numeric_limits<double>::infinity(), now,
                                                        store_->LatestTime(symbol), recordingStart))
            windows.push_back({false, gap->Start, gap->End});
        // Whole days before the oldest recorded tick, then the holes between recorded ticks.
        for (const auto& day : BackfillPlanner::EarlierDayWindows(store_->EarliestTime(symbol), now, days))
            windows.push_back({true, day.Start, day.End});
        const double horizon = now - static_cast<double>(days) * BackfillPlanner::SecondsPerDay;
        for (const auto& [from, to] : store_->Gaps(symbol, horizon, BackfillPlanner::MinimumInternalGapSeconds))
            windows.push_back({true, from, to});

        // The plan is complete before the first fetch, so trades saved along the way do not change
        // the windows or the total shown in the progress.
        const int count = static_cast<int>(windows.size());
        for (int i = 0; i < count && !cancel.stop_requested(); ++i)
            co_await FillWindowAsync(symbol, windows[i].SaveOnlyIfComplete, i, count, cancel, windows[i].From,
                                     windows[i].To);
        Status("");
    } catch (const core::common::OperationCanceledError&) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        AppLog::Error("Relleno de ticks " + symbol, failure);
        Status("Relleno de ticks interrumpido: " + core::common::ExceptionMessage(failure));
    }
}

// Symbol and stop token are taken by value, so the coroutine frame owns them across its
// suspensions.
boost::asio::awaitable<void> TickBackfiller::FillWindowAsync(std::string symbol, bool saveOnlyIfComplete, int index,
                                                             int count, std::stop_token cancel, double from,
                                                             double to) {
    auto progress = [this, index, count](double share) {
        // An unknown share (NaN) counts as zero, since clamp would let it through. With index 1,
        // count 4 and share 0.5 the text shows 2/4 and fifty percent.
        const double p = std::clamp(std::isnan(share) ? 0.0 : share, 0.0, 1.0);
        Status(fmt::format("Rellenando ticks… {}/{} {}", index + 1, count,
                           core::common::FormatNumber(p, "P0", core::common::NumberCulture::Spanish)));
    };
    auto stopped = [cancel] { return cancel.stop_requested(); };
    // One check per window: its trades follow one another, whatever the price was in another window.
    core::market::TickPlausibility check(now_);
    std::size_t refused = 0;
    core::history::TickBackfill::BatchCallback onBatch;
    // The callback refers to locals of this coroutine, which stay alive while the fetch below is
    // awaited. It is left empty for windows that must be complete.
    if (!saveOnlyIfComplete)
        onBatch = [this, &symbol, &check, &refused](std::span<const Tick> batch) {
            refused += SaveAndPublish(symbol, batch, check);
        };

    const core::history::BackfillResult result = co_await core::history::TickBackfill::FetchTradeTicksAsync(
        source_, from, to, progress, stopped, core::history::TickBackfill::MaxRequests, onBatch);

    // A partly fetched day is dropped: saving it would move the store's oldest tick, from which
    // the next run plans its earlier days.
    if (saveOnlyIfComplete && result.Complete && !result.Ticks.empty())
        refused += SaveAndPublish(symbol, result.Ticks, check);
    // Gap windows count as kept even when incomplete, as their batches are already saved.
    const bool keep = !saveOnlyIfComplete || result.Complete;
    std::string skipped;
    if (result.SkippedSeconds > 0)
        skipped = fmt::format(" ({} {} con más de {} operaciones: pueden faltar operaciones)", result.SkippedSeconds,
                              result.SkippedSeconds == 1 ? "segundo" : "segundos",
                              core::history::TickBackfill::TicksPerRequest);
    AppLog::Info(fmt::format("Relleno de ticks {} {}/{} ({}-{} UTC): {} ticks en {} peticiones, {}{}, {}", symbol,
                             index + 1, count, UtcMinute(from), UtcMinute(to), result.Ticks.size(), result.Requests,
                             result.Complete ? "completo" : "incompleto", skipped,
                             keep ? "guardado" : "descartado por incompleto"));
    if (refused > 0)
        AppLog::Warning(fmt::format("Relleno de ticks {} {}/{}: {} ticks descartados por hora, precio o tamaño no "
                                    "válidos o por un precio lejos del de mercado",
                                    symbol, index + 1, count, refused));
}

// Finds the batch's time span without relying on its order, then compares with the stored trades
// of that span only. The end passed to Load is the next double above the last time, so that stored
// trades at exactly that time can be compared too. An empty batch leaves first above last and
// returns nothing.
std::vector<Tick> TickBackfiller::NotYetStored(const std::string& symbol, std::span<const Tick> ticks) const {
    double first = std::numeric_limits<double>::infinity();
    double last = -std::numeric_limits<double>::infinity();
    for (const Tick& t : ticks) {
        first = std::min(first, t.Timestamp);
        last = std::max(last, t.Timestamp);
    }
    if (!(first <= last)) return {};
    // Less the trades the store holds in the batch's span.
    return core::market::SameTrades::Without(
        ticks, store_->Load(symbol, first, std::nextafter(last, std::numeric_limits<double>::infinity())));
}

// Starts a new check on each call, so no price carries over from earlier batches.
std::size_t TickBackfiller::SaveAndPublish(const std::string& symbol, std::span<const Tick> ticks) {
    core::market::TickPlausibility check(now_);
    return SaveAndPublish(symbol, ticks, check);
}

// Returns how many ticks were refused as malformed or implausible; those left out because the
// store already has them are not counted. The caller keeps `check` between batches of one window,
// so each batch is judged after the trades before it.
std::size_t TickBackfiller::SaveAndPublish(const std::string& symbol, std::span<const Tick> ticks,
                                           core::market::TickPlausibility& check) {
    if (ticks.empty()) return 0;
    std::vector<Tick> batch(ticks.begin(), ticks.end());
    // In time order (a source may answer out of order) before the check, which follows the price.
    std::size_t refused =
        std::erase_if(batch, [](const Tick& t) { return !core::market::TickPlausibility::IsWellFormed(t); });
    // Stable, so trades with the same time keep the order in which the source gave them.
    std::stable_sort(batch.begin(), batch.end(), [](const Tick& a, const Tick& b) { return a.Timestamp < b.Timestamp; });
    refused += check.AdmitBatch(batch);
    const std::vector<Tick> fresh = NotYetStored(symbol, batch);
    if (fresh.empty()) return refused;
    // Saved before the cache is invalidated and the sinks are called, so candles rebuilt from the
    // store from then on can include these trades.
    store_->Save(symbol, fresh);

    // Relies on the sort above. If trades at 10:00, 10:05 and 10:10 arrive and the first is
    // already stored, invalidation starts at 10:05.
    const double earliest = fresh.front().Timestamp;
    try {
        if (storage::FootprintCandleCache* cache = store_->FootprintCache()) cache->InvalidateFrom(symbol, earliest);
    } catch (...) {
        // A cache failure is only logged: the trades are already stored and the sinks must still
        // get them.
        AppLog::Error("Cache de footprint " + symbol, std::current_exception());
    }

    for (const Sink& sink : sinks_) {
        // Built from the new trades alone, so a candle here may hold just part of its period; a
        // sink has to add it to what it shows, not replace it.
        std::vector<core::market::FootprintCandle> candles =
            storage::TickStore::ToCandles(fresh, sink.Timeframe, instrument_.TickSize);
        if (!candles.empty() && sink.OnCandles) sink.OnCandles(std::move(candles));
    }
    return refused;
}

}  // namespace vc::app::feeds
