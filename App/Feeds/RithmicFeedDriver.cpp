/*
 * Keeps one chart input fed from whichever market data hub the connection currently offers. Start
 * stores what to show and subscribes to the connection's changes; from then on Bind compares the
 * current hub with the bound one and tears down or rebuilds the feed, its recording claim and its
 * recorded history together. Trades then flow from the feed to the chart and on to the recorder.
 * The bindings are guarded by one mutex, and a generation number lets a start that finishes late
 * find out that its binding has been replaced.
 */
#include "App/Feeds/RithmicFeedDriver.h"

#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/system/system_error.hpp>

#include "App/Connections/RithmicConnection.h"
#include "App/Feeds/RecordedHistory.h"
#include "App/Feeds/SimulatedFeedDriver.h"
#include "App/Feeds/RecordingClaim.h"
#include "App/Feeds/RecordingWatch.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/WorkerPool.h"
#include "Core/Market/HistoryDaysChoices.h"
#include "Rithmic/RithmicDataHub.h"
#include "Rithmic/RithmicException.h"
#include "Rithmic/RithmicFailures.h"
#include "Rithmic/RithmicMarketData.h"

namespace vc::app::feeds {

namespace asio = boost::asio;
using core::common::AppLog;
using core::market::FootprintCandle;
using core::market::Tick;

// Everything the connection's handler and the background starts may still touch after the
// driver is gone: they hold it weakly and find it stopped.
struct RithmicFeedDriver::State : std::enable_shared_from_this<RithmicFeedDriver::State> {
    // Without a watch from outside it makes its own, so Recording is never null.
    State(connections::RithmicConnection& connection, core::chart::IChartInput& input,
          std::shared_ptr<storage::TickStore> tickStore, std::shared_ptr<core::history::IHistoryCache> historyCache,
          std::shared_ptr<RecordingWatch> recording)
        : Connection(connection),
          Input(input),
          TickStore(std::move(tickStore)),
          HistoryCache(std::move(historyCache)),
          Recording(recording ? std::move(recording) : std::make_shared<RecordingWatch>()) {}

    // This and the input are held by reference, so both must outlive the driver.
    connections::RithmicConnection& Connection;
    core::chart::IChartInput& Input;
    const std::shared_ptr<storage::TickStore> TickStore;
    const std::shared_ptr<core::history::IHistoryCache> HistoryCache;
    StatusEvent StatusChanged{core::common::CatchingCombiner("RithmicFeedDriver.StatusChanged")};
    const std::shared_ptr<RecordingWatch> Recording;  // its claims are disposed under Mutex by the unbind

    mutable std::mutex Mutex;
    // Set by Start and cleared by Stop; while it is false, Bind does nothing.
    bool Subscribed = false;
    boost::signals2::connection Changed;
    std::optional<core::market::Instrument> Instrument;
    std::optional<core::market::Timeframe> Timeframe;
    int HistoryDays = 0;
    // Raised by every unbind and again by every new binding. A background start carries the number
    // it was given, and a different number here means its result no longer concerns the chart.
    int Generation = 0;
    // The hub last tried, kept even when building the feed from it failed. A further change signal
    // with the same hub therefore does not retry; a new Start does, since it unbinds first.
    std::shared_ptr<rithmic::RithmicDataHub> BoundSource;
    std::shared_ptr<rithmic::RithmicMarketData> LiveFeed;
    std::shared_ptr<RecordingClaim> Recorder;
    std::shared_ptr<RecordedHistory> Recorded;

    // Call without the mutex: a handler that calls back into the driver would lock it a second
    // time, and it is not recursive.
    void Raise(const std::vector<std::string>& texts) {
        for (const std::string& text : texts) StatusChanged(text);
    }

    // Under Mutex.
    void UnbindLocked() {
        ++Generation;
        // Each member is emptied by the exchange before its object is shut down, so a repeated
        // unbind finds nothing to do. The feed is detached at once, but its disposal has to be
        // awaited and so runs on the worker pool.
        if (auto feed = std::exchange(LiveFeed, nullptr)) {
            feed->Detach();
            asio::co_spawn(core::common::WorkerPool::Shared(), DisposeFeed(std::move(feed)), asio::detached);
        }
        BoundSource.reset();
        // The recorded history was created on the claim, so it is released before the claim is
        // disposed.
        if (auto recorded = std::exchange(Recorded, nullptr)) recorded->Release();
        if (auto recorder = std::exchange(Recorder, nullptr)) recorder->Dispose();
    }

    // Takes the feed by value: the coroutine's frame keeps it alive until the disposal is done,
    // after the state has let go of it. A failure is logged and goes no further.
    static asio::awaitable<void> DisposeFeed(std::shared_ptr<rithmic::RithmicMarketData> feed) {
        try {
            co_await feed->DisposeAsync();
        } catch (const std::exception& e) {
            AppLog::Warning(std::string("Datos de Rithmic no liberados: ") + e.what());
        }
    }

