/*
 * Forwards each live post to the engines one after another on the caller's thread; each engine
 * queues it for its own worker. Resets work out every side pane's timeframe from the main one,
 * with the stored choices laid over the automatic list. Side history travels separately: a feed
 * asks for sinks, and these closures post straight to the side engines. The engine lists are fixed
 * at construction and read without a lock, the side choices sit behind choicesMutex_, and the
 * lower-timeframe engine is an atomic pointer that can be swapped between posts.
 */
#include "Core/Chart/ChartGroup.h"

#include "Core/Common/Errors.h"
#include "Core/Market/HistoryDaysChoices.h"
#include "Core/Market/LowerTimeframe.h"

namespace vc::core::chart {

ChartGroup::ChartGroup(std::shared_ptr<ChartEngine> main, std::vector<std::shared_ptr<ChartEngine>> sides)
    : main_(std::move(main)), sides_(std::move(sides)) {
    // The checks read the members because the parameters have already been moved from.
    if (!main_) throw common::ArgumentOutOfRangeError("main: falta el motor del gráfico principal");
    // One engine per side timeframe lets the later loops pair engines, timeframes, days and
    // choices by the same index.
    if (sides_.size() != static_cast<std::size_t>(market::SideTimeframes::Count))
        throw common::ArgumentOutOfRangeError("sides: hace falta un motor por panel lateral");
    for (const auto& side : sides_)
        if (!side) throw common::ArgumentOutOfRangeError("sides: falta el motor de un panel lateral");
    // 0 lies outside the accepted 1 to 3650 days, so a pane starts with its timeframe's default
    // history length.
    sideHistoryDays_.assign(sides_.size(), 0);
    chosenSideTimeframes_.assign(sides_.size(), std::nullopt);
}

std::size_t ChartGroup::CheckedSide(int sideIndex) const {
    // With two panes, 0 and 1 pass while -1 and 2 throw. No lock is needed, as sides_ never
    // changes size after construction.
    if (sideIndex < 0 || static_cast<std::size_t>(sideIndex) >= sides_.size())
        throw common::OutOfRangeError("El índice del panel lateral está fuera del intervalo");
    return static_cast<std::size_t>(sideIndex);
}

// Only records the choice: the pane's engine keeps its current timeframe until a later Reset, or a
// Replace from sinks built after this call.
void ChartGroup::ChooseSideTimeframe(int sideIndex, std::optional<market::Timeframe> timeframe) {
    const std::size_t i = CheckedSide(sideIndex);
    std::lock_guard lock(choicesMutex_);
    chosenSideTimeframes_[i] = std::move(timeframe);
}

bool ChartGroup::IsSideTimeframeChosen(int sideIndex) const {
    const std::size_t i = CheckedSide(sideIndex);
    std::lock_guard lock(choicesMutex_);
    return chosenSideTimeframes_[i].has_value();
}

market::Timeframe ChartGroup::SideTimeframe(int sideIndex, const market::Timeframe& mainTimeframe) const {
    const std::size_t i = CheckedSide(sideIndex);
    // Takes no lock here, because SideTimeframesFor locks choicesMutex_ itself and a std::mutex
    // must not be locked twice by one thread.
    return SideTimeframesFor(mainTimeframe)[i];
}

std::vector<market::Timeframe> ChartGroup::SideTimeframesFor(const market::Timeframe& mainTimeframe) const {
    const auto automatic = market::SideTimeframes::For(mainTimeframe);
    std::vector<market::Timeframe> out;
    out.reserve(automatic.size());
    // Held over the whole loop, so the list reflects one state of the choices even if the user
    // changes a pane meanwhile.
    std::lock_guard lock(choicesMutex_);
    for (std::size_t i = 0; i < automatic.size(); ++i)
        out.push_back(chosenSideTimeframes_[i] ? *chosenSideTimeframes_[i] : *automatic[i]);
    return out;
}

void ChartGroup::SetSideHistoryDays(int sideIndex, int days) {
    const std::size_t i = CheckedSide(sideIndex);
    std::lock_guard lock(choicesMutex_);
    // Stored unchecked; SideHistorySinks turns an out-of-range value into the default once the
    // pane's timeframe is known.
    sideHistoryDays_[i] = days;
}

// A post already running on another thread holds its own shared_ptr, so a replaced engine stays
// alive until that call returns. Attaching does not reset the new engine.
void ChartGroup::SetLowerTimeframeEngine(std::shared_ptr<ChartEngine> engine) { lowerTimeframe_.store(std::move(engine)); }

std::vector<std::shared_ptr<ChartEngine>> ChartGroup::All() const {
    std::vector<std::shared_ptr<ChartEngine>> all;
    all.reserve(sides_.size() + 2);
    all.push_back(main_);
    all.insert(all.end(), sides_.begin(), sides_.end());
    // Loaded once into a local, so the null test and the push see the same engine even if it is
    // detached in between.
    if (auto lower = lowerTimeframe_.load()) all.push_back(std::move(lower));
    return all;
}

void ChartGroup::PostTick(const market::Tick& tick) {
    ForEachEngine([&](ChartEngine& engine) { engine.PostTick(tick); });
}

void ChartGroup::PostTicks(history::TickBatch ticks) {
    // The batch is passed on without a move, since every engine after the first still needs it.
    ForEachEngine([&](ChartEngine& engine) { engine.PostTicks(ticks); });
}

void ChartGroup::PostQuote(double bid, double ask) {
    ForEachEngine([&](ChartEngine& engine) { engine.PostQuote(bid, ask); });
}

void ChartGroup::PostHistory(std::vector<market::FootprintCandle> candles) { main_->PostHistory(std::move(candles)); }

void ChartGroup::PostRecordedCandles(std::vector<market::FootprintCandle> candles) {
    main_->PostRecordedCandles(std::move(candles));
}

void ChartGroup::PostMissingCandles(std::vector<market::FootprintCandle> candles) {
    main_->PostMissingCandles(std::move(candles));
}

void ChartGroup::Reset(const market::Instrument& instrument, const market::Timeframe& timeframe) {
    main_->Reset(instrument, timeframe);
    const auto sideTimeframes = SideTimeframesFor(timeframe);
    for (std::size_t i = 0; i < sides_.size(); ++i) sides_[i]->Reset(instrument, sideTimeframes[i]);
    // A main timeframe with no lower one yields null, and the attached engine then gets no reset.
    if (auto lower = lowerTimeframe_.load())
        if (const market::Timeframe* lowerTimeframe = market::LowerTimeframe::For(timeframe)) lower->Reset(instrument, *lowerTimeframe);
}

void ChartGroup::ResetWithHistory(const market::Instrument& instrument, const market::Timeframe& timeframe,
                                  std::vector<market::FootprintCandle> candles) {
    main_->ResetWithHistory(instrument, timeframe, std::move(candles));
}

std::vector<SideHistorySink> ChartGroup::SideHistorySinks(const market::Timeframe& mainTimeframe) {
    const auto timeframes = SideTimeframesFor(mainTimeframe);
    std::vector<int> days;
    {
        // Locked only after SideTimeframesFor has returned and released the same mutex; the copy
        // lets the sinks be built without holding it.
        std::lock_guard lock(choicesMutex_);
        days = sideHistoryDays_;
    }
    std::vector<SideHistorySink> sinks;
    sinks.reserve(sides_.size());
    for (std::size_t i = 0; i < sides_.size(); ++i) {
        // The closures capture this pointer and the timeframe by value: a sink keeps its engine
        // alive and stays bound to the timeframe it was built with, so a later choice needs new
        // sinks.
        std::shared_ptr<ChartEngine> side = sides_[i];
        const market::Timeframe timeframe = timeframes[i];
        sinks.push_back({timeframe,
                         [side](std::vector<market::FootprintCandle> candles) { side->PostHistory(std::move(candles)); },
                         market::HistoryDaysChoices::Effective(timeframe, days[i]),
                         [side, timeframe](const market::Instrument& instrument, std::vector<market::FootprintCandle> candles) {
                             // Resets the pane and lays down its history as one input, so no empty
                             // chart is published in between.
                             side->ResetWithHistory(instrument, timeframe, std::move(candles));
                         }});
    }
    return sinks;
}

std::vector<SideRecordedSink> ChartGroup::SideRecordedSinks(const market::Timeframe& mainTimeframe) {
    const auto timeframes = SideTimeframesFor(mainTimeframe);
    std::vector<SideRecordedSink> sinks;
    sinks.reserve(sides_.size());
    for (std::size_t i = 0; i < sides_.size(); ++i) {
        std::shared_ptr<ChartEngine> side = sides_[i];
        sinks.push_back({timeframes[i], [side](std::vector<market::FootprintCandle> candles) {
                             side->PostRecordedCandles(std::move(candles));
                         }});
    }
    return sinks;
}

}  // namespace vc::core::chart
