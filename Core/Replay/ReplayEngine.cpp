/*
 * Replays a candle series against its recorded trades to simulate bracket orders, and caches the
 * series and signals between runs. For each candle, the records that formed it are first played
 * against orders and positions carried over from earlier candles. Only then does its close roll
 * the trading day, cancel, expire or place orders. An order therefore moves from pending to open
 * to trade list and can never fill on records that precede its own signal. Prices stay in whole
 * ticks until a trade is recorded. One guard object and the realized results carry the limits from
 * candle to candle.
 */
#include "Core/Replay/ReplayEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "Core/AutoStrategies/MadridSession.h"
#include "Core/AutoStrategies/OrderCapacity.h"
#include "Core/AutoStrategies/OrderGuard.h"
#include "Core/AutoStrategies/SessionSchedule.h"
#include "Core/AutoStrategies/StrongObPlanner.h"
#include "Core/Common/Errors.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/Numeric.h"
#include "Core/Replay/ReplayStatistics.h"

namespace vc::core::replay {

using autostrategies::AutoStrategySettings;
using autostrategies::GuardVerdict;
using autostrategies::OrderGuard;
using brokers::Side;
using Instant = std::chrono::system_clock::time_point;

namespace {

// Progress and cancellation are checked every this many candles.
constexpr std::int32_t CheckEveryCandles = 16384;

// Unix milliseconds as an instant, saturating at the clock's range.
Instant InstantOfMilliseconds(std::int64_t milliseconds) {
    // Clock ticks in one millisecond, for example 1,000,000 on a nanosecond clock, which makes the
    // limit below 9,223,372,036,854 ms.
    constexpr auto perMillisecond =
        std::chrono::duration_cast<Instant::duration>(std::chrono::milliseconds(1)).count();
    // Clamping to this bound before the cast keeps the multiplication inside the clock's integer
    // range; without it a far-off time would be signed overflow.
    constexpr std::int64_t limit = std::numeric_limits<Instant::rep>::max() / perMillisecond;
    return Instant(std::chrono::duration_cast<Instant::duration>(
        std::chrono::milliseconds(std::clamp(milliseconds, -limit, limit))));
}

// Fixed width with zero padding, so 5 March 2024 gives 20240305 and two different dates cannot
// produce the same text in the cache key.
std::string KeyDate(std::chrono::year_month_day d) {
    return fmt::format("{:04}{:02}{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                       static_cast<unsigned>(d.day()));
}

}  // namespace

// The state of one simulation. Run moves the trade list out and leaves the counters standing, so
// an instance serves a single run.
class ReplayEngine::Simulation {
public:
    // The series, signals, settings, loader and progress sink are held by reference and must
    // outlive the object. The tick value is dollars per tick and contract: a tick of 0.25 at 20
    // dollars a point gives 5.
    Simulation(const CandleSeries& series, const SignalSet& signals, const ReplaySettings& settings,
               const DayLoader& dayOf, const ReplayProgressSink& progress, std::stop_token cancellation)
        : series_(series),
          signals_(signals),
          settings_(settings),
          strategy_(settings.Strategy.Normalized()),
          dayOf_(dayOf),
          progress_(progress),
          cancellation_(std::move(cancellation)),
          tickValue_(settings.TickSize * settings.PointValue) {}

