/*
 * Turns connection changes into bindings of one chart input to one gateway. Start and the worker
 * thread both end in Bind, which under mutex_ compares the offered gateway with the bound one,
 * tears the old binding down through UnbindLocked and wires trades, quotes and histories of a new
 * feed into the input. The feed's contract event then leads to StartBackfill, whose detached
 * thread outlives the call and is held in check by a gate created with the binding. ReloadPanel
 * borrows the bound feed without changing the binding.
 */
#include "App/Feeds/IbkrFeedDriver.h"

#include <exception>
#include <future>
#include <stop_token>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "App/Connections/IbkrConnection.h"
#include "App/Feeds/RecordedHistory.h"
#include "App/Feeds/RecordingClaim.h"
#include "App/Feeds/RecordingWatch.h"
#include "App/Feeds/SimulatedFeedDriver.h"
#include "App/Feeds/TickBackfiller.h"
#include "App/Feeds/TickServerClient.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/ThreadName.h"
#include "Core/Common/WorkerPool.h"
#include "Core/History/TickBatchSources.h"
#include "Ibkr/TradeTickFetcher.h"
#include "Storage/TickStore.h"

namespace vc::app::feeds {

using core::common::AppLog;
using core::market::FootprintCandle;
using core::market::Tick;

namespace {

// Out-of-range values are not clamped: 3650 stays 3650, while 3651, 0 and -5 all give the
// timeframe's default. Start and ReloadPanel share this rule, so a panel reload covers the same
// span as the first load.
int EffectiveDays(const core::market::Timeframe& timeframe, int days) {
    return days <= 0 || days > IbkrFeedDriver::MaxHistoryDays ? timeframe.DefaultHistoryDays : days;
}

}  // namespace

// The thread that runs Bind for the connection's changes; a burst of changes gives one Bind.
struct IbkrFeedDriver::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    bool bindRequested = false;
    bool stopping = false;

    // Only sets a flag, so the thread that raises the connection's change never waits for a
    // binding to be built or released.
    void Request() {
        {
            std::lock_guard lock(mutex);
            bindRequested = true;
        }
        wake.notify_one();
    }
};

// The cancellation of one binding's backfill. Closing it stops the paging at its next check and
// mutes the backfill: once Close returns, no candles reach the input and no text the window.
struct IbkrFeedDriver::BackfillGate {
    std::stop_source cancel;
    std::mutex mutex;
    bool open = true;

    // The stop request comes before the lock, so that paging can already wind down while this call
    // waits for an action still running in IfOpen. After the lock is gained, no further action can
    // start.
    void Close() {
        cancel.request_stop();
        std::lock_guard lock(mutex);
        open = false;
    }
    // Runs the action only while the binding lasts.
    template <typename Action>
    void IfOpen(Action&& action) {
        // The mutex stays held during the action; that is what makes Close wait for it. An action
        // must therefore not close its own gate.
        std::lock_guard lock(mutex);
        if (open) action();
    }
};

IbkrFeedDriver::IbkrFeedDriver(connections::IbkrConnection& connection, core::chart::IChartInput& input,
                               std::shared_ptr<storage::TickStore> tickStore,
                               std::shared_ptr<core::history::IHistoryCache> historyCache,
                               ibkr::IbkrTickFeed::Options feedOptions,
                               std::optional<std::filesystem::path> preferencesFile,
                               std::shared_ptr<RecordingWatch> recording)
    : connection_(connection),
      input_(input),
      tickStore_(std::move(tickStore)),
      historyCache_(std::move(historyCache)),
      feedOptions_(std::move(feedOptions)),
      preferencesFile_(std::move(preferencesFile)),
      worker_(std::make_shared<Worker>()),
      recording_(recording ? std::move(recording) : std::make_shared<RecordingWatch>()) {
    // Started in the constructor body, when all members are initialised, because Bind uses them.
    // The thread holds its own reference to the worker state.
    workerThread_ = std::thread([this, worker = worker_] {
        core::common::SetCurrentThreadName("IBKR feed");
        std::unique_lock lock(worker->mutex);
        for (;;) {
            // The predicate is tested before sleeping, so a request made while Bind was running is
            // not lost. Three changes during one Bind leave the flag set once and cause one more
            // Bind. Stopping wins over a pending request.
            worker->wake.wait(lock, [&] { return worker->bindRequested || worker->stopping; });
            if (worker->stopping) return;
            worker->bindRequested = false;
            // Bind runs without the worker's mutex; otherwise Request would block the connection's
            // thread for the whole binding.
            lock.unlock();
            try {
                // An exception must not leave the thread function, as that would end the process;
                // it is logged and the loop waits for the next change.
                Bind();
            } catch (...) {
                AppLog::Uncaught("enlace del feed de IBKR", std::current_exception());
            }
            lock.lock();
        }
    });
}