    // Has three outcomes: without a hub it unbinds and says why, with the hub already bound it
    // changes nothing, and with a new hub it rebuilds. Status texts are collected under the lock
    // and raised after it.
    void Bind() {
        std::vector<std::string> texts;
        std::shared_ptr<rithmic::RithmicMarketData> toStart;
        int generation = 0;
        std::string symbol;
        {
            std::lock_guard lock(Mutex);
            // Also catches a connection signal that was already under way when Stop disconnected
            // it.
            if (!Subscribed || !Instrument) return;
            const bool connected = Connection.State() == connections::RithmicConnection::Connected;
            std::shared_ptr<rithmic::RithmicDataHub> hub = connected ? Connection.DataHub() : nullptr;
            if (!hub) {
                UnbindLocked();
                texts.emplace_back(connected ? NoMarketDataText : WaitingText);
            } else if (hub != BoundSource) {
                // Must come before the assignment below, since unbinding clears BoundSource. It
                // raises the generation too: from 4 it goes to 5 here and the new binding gets 6.
                UnbindLocked();
                BoundSource = hub;
                generation = ++Generation;
                symbol = Instrument->Symbol;
                try {
                    toStart = BuildFeedLocked(*hub);
                    texts.emplace_back(ResolvingText);
                } catch (const std::exception& e) {
                    AppLog::Error("No se pudieron pedir a Rithmic los datos de " + symbol, std::current_exception());
                    texts.push_back("Rithmic: " + std::string(e.what()));
                    toStart.reset();
                }
            }
        }
        Raise(texts);
        // The start holds the feed strongly but the state weakly, so a slow start does not keep a
        // dropped driver's state alive.
        if (toStart)
            asio::co_spawn(core::common::WorkerPool::Shared(), StartData(weak_from_this(), toStart, generation, symbol),
                           asio::detached);
    }

    // The live wiring of a new hub: callbacks, recorder and recorded history, the feed and its
    // events. Undoes the recorder and recorded history when the feed cannot be made.
    std::shared_ptr<rithmic::RithmicMarketData> BuildFeedLocked(rithmic::RithmicDataHub& hub) {
        // The callbacks capture the input and not the state. The state owns the feed, so a strong
        // capture of it would form a cycle that never frees either.
        core::chart::IChartInput& input = Input;
        rithmic::RithmicMarketData::Inputs inputs;
        inputs.Instrument = *Instrument;
        inputs.OnTrade = [&input](const Tick& tick) { input.PostTick(tick); };
        inputs.OnQuote = [&input](double bid, double ask) { input.PostQuote(bid, ask); };
        inputs.OnHistory = [&input](std::vector<FootprintCandle> candles) { input.PostHistory(std::move(candles)); };
        if (TickStore) {
            // One recording per symbol, however many windows show it.
            Recorder = Recording->Claim(TickStore, Instrument->Symbol, Connection.FeedTime());
            Recorded = RecordedHistory::Create(TickStore, *Instrument, *Timeframe, HistoryDays, Recorder, input);
            // Replaces the plain handler set above, which stays in use when there is no store. The
            // shared capture keeps the claim object valid for a trade that arrives after the
            // unbind, when Enqueue ignores it.
            inputs.OnTrade = [&input, recorder = Recorder](const Tick& tick) {
                input.PostTick(tick);
                recorder->Enqueue(tick);
            };
            // The feed's candles are posted before the recorded history is told of their arrival,
            // so whatever it does next comes after them in the chart.
            inputs.OnHistory = [&input, recorded = Recorded](std::vector<FootprintCandle> candles) {
                input.PostHistory(std::move(candles));
                recorded->HistoryArrived();
            };
            // Begun before the feed is made, and so before its first trade can reach the claim.
            Recorded->Begin();
        }
        for (const core::chart::SideHistorySink& side : Input.SideHistorySinks(*Timeframe))
            inputs.SideHistories.push_back({side.Timeframe, side.Sink, side.HistoryDays});
        inputs.Timeframe = *Timeframe;
        inputs.HistoryDays = HistoryDays;
        inputs.Cache = HistoryCache;
        std::shared_ptr<rithmic::RithmicMarketData> feed;
        try {
            feed = hub.CreateMarketData(std::move(inputs));
        } catch (...) {
            // Undone in the same order as in an unbind; the rethrown error becomes the status text
            // in Bind.
            if (auto recorded = std::exchange(Recorded, nullptr)) recorded->Release();
            if (auto recorder = std::exchange(Recorder, nullptr)) recorder->Dispose();
            throw;
        }
        const std::weak_ptr<State> weak = weak_from_this();
        feed->ContractResolved.connect([weak](const std::string& text) {
            if (const auto self = weak.lock()) self->StatusChanged("Rithmic · " + text);
        });
        feed->Failed.connect([weak](const std::string& message) {
            if (const auto self = weak.lock()) self->StatusChanged(message);
        });
        // Set last, so LiveFeed stays null when the feed could not be made.
        LiveFeed = feed;
        return feed;
    }