    ReplayResult Run() {
        // Session text that does not parse falls back to the default windows; the loop below
        // dereferences the result without another check.
        auto windows = autostrategies::SessionSchedule::TryParse(strategy_.Sessions);
        if (!windows) windows = autostrategies::SessionSchedule::TryParse(autostrategies::SessionSchedule::Default);
        const std::int32_t count = series_.Count();
        std::optional<std::chrono::year_month_day> previousDate;
        for (std::int32_t i = 0; i < count; ++i) {
            // Index 0 passes this test too, so a token already signalled stops the run before the
            // first candle is simulated.
            if (i % CheckEveryCandles == 0) {
                if (cancellation_.stop_requested()) throw common::OperationCanceledError();
                if (progress_)
                    progress_({fmt::format("Simulando ({} de {} velas)",
                                           common::FormatInteger(i, "N0", common::NumberCulture::Spanish),
                                           common::FormatInteger(count, "N0", common::NumberCulture::Spanish)),
                               static_cast<double>(i) / count});
            }
            // Orders placed at the close of candle i meet their first records in candle i + 1.
            // With nothing pending or open the candle is skipped, so a day during which no order
            // works is never loaded or counted as skipped.
            if (!pending_.empty() || !open_.empty()) ScanTicks(i);

            // The close is the nominal end of the interval, not the time of its last trade: an
            // open of 1,700,000,000 s with 300 s candles closes at 1,700,000,300 s.
            const double closeSeconds = series_.OpenTimes()[static_cast<std::size_t>(i)] + series_.TimeframeSeconds();
            const Instant close = InstantOfMilliseconds(common::SaturateToInt64(closeSeconds * 1000));
            const common::LocalDateTime madrid = autostrategies::MadridSession::MadridTime(close);
            const auto madridDay = std::chrono::floor<std::chrono::days>(madrid);
            const std::chrono::year_month_day date{madridDay};
            // The date is that of the close in Madrid, and the reset comes after the scan. Exits
            // inside a candle closing exactly at midnight thus count towards the day that is
            // ending, and the new day starts from zero.
            if (!previousDate || *previousDate != date) {
                dayPnl_ = 0;
                guard_.NewDay();
            }
            previousDate = date;

            // Minute of the Madrid day, 0 to 1439; a close at 15:30 gives 930.
            const auto minute = std::chrono::floor<std::chrono::minutes>(madrid - madridDay).count();
            if (autostrategies::SessionSchedule::IsOpen(*windows, static_cast<std::int32_t>(minute))) {
                // Expiry runs before placement so that idle orders give up their places before the
                // capacity for new ones is worked out.
                ExpireIdle(i, close);
                PlaceNew(i, close);
            } else if (!pending_.empty()) {
                // Only unfilled orders are dropped outside the windows. Open positions stay and
                // are still scanned until their stop or target. The count must be taken before the
                // list is cleared.
                sessionCancels_ += static_cast<std::int32_t>(pending_.size());
                pending_.clear();
                (void)guard_.TryCancelAll(strategy_, i, close);
            }
        }

        ReplayResult result;
        result.Counters = {.OrdersPlaced = placed_,
                           .OrdersFilled = filled_,
                           .Expired = expired_,
                           .CancelledAtSessionEnd = sessionCancels_,
                           .CancelledForRoom = roomCancels_,
                           .CancelledByHardStop = hardStopCancels_,
                           .BlockedByGuard = blocked_,
                           .StillOpenAtEnd = static_cast<std::int32_t>(open_.size())};
        // The cost passed is the round trip of the whole position: 2.50 a side with 3 contracts is
        // 15 dollars. The statistics must be computed before the trades are moved into the result.
        result.Stats = ReplayStatistics::Compute(trades_, settings_.CommissionPerSideUsd * 2 * strategy_.Contracts);
        result.Trades = std::move(trades_);
        result.Candles = count;
        result.Days = static_cast<std::int32_t>(series_.Days().size());
        result.SkippedDays = skippedDays_;
        result.ChangedDays = changedDays_;
        return result;
    }

private:
    // An unfilled bracket. Its levels are whole ticks, so comparing them with tape prices is
    // exact; PlacedCandle drives both expiry and the choice of the oldest order.
    struct Pending {
        double ZoneKey = 0;
        brokers::Side Side = brokers::Side::Buy;
        std::int32_t Entry = 0, Stop = 0, Target = 0;  // ticks
        std::int32_t PlacedCandle = 0;
        Instant PlacedAt;
    };

    // A filled bracket with its price extremes since entry, both signed so that positive means in
    // the position's favour.
    struct Live {
        Pending Order;
        Instant EnteredAt;
        std::int64_t BestFavorable = 0;  // ticks, >= 0
        std::int64_t WorstAdverse = 0;   // ticks, <= 0
    };

    // Multiplying a price difference by this sign turns it into ticks gained, which lets one
    // formula serve buys and sells.
    static std::int64_t Direction(brokers::Side side) { return side == brokers::Side::Buy ? 1 : -1; }