IbkrFeedDriver::~IbkrFeedDriver() {
    // Stop goes first: a Bind still waiting for mutex_ then finds subscribed_ false and returns,
    // so the join below ends and no binding is left behind.
    Stop();
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stopping = true;
    }
    worker_->wake.notify_one();
    workerThread_.join();
}

void IbkrFeedDriver::Start(const core::market::Instrument& instrument, const core::market::Timeframe& timeframe,
                           int historyDays) {
    {
        std::lock_guard lock(mutex_);
        UnbindLocked();
        instrument_ = instrument;
        timeframe_ = timeframe;
        historyDays_ = EffectiveDays(timeframe, historyDays);
        // The input is reset after the old feed was released and before a new one exists, so that
        // candles of the previous instrument do not land in the fresh chart.
        input_.Reset(instrument, timeframe);
        // A second Start keeps the existing subscription; connecting again would double the
        // requests. The slot captures the shared worker state instead of the driver, since
        // disconnecting does not wait for a slot already running on another thread.
        if (!subscribed_) {
            subscribed_ = true;
            changed_ = connection_.Changed.connect([worker = worker_] { worker->Request(); });
        }
    }
    // Called after the lock's scope ends, because Bind takes the same non-recursive mutex. It
    // binds on the caller's thread, without waiting for a change of the connection.
    Bind();
}

void IbkrFeedDriver::Stop() {
    std::lock_guard lock(mutex_);
    if (subscribed_) changed_.disconnect();
    subscribed_ = false;
    UnbindLocked();
}

// An absent argument raises nothing, so a failure can change the text and leave the stage as it
// was. Bind releases mutex_ before calling this: a handler that calls Start or Stop would
// otherwise block on it.
void IbkrFeedDriver::Raise(const std::optional<std::string>& status, std::optional<int> stage) {
    if (status) StatusChanged(*status);
    if (stage) StageChanged(*stage);
}