    // The parameters are taken by value because the coroutine outlives the call that spawned it.
    // The expected kinds of failure leave a message for the chart's status; any other is logged
    // and ends here without one.
    static asio::awaitable<void> StartData(std::weak_ptr<State> weak, std::shared_ptr<rithmic::RithmicMarketData> feed,
                                           int generation, std::string symbol) {
        std::exception_ptr failure;
        std::string message;
        try {
            co_await feed->StartAsync();
        } catch (const rithmic::RithmicException& e) {
            failure = std::current_exception();
            message = e.what();
        } catch (const core::common::InvalidOperationError& e) {
            failure = std::current_exception();
            message = e.what();
        } catch (const core::common::OperationCanceledError& e) {
            failure = std::current_exception();
            message = e.what();
        } catch (const boost::system::system_error& e) {
            failure = std::current_exception();
            message = e.code().message();  // what() also names the library's source file
        } catch (...) {
            AppLog::Error("Los datos de Rithmic de " + symbol + " fallaron", std::current_exception());
            co_return;
        }
        if (!failure) co_return;
        const auto self = weak.lock();
        bool current = false;
        if (self) {
            std::lock_guard lock(self->Mutex);
            // A start numbered 6 that fails once the generation is 7 shows nothing in the chart.
            // It is still logged, unless it was merely cancelled.
            current = generation == self->Generation;
        }
        // A start cancelled because its binding was released is no failure.
        if (current || !rithmic::RithmicFailures::IsCancellation(failure))
            AppLog::Error("No se pudieron pedir a Rithmic los datos de " + symbol, failure);
        // Raised after the block that held the mutex, as in Bind.
        if (current) self->StatusChanged("Rithmic: " + message);
    }
};

RithmicFeedDriver::RithmicFeedDriver(connections::RithmicConnection& connection, core::chart::IChartInput& input,
                                     std::shared_ptr<storage::TickStore> tickStore,
                                     std::shared_ptr<core::history::IHistoryCache> historyCache,
                                     std::shared_ptr<RecordingWatch> recording)
    : state_(std::make_shared<State>(connection, input, std::move(tickStore), std::move(historyCache),
                                     std::move(recording))),
      StatusChanged(state_->StatusChanged) {}

RithmicFeedDriver::~RithmicFeedDriver() { Stop(); }

void RithmicFeedDriver::Start(const core::market::Instrument& instrument, const core::market::Timeframe& timeframe,
                              int historyDays) {
    {
        std::lock_guard lock(state_->Mutex);
        // Unbinds even if the hub is unchanged; otherwise Bind would find it already bound and
        // keep the feed of the old instrument and timeframe.
        state_->UnbindLocked();
        state_->Instrument = instrument;
        state_->Timeframe = timeframe;
        state_->HistoryDays = core::market::HistoryDaysChoices::Effective(timeframe, historyDays);
        state_->Input.Reset(instrument, timeframe);
        // The subscription is made once and survives further Starts, so a connection change does
        // not call Bind several times over.
        if (!state_->Subscribed) {
            state_->Subscribed = true;
            state_->Changed = state_->Connection.Changed.connect([weak = std::weak_ptr<State>(state_)] {
                if (const auto self = weak.lock()) self->Bind();
            });
        }
    }
    // Outside the block above, because Bind takes the mutex itself. This first call covers a
    // connection that is already up and sends no signal.
    state_->Bind();
}

void RithmicFeedDriver::Stop() {
    std::lock_guard lock(state_->Mutex);
    if (state_->Subscribed) state_->Changed.disconnect();
    state_->Subscribed = false;
    state_->UnbindLocked();
}

// Requests history again over the running feed, without rebinding. False when there is no
// subscribed feed, in which case beforeReload has not been called and nothing was requested.
bool RithmicFeedDriver::ReloadPanel(const core::market::Timeframe& timeframe, int historyDays,
                                    const std::function<void()>& beforeReload, CandlesSink onHistory,
                                    CandlesSink onRecorded) {
    std::shared_ptr<rithmic::RithmicMarketData> feed;
    core::market::Instrument instrument;
    {
        std::lock_guard lock(state_->Mutex);
        if (!state_->LiveFeed || !state_->Instrument) return false;
        // Copied under the lock and used after it: the shared pointer keeps the feed alive even if
        // another thread unbinds it meanwhile.
        feed = state_->LiveFeed;
        instrument = *state_->Instrument;
    }
    if (!feed->IsSubscribed()) return false;
    const int days = core::market::HistoryDaysChoices::Effective(timeframe, historyDays);
    // Runs after both checks and before the request, so the caller can prepare its panel before
    // new candles can arrive.
    if (beforeReload) beforeReload();
    CandlesSink sink = RecordedHistory::ThenRecorded(std::move(onHistory), std::move(onRecorded), state_->TickStore,
                                                     std::move(instrument), timeframe, days, SimulatedFeedDriver::SystemNow());
    return feed->ReloadHistory({timeframe, std::move(sink), days});
}

RecordingWatch& RithmicFeedDriver::Recording() const noexcept { return *state_->Recording; }

std::shared_ptr<rithmic::RithmicMarketData> RithmicFeedDriver::LiveFeed() const {
    std::lock_guard lock(state_->Mutex);
    return state_->LiveFeed;
}

}  // namespace vc::app::feeds