    // Plays the records of candle i, from its first tick up to but excluding EndTick, against the
    // working orders and positions.
    void ScanTicks(std::int32_t i) {
        const auto i_ = static_cast<std::size_t>(i);
        const std::int32_t d = series_.DayIndex()[i_];
        // The index is stored before the load is tried, so a day that fails is neither retried nor
        // counted again on its later candles.
        if (d != loadedIndex_) {
            loadedIndex_ = d;
            loadedDay_ = dayOf_ ? dayOf_(d) : nullptr;
            if (!loadedDay_) {
                ++skippedDays_;
            } else if (loadedDay_->Count() != series_.DayRecords()[static_cast<std::size_t>(d)]) {
                // Rewritten since the series was built: its records no longer match the candles.
                ++changedDays_;
                loadedDay_ = nullptr;
            }
        }
        // Without usable records nothing fills or exits in this candle, though its close is still
        // processed and pending orders keep ageing.
        if (!loadedDay_) return;
        const auto milliseconds = loadedDay_->Milliseconds();
        const auto prices = loadedDay_->PriceTicks();
        const std::int64_t start = loadedDay_->StartUnixMilliseconds();
        const std::int32_t end = series_.EndTick(i);
        for (std::int32_t r = series_.FirstTick()[i_]; r < end; ++r) {
            const auto r_ = static_cast<std::size_t>(r);
            OnTick(start + milliseconds[r_], prices[r_]);
            // New orders appear only at a candle's close, so once both lists are empty the
            // remaining records of this candle can change nothing.
            if (pending_.empty() && open_.empty()) return;
        }
    }

    // Positions are checked before pending orders. A record that fills an order therefore cannot
    // also close it, and when an exit triggers the daily loss limit, the cleared orders can no
    // longer fill on that same record.
    void OnTick(std::int64_t t, std::int64_t p) {
        // Walking backwards keeps the remaining indexes valid when an element is erased.
        for (std::size_t k = open_.size(); k-- > 0;) {
            Live& live = open_[k];
            const std::int64_t dir = Direction(live.Order.Side);
            const std::int64_t excursion = dir * (p - live.Order.Entry);
            live.BestFavorable = std::max(live.BestFavorable, excursion);
            live.WorstAdverse = std::min(live.WorstAdverse, excursion);
            std::optional<std::int64_t> exit;
            ExitReason reason = ExitReason::Stop;
            // Reaching the stop is enough. The exit takes the worse of stop and traded price, then
            // adds slippage: a buy with stop 100, a trade at 97 and slippage 1 exits at 96; a sell
            // with stop 100 and a trade at 103 exits at 104.
            if (dir * (p - live.Order.Stop) <= 0) {
                const std::int64_t worse = dir > 0 ? std::min<std::int64_t>(live.Order.Stop, p)
                                                   : std::max<std::int64_t>(live.Order.Stop, p);
                exit = worse - dir * settings_.StopSlippageTicks;
            } else if (dir * (p - live.Order.Target) >= settings_.TargetThroughTicks) {
                // The exit is the target itself, even when the price went beyond it. With a
                // through setting of 1, a buy with target 120 needs a trade at 121 and still exits
                // at 120.
                exit = live.Order.Target;
                reason = ExitReason::Target;
            }
            if (!exit) continue;
            // Copied first, because the erase invalidates the reference.
            const Live closed = live;
            open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(k));
            Close(closed, *exit, reason, InstantOfMilliseconds(t));
        }
        for (std::size_t k = pending_.size(); k-- > 0;) {
            const Pending order = pending_[k];
            // The price must pass the entry by the configured ticks: with a setting of 1, a buy at
            // 100 fills on 99 but not on 100. The position is still booked at its entry price.
            if (Direction(order.Side) * (order.Entry - p) < settings_.EntryThroughTicks) continue;
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(k));
            ++filled_;
            open_.push_back({order, InstantOfMilliseconds(t), 0, 0});
        }
    }

    // Books a finished position at exit tick x, then applies the daily loss limit to the new
    // total.
    void Close(const Live& live, std::int64_t x, ExitReason reason, Instant at) {
        const Pending& o = live.Order;
        const double c = strategy_.Contracts;
        // Ticks per contract, before costs: a buy at 100 closed at 96 gives -4.
        const double gross = static_cast<double>((x - o.Entry) * Direction(o.Side));
        // With 5 dollars a tick, 2 contracts and 2 dollars commission a side, -4 ticks become -40
        // - 8 = -48 dollars.
        const double net = gross * tickValue_ * c - c * (settings_.CommissionPerSideUsd * 2);
        const double tick = settings_.TickSize;
        // Levels return to prices here. The adverse extreme, held as zero or negative, is negated
        // and so recorded as a positive distance.
        trades_.push_back({.ZoneKey = o.ZoneKey,
                           .Side = o.Side,
                           .Contracts = strategy_.Contracts,
                           .PlacedAt = o.PlacedAt,
                           .EntryTime = live.EnteredAt,
                           .ExitTime = at,
                           .Entry = o.Entry * tick,
                           .Stop = o.Stop * tick,
                           .Target = o.Target * tick,
                           .Exit = static_cast<double>(x) * tick,
                           .Reason = reason,
                           .GrossTicks = gross,
                           .NetDollars = net,
                           .MaxFavorableTicks = static_cast<double>(live.BestFavorable),
                           .MaxAdverseTicks = static_cast<double>(-live.WorstAdverse)});
        realized_ += net;
        dayPnl_ += net;
        // Zero or a negative limit turns the check off. The sum covers closed trades net of
        // commission: with a limit of 500, a day at -480 that loses 48 more reaches -528 and
        // stops. Other open positions run on to their own exits.
        if (strategy_.DailyLossLimit > 0 && dayPnl_ <= -strategy_.DailyLossLimit && !guard_.HardStopped()) {
            guard_.EngageHardStop();
            hardStopCancels_ += static_cast<std::int32_t>(pending_.size());
            pending_.clear();
        }
    }