void IbkrFeedDriver::Bind() {
    std::shared_ptr<ibkr::IbkrTickFeed> feed;
    {
        std::unique_lock lock(mutex_);
        // The worker may arrive after Stop, or before the first Start has set an instrument; both
        // end here.
        if (!subscribed_ || !instrument_) return;
        const std::shared_ptr<ibkr::TwsGateway> gateway = connection_.Gateway();
        if (!gateway || connection_.State() != ibkr::TwsConnectionState::Connected) {
            UnbindLocked();
            lock.unlock();
            Raise(std::string(WaitingText), WaitingForConnection);
            return;
        }
        // UnbindLocked clears boundSource_, so this shortcut applies only to an intact binding.
        // After Start or a lost connection even the same gateway object is bound afresh.
        if (gateway == boundSource_) return;
        UnbindLocked();
        boundSource_ = gateway;

        ibkr::IbkrTickFeed::TradeCallback onTrade = [&input = input_](const Tick& t) { input.PostTick(t); };
        ibkr::IbkrTickFeed::HistoryCallback onHistory = [&input = input_](std::vector<FootprintCandle> c) {
            input.PostHistory(std::move(c));
        };
        // With a store, the two plain callbacks above are replaced by versions that also feed the
        // recorder and tell the recorded history when the broker's candles have been posted.
        if (tickStore_) {
            // One recording per symbol, however many windows show it.
            auto recorder = recording_->Claim(tickStore_, instrument_->Symbol, connection_.FeedTime());
            auto recorded = RecordedHistory::Create(tickStore_, *instrument_, *timeframe_, historyDays_, recorder,
                                                    input_, feedOptions_.Now);
            recorder_ = recorder;
            recordedHistory_ = recorded;
            // Posting comes before recording: the chart sees the trade first.
            onTrade = [&input = input_, recorder](const Tick& t) {
                input.PostTick(t);
                recorder->Enqueue(t);
            };
            onHistory = [&input = input_, recorded](std::vector<FootprintCandle> c) {
                input.PostHistory(std::move(c));
                recorded->HistoryArrived();
            };
            // Begun only after the recorder and the recorded history are stored in the members,
            // where UnbindLocked can find and release them.
            recorded->Begin();
        }
        std::vector<ibkr::SideHistory> sides;
        for (const core::chart::SideHistorySink& sink : input_.SideHistorySinks(*timeframe_))
            sides.push_back({sink.Timeframe, sink.Sink, sink.HistoryDays});
        feed = std::make_shared<ibkr::IbkrTickFeed>(
            gateway, *instrument_, std::move(onTrade), [&input = input_](double bid, double ask) { input.PostQuote(bid, ask); },
            *timeframe_, historyDays_, std::move(onHistory), std::move(sides), historyCache_, feedOptions_);
        // The handlers below capture this gate by value, so a late event of an old binding meets
        // its own closed gate and not that of the next binding.
        auto gate = std::make_shared<BackfillGate>();
        backfillCancel_ = gate;
        // The feed is stopped before the driver goes, and runs no handler after its Stop.
        feed->ContractResolved.connect([this, gateway, gate, recorded = recordedHistory_, instrument = *instrument_,
                                        timeframe = *timeframe_, days = historyDays_](std::int32_t conId,
                                                                                      const std::string& text) {
            Raise("IBKR · " + text, ContractResolved);
            if (recorded && tickStore_) StartBackfill(gateway, conId, instrument, timeframe, days, recorded, gate);
        });
        feed->Failed.connect([this](const std::string& message) { Raise(message, std::nullopt); });
        // The contract request went unanswered and is sent again: the window says why no data comes.
        feed->Unanswered.connect([this](const std::string& text) { Raise(text, std::nullopt); });
        // No history at all (a new contract, a refusal): the chart's load ends empty, so that its
        // cover lifts, and the recorded candles and the backfill no longer wait for it.
        feed->HistoryMissing.connect([&input = input_, recorded = recordedHistory_, symbol = instrument_->Symbol,
                                      code = std::string(timeframe_->Code)](const std::string& why) {
            AppLog::Warning("Sin histórico de IBKR para " + symbol + " " + code + ": " + why);
            input.PostHistory({});
            if (recorded) recorded->HistoryArrived();
        });
        liveFeed_ = feed;
    }
    // Raised before the feed starts, so that the resolving stage cannot overwrite the resolved
    // one.
    Raise(std::string(ResolvingText), ResolvingContract);
    std::optional<std::string> failure;
    {
        // The lock was released for the event above, so a Stop, a Start or another Bind may have
        // replaced the feed. Holding it again through the feed's start keeps a release from
        // slipping in between the check and the start.
        std::lock_guard lock(mutex_);
        if (liveFeed_ != feed) return;  // released meanwhile
        try {
            feed->Start();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (failure) Raise(failure, std::nullopt);
}

// Needs mutex_ held by the caller, and does nothing for parts that are not set. The order matters:
// the gate closes first to mute the backfill, then the feed stops, and only then is the recorder
// disposed, because the feed's trade callback enqueues into it.
void IbkrFeedDriver::UnbindLocked() {
    if (backfillCancel_) backfillCancel_->Close();
    backfillCancel_.reset();
    if (liveFeed_) liveFeed_->Stop();
    liveFeed_.reset();
    boundSource_.reset();
    if (recordedHistory_) recordedHistory_->Release();
    recordedHistory_.reset();
    if (recorder_) recorder_->Dispose();
    recorder_.reset();
}

// Runs from the feed's event without mutex_. It therefore works on the arguments, which belong to
// one binding, and on members that are fixed at construction, never on the current binding's
// fields.
void IbkrFeedDriver::StartBackfill(std::shared_ptr<ibkr::TwsGateway> gateway, std::int32_t conId,
                                   const core::market::Instrument& instrument,
                                   const core::market::Timeframe& timeframe, int days,
                                   std::shared_ptr<RecordedHistory> recordedHistory,
                                   std::shared_ptr<BackfillGate> gate) {
    const std::stop_token cancel = gate->cancel.get_token();
    // Recorded candles: the chart's own timeframe first, then the side panes'.
    std::vector<TickBackfiller::Sink> sinks;
    sinks.push_back({timeframe, [&input = input_, gate](std::vector<FootprintCandle> candles) {
                         gate->IfOpen([&] { input.PostRecordedCandles(std::move(candles)); });
                     }});
    for (const core::chart::SideRecordedSink& side : input_.SideRecordedSinks(timeframe))
        sinks.push_back({side.Timeframe, [sink = side.Sink, gate](std::vector<FootprintCandle> candles) {
                             gate->IfOpen([&] { sink(std::move(candles)); });
                         }});

    const ibkr::TradeTickFetcher::Page page = ibkr::TradeTickFetcher::For(gateway, conId, instrument.Exchange, cancel);
    core::history::TickBatchFetcher source = [page](std::int64_t cursor) {
        return page(static_cast<double>(cursor));
    };
    // The gateway source is moved into the combined one as its fallback; the lambda logs the
    // server's error with the address.
    if (const std::optional<std::string> address = TickServerClient::ConfiguredAddress(preferencesFile_)) {
        source = core::history::TickBatchSources::PreferRemote(
            TickServerClient::For(*address, instrument.Symbol, cancel), std::move(source),
            [address = *address](std::exception_ptr error) {
                AppLog::Error("Servidor de ticks " + address + " sin respuesta: se rellena desde IBKR", error);
            });
    }
    auto backfiller = std::make_shared<TickBackfiller>(
        tickStore_, instrument, timeframe, days, std::move(source), std::move(sinks),
        [this, gate, cancel, symbol = instrument.Symbol](const std::string& text) {
            // The early check avoids waiting for a gate that is being closed; the gate itself
            // gives the guarantee. An empty text restores the normal status, for example "IBKR ·
            // ES" for the symbol ES.
            if (cancel.stop_requested()) return;
            gate->IfOpen([&] { StatusChanged(text.empty() ? "IBKR · " + symbol : text); });
        },
        feedOptions_.Now);

    // Detached, so nobody joins it: it owns shared references to what it uses, and reaches the
    // driver and the input only through the gate.
    std::thread([backfiller, recordedHistory, cancel, symbol = instrument.Symbol] {
        core::common::SetCurrentThreadName("Relleno " + symbol);
        try {
            // Blocks until the recorded candles are loaded, which is why this needs a thread of
            // its own. The binding may have ended during the wait, hence the check that follows.
            recordedHistory->Loaded().get();
            if (cancel.stop_requested()) return;
            // The coroutine runs on the shared pool while this thread waits for its future; get
            // rethrows its exception, so cancellation and failures reach the handlers below.
            boost::asio::co_spawn(core::common::WorkerPool::Shared(),
                                  backfiller->RunAsync(cancel, recordedHistory->StartTime()), boost::asio::use_future)
                .get();
        } catch (const core::common::OperationCanceledError&) {
            // the binding ended
        } catch (...) {
            AppLog::Uncaught("relleno de ticks " + symbol, std::current_exception());
        }
    }).detach();
}

bool IbkrFeedDriver::ReloadPanel(const core::market::Timeframe& timeframe, int historyDays,
                                 std::function<void()> beforeReload, CandlesSink onHistory, CandlesSink onRecorded,
                                 bool isMainPanel) {
    std::shared_ptr<ibkr::IbkrTickFeed> feed;
    std::shared_ptr<storage::TickStore> store;
    core::market::Instrument instrument;
    {
        // The lock covers only the copying. The shared reference keeps the feed object alive if
        // the binding is released meanwhile, and the callbacks run unlocked.
        std::lock_guard lock(mutex_);
        if (!liveFeed_ || !instrument_) return false;
        feed = liveFeed_;
        store = tickStore_;
        instrument = *instrument_;
    }
    const int days = EffectiveDays(timeframe, historyDays);
    // The feed's injected clock is preferred, so that the recorded span is reckoned from the same
    // present as the feed's.
    const double now = feedOptions_.Now ? feedOptions_.Now() : SimulatedFeedDriver::SystemNow();
    if (beforeReload) beforeReload();
    CandlesSink wrapped = RecordedHistory::ThenRecorded(std::move(onHistory), std::move(onRecorded), std::move(store),
                                                        std::move(instrument), timeframe, days, now);
    try {
        // A request that throws also gives false, but by then beforeReload has already run.
        return feed->ReloadHistory(ibkr::SideHistory{timeframe, std::move(wrapped), days}, isMainPanel);
    } catch (const std::exception& e) {
        AppLog::Warning(std::string("No se pudo pedir de nuevo el histórico a IBKR: ") + e.what());
        return false;
    }
}

}  // namespace vc::app::feeds