    // With MaxIdleCandles at 3, an order placed at candle 10 expires at the close of 13, after the
    // records of 11, 12 and 13 had their chance to fill it.
    void ExpireIdle(std::int32_t i, Instant now) {
        for (std::size_t k = pending_.size(); k-- > 0;) {
            if (i - pending_[k].PlacedCandle < strategy_.MaxIdleCandles) continue;
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(k));
            ++expired_;
            guard_.NoteCancel(strategy_, now);
        }
    }

    // Starting capital plus realized results, less the margin of open positions: 10,000 + 500 -
    // 1,000 × 2 positions × 3 contracts = 4,500. Pending orders are not deducted, and without a
    // positive margin no figure is given.
    std::optional<double> AvailableFunds() const {
        if (!(strategy_.MarginPerContract > 0)) return std::nullopt;
        return settings_.StartingCapital + realized_ -
               strategy_.MarginPerContract * static_cast<double>(open_.size()) * strategy_.Contracts;
    }

    // Rounding is needed because the quotient can miss the whole number: 0.3 / 0.1 comes out just
    // under 3 and truncation would give 2.
    std::int32_t Ticks(double price) const { return common::SaturateToInt32(std::nearbyint(price / settings_.TickSize)); }

    std::int32_t Working() const { return static_cast<std::int32_t>(pending_.size()); }

    // Turns the signals of candle i into pending orders, using its close as the last price. The
    // instant is a by-value copy that may move forward inside the loop.
    void PlaceNew(std::int32_t i, Instant now) {
        const auto& signals = signals_.ByCandle()[static_cast<std::size_t>(i)];
        if (!signals) return;
        const double last = series_.Close()[static_cast<std::size_t>(i)] * settings_.TickSize;
        for (const ObSignal& signal : *signals) {
            const auto plan = autostrategies::StrongObPlanner::Build(signal.Block, signal.ConfirmedIndex, strategy_,
                                                                     settings_.TickSize, last);
            if (!plan) continue;
            // No room: the oldest pending order gives way to the new plan, at most one per signal.
            if (autostrategies::OrderCapacity::Additional(strategy_, AvailableFunds(), Working()) == 0) {
                const Pending* oldest =
                    autostrategies::OrderCapacity::Oldest(pending_, [](const Pending& p) { return p.PlacedCandle; });
                // With no pending order to cancel there is no way to make room, so the rest of the
                // candle's signals are dropped too.
                if (!oldest) return;
                pending_.erase(pending_.begin() + (oldest - pending_.data()));
                ++roomCancels_;
                guard_.NoteCancel(strategy_, now);
                // Time advances by the re-arm delay, so TryPlace sees an instant that much later
                // than the cancel. The shift also carries over to PlacedAt and to the later
                // signals of this candle.
                now += std::chrono::milliseconds(strategy_.CancelRearmBlockMs);
                if (autostrategies::OrderCapacity::Additional(strategy_, AvailableFunds(), Working()) == 0) return;
            }
            OrderGuard::Placement placement = guard_.TryPlace(strategy_, plan->ZoneKey, i, Working(), now);
            // A used zone rules out only this signal. Any other refusal ends placement for the
            // candle, so BlockedByGuard grows by at most one per candle.
            if (placement.Verdict() == GuardVerdict::ZoneAlreadyUsed) continue;
            if (!placement.Allowed()) {
                ++blocked_;
                return;
            }
            pending_.push_back({.ZoneKey = plan->ZoneKey,
                                .Side = plan->Side,
                                .Entry = Ticks(plan->Entry),
                                .Stop = Ticks(plan->Stop),
                                .Target = Ticks(plan->Target),
                                .PlacedCandle = i,
                                .PlacedAt = now});
            // Called once the order is in the pending list, so the placement is not finished
            // before the order exists.
            placement.Finish();
            ++placed_;
        }
    }

    const CandleSeries& series_;
    const SignalSet& signals_;
    const ReplaySettings& settings_;
    // The normalized copy is what the simulation must read; settings_.Strategy still holds the
    // values as given.
    const AutoStrategySettings strategy_;
    const DayLoader& dayOf_;
    const ReplayProgressSink& progress_;
    std::stop_token cancellation_;
    OrderGuard guard_;
    std::vector<Pending> pending_;  // in placement order
    std::vector<Live> open_;        // in fill order
    std::vector<ReplayTrade> trades_;
    double tickValue_;
    // Runs over the whole backtest and feeds the available funds, while dayPnl_ restarts with each
    // Madrid date.
    double realized_ = 0;
    double dayPnl_ = 0;
    std::int32_t placed_ = 0, filled_ = 0, expired_ = 0, sessionCancels_ = 0, roomCancels_ = 0, hardStopCancels_ = 0,
                 blocked_ = 0, skippedDays_ = 0, changedDays_ = 0;
    // Null with loadedIndex_ set means that day was tried and cannot be used. The initial index of
    // -1 matches no day, which forces the first load.
    std::shared_ptr<const TickDay> loadedDay_;
    std::int32_t loadedIndex_ = -1;
};

ReplayResult ReplayEngine::Simulate(const CandleSeries& series, const SignalSet& signals, const ReplaySettings& settings,
                                    const DayLoader& dayOf, const ReplayProgressSink& progress,
                                    std::stop_token cancellation) {
    // The simulation indexes the signals by candle number without a bounds check, so both must
    // have the same length.
    if (signals.ByCandle().size() != static_cast<std::size_t>(series.Count()))
        throw common::ArgumentOutOfRangeError("Las señales no corresponden a la serie de velas.");
    return Simulation(series, signals, settings, dayOf, progress, std::move(cancellation)).Run();
}

ReplayResult ReplayEngine::Run(const ReplaySettings& settings, const ReplayProgressSink& progress,
                               std::stop_token cancellation) {
    const auto started = std::chrono::steady_clock::now();
    const TickTape tape(settings.TickFolder, settings.Instrument);
    // Holds the inputs of the candle series only; order-block settings are compared separately
    // below. The "R" format keeps tick sizes that differ slightly from sharing a key.
    const std::string key = fmt::format("{}|{}|{}|{}|{}|{}", settings.TickFolder, settings.Instrument,
                                        KeyDate(settings.From), KeyDate(settings.To), settings.TimeframeSeconds,
                                        common::FormatNumber(settings.TickSize, "R"));
    if (!series_ || key != seriesKey_) {
        // Built into a local first, so a cancellation or read error leaves the cached series, key
        // and signals as they were.
        auto series = std::make_shared<const CandleSeries>(CandleSeries::Build(
            tape, settings.From, settings.To, settings.TimeframeSeconds, settings.TickSize, progress, cancellation,
            maxWorkers_));
        series_ = std::move(series);
        seriesKey_ = key;
        // Signals refer to candles by index and mean nothing for another series, even when the
        // order-block settings are unchanged.
        signals_.reset();
    }
    if (series_->Count() == 0) throw common::InvalidOperationError("No hay ticks en ese rango de fechas");
    if (!signals_ || !(signals_->Settings() == settings.Ob))
        signals_ = std::make_shared<const SignalSet>(
            SignalSet::Compute(*series_, settings.Ob, SignalSet::WindowCandles, progress, cancellation, maxWorkers_));
    const std::shared_ptr<const CandleSeries> series = series_;
    // Holds the tape by reference, so it must not outlive this call; the shared pointer keeps the
    // day list alive by itself.
    const DayLoader dayOf = [&tape, series](std::int32_t d) {
        return tape.Read(series->Days()[static_cast<std::size_t>(d)]);
    };
    ReplayResult result = Simulate(*series_, *signals_, settings, dayOf, progress, std::move(cancellation));
    if (!result.Clean()) {
        // The tapes no longer match the cached candles: the next run builds them again.
        series_.reset();
        seriesKey_.clear();
        signals_.reset();
    }
    result.Elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
    return result;
}

}  // namespace vc::core::replay
