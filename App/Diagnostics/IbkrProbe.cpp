/*
 * Tries out the Interactive Brokers link without a window and leaves a text report at the given
 * path. Run watches a gateway's state, positions and live ES ticks; RunBackfill fetches past ES
 * trades; RunEngine drives a chart engine through the connection and feed driver. Their work is
 * wrapped so that exceptions become report lines, after which they disconnect and write the file
 * as the last step. Callbacks add lines to the same Report while the calling thread waits, so
 * Report and Signal guard their state with a mutex and must outlive the handlers that refer to
 * them.
 */
#include "App/Diagnostics/IbkrProbe.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/signals2/connection.hpp>

#include "App/Connections/IbkrConnection.h"
#include "App/Feeds/IbkrFeedDriver.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/WorkerPool.h"
#include "Core/History/TickBackfill.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Ibkr/FrontContractResolver.h"
#include "Ibkr/TradeTickFetcher.h"
#include "Ibkr/TwsGateway.h"

namespace vc::app::diagnostics {

using core::common::FormatNumber;
using core::common::NumberCulture;
using ibkr::TwsConnectionSettings;
using ibkr::TwsConnectionState;
using ibkr::TwsGateway;

namespace {

// The UTF-8 byte order mark, put once at the head of the file by Report::Write.
constexpr std::string_view Bom = "\xEF\xBB\xBF";
constexpr std::string_view ProbeSymbol = "ES";
constexpr std::string_view ProbeExchange = "CME";

// Values in report lines: the current culture (Spanish).
std::string Number(double value) { return FormatNumber(value, "R", NumberCulture::Spanish); }
std::string Number(double value, std::string_view pattern) { return FormatNumber(value, pattern, NumberCulture::Spanish); }
// A missing value gives empty text rather than 0, so the report does not show a price that was
// never received.
std::string Number(const std::optional<double>& value) { return value ? Number(*value) : std::string(); }
// Keeps fractions of a second: 2500 ms is formatted from 2.5.
std::string Seconds(std::chrono::milliseconds d) { return Number(std::chrono::duration<double>(d).count(), "0.###"); }
std::string Bool(bool value) { return value ? "True" : "False"; }

// Disconnected leaves the switch and shares the final return, which also covers a value outside
// the enumeration.
std::string StateName(TwsConnectionState state) {
    switch (state) {
        case TwsConnectionState::Connecting: return "Connecting";
        case TwsConnectionState::Connected: return "Connected";
        case TwsConnectionState::Disconnected: break;
    }
    return "Disconnected";
}

// Drops the fraction and the whole days: 90061.7 becomes 90061, less 86400 leaves 3661, printed as
// 01:01:01.
std::string UtcClock(double epochSeconds) {
    using namespace std::chrono;
    const sys_seconds at{seconds(static_cast<std::int64_t>(epochSeconds))};
    const hh_mm_ss<seconds> clock(at - floor<days>(at));
    return fmt::format("{:02}:{:02}:{:02}", clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

// The report text, one line at a time from any thread.
class Report {
public:
    // The stamp is the time of the call, before any wait for the lock. The lock covers all the
    // appends, so lines from two threads do not mix.
    void Line(std::string_view message) {
        const std::string stamp =
            core::common::FormatLocalTime(std::chrono::system_clock::now(), core::common::LocalTimeFormat::ClockMillis);
        std::lock_guard lock(mutex_);
        text_ += stamp;
        text_ += "  ";
        text_ += message;
        text_ += '\n';
    }

    // The returned function holds a plain pointer to this report, so it must not be called after
    // the report is gone.
    IbkrProbe::LineWriter Writer() {
        return [this](const std::string& message) { Line(message); };
    }

    void Write(const std::filesystem::path& path) {
        std::string content(Bom);
        {
            // Only the copy is made under the lock; the file is written after it is released, so a
            // slow disk does not hold up threads that add lines.
            std::lock_guard lock(mutex_);
            content += text_;
        }
        core::common::AtomicFile::WriteText(path, content);
    }

private:
    std::mutex mutex_;
    std::string text_;
};

// Set once; waiters wake.
class Signal {
public:
    // The flag changes under the mutex so that a waiter cannot miss it between testing it and
    // going to sleep. It is not reset: further calls change nothing.
    void Set() {
        {
            std::lock_guard lock(mutex_);
            set_ = true;
        }
        changed_.notify_all();
    }
    // True once Set has been called, at once if that came before the wait; false when the time
    // runs out. The predicate also absorbs spurious wake-ups.
    bool Wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return set_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

// Runs the coroutine on the shared worker pool and blocks the caller until it ends. get() rethrows
// what the coroutine threw, so failures reach the caller's catch. Called from a pool worker, it
// would tie up that worker for the whole operation.
template <class T>
T RunSync(boost::asio::awaitable<T> operation) {
    return boost::asio::co_spawn(core::common::WorkerPool::Shared(), std::move(operation), boost::asio::use_future)
        .get();
}

TwsConnectionSettings SettingsFor(const std::string& host, int port, std::int32_t clientId) {
    return {host, port, clientId, "", std::string(ProbeExchange)};
}

// The lines every gateway of Run and RunBackfill writes.
std::vector<boost::signals2::scoped_connection> WatchGateway(TwsGateway& gateway, Report& report, Signal& handshake) {
    // Handlers stay connected for as long as the returned vector lives. They capture `report` and
    // `handshake` by reference, so both must be declared before the vector.
    std::vector<boost::signals2::scoped_connection> watched;
    watched.emplace_back(gateway.StateChanged.connect([&report, &handshake](TwsConnectionState state) {
        report.Line("estado: " + StateName(state));
        // Other states are only reported; a Disconnected does not end the handshake wait, which
        // then runs to its timeout.
        if (state == TwsConnectionState::Connected) handshake.Set();
    }));
    watched.emplace_back(gateway.MessageReceived.connect([&report](const ibkr::TwsMessage& m) {
        report.Line(fmt::format("mensaje {}/{}: {}", m.Id, m.Code, m.Text));
    }));
    return watched;
}

// Rethrows to get at the message, so `error` must not be null. The callers pass
// current_exception() from inside a catch block.
void Failure(Report& report, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        report.Line(std::string("FALLO: ") + e.what());
    } catch (...) {
        report.Line("FALLO: error desconocido");
    }
}

}  // namespace

// Blocks the calling thread for the whole probe. Only the work between connecting and the last
// tick line is inside the try; an error in writing the report goes to the caller.
void IbkrProbe::Run(const std::filesystem::path& path, const std::string& host, int port, const Options& options) {
    Report report;
    Signal handshake;
    Signal positions;
    const TwsConnectionSettings settings = SettingsFor(host, port, RunClientId);
    auto gateway = std::make_shared<TwsGateway>(settings, std::nullopt, false);
    {
        // Lives in the inner block so that the handlers are disconnected before the gateway is
        // released and the file written, yet are still there to report state changes during
        // Disconnect.
        auto watched = WatchGateway(*gateway, report, handshake);
        // Connected before Connect, like the handlers above, so that nothing sent early is missed.
        watched.emplace_back(gateway->PositionReceived.connect([&report](const ibkr::TwsPosition& p) {
            report.Line(fmt::format("posicion: cuenta {}  {} (conId {})  cantidad {}  coste medio {}", p.Account,
                                    p.LocalSymbol, p.ConId, p.Quantity, Number(p.AverageCost, "F2")));
        }));
        watched.emplace_back(gateway->PositionsLoaded.connect([&positions] { positions.Set(); }));
        try {
            report.Line(fmt::format("conectando a {}:{} con clientId {} (solo lectura)", host, port, RunClientId));
            gateway->Connect();
            if (!handshake.Wait(options.HandshakeWait)) {
                report.Line(fmt::format("RESULTADO: sin handshake en {} s (Gateway apagado, sin sesion, puerto "
                                        "bloqueado o 'solo localhost' activo)",
                                        Seconds(options.HandshakeWait)));
            } else {
                report.Line(fmt::format("cuenta(s): '{}'  puerto de dinero real: {}", gateway->Account(),
                                        Bool(settings.IsLivePort())));
                // Positions that do not arrive in time are reported but do not stop the probe; the
                // tick test runs either way.
                report.Line(positions.Wait(options.PositionsWait)
                                ? std::string("posiciones recibidas")
                                : fmt::format("RESULTADO: no llegaron las posiciones en {} s",
                                              Seconds(options.PositionsWait)));
                ProbeTicks(gateway, report.Writer(), options);
            }
        } catch (...) {
            Failure(report, std::current_exception());
        }
        // Outside the try, so it is reached after success, a timeout or an exception alike.
        gateway->Disconnect();
        report.Line("desconectado");
    }
    gateway.reset();
    report.Write(path);
}

// Needs a connected gateway. It listens for options.TickWait, then reports how many trades came
// and the last trade and quote. The handlers made here refer to local variables, so the feed must
// be stopped before the method returns.
void IbkrProbe::ProbeTicks(const std::shared_ptr<TwsGateway>& gateway, const LineWriter& line,
                           const Options& options) {
    // Connected before MeasureLatency is called. It is dropped on return, so an answer that comes
    // later than that is not reported.
    const boost::signals2::scoped_connection latency =
        gateway->LatencyMeasured.connect([line](std::chrono::nanoseconds roundTrip) {
            line(fmt::format("latencia con el Gateway: {} ms",
                             Number(std::chrono::duration<double, std::milli>(roundTrip).count(), "F0")));
        });
    // These four are declared before the feed so that they are destroyed after it. Its handlers
    // write them while this thread sleeps, hence the atomic and the mutex.
    std::atomic<long long> trades{0};
    std::mutex mutex;
    std::optional<core::market::Tick> lastTrade;
    std::optional<std::pair<double, double>> lastQuote;
    ibkr::IbkrTickFeed feed(
        gateway, core::market::Instruments::Get(ProbeSymbol),
        [&](const core::market::Tick& tick) {
            ++trades;
            std::lock_guard lock(mutex);
            lastTrade = tick;
        },
        [&](double bid, double ask) {
            std::lock_guard lock(mutex);
            lastQuote = {bid, ask};
        },
        std::nullopt, 0, {}, {}, nullptr, options.Feed);
    // Both handlers are attached before Start so that the contract or an early failure is not
    // lost.
    feed.ContractResolved.connect([line](std::int32_t conId, const std::string& localSymbol) {
        line(fmt::format("contrato frontal de ES: {} (conId {})", localSymbol, conId));
    });
    feed.Failed.connect([line](const std::string& message) { line("FALLO del feed: " + message); });
    gateway->MeasureLatency();
    feed.Start();
    // The thread sleeps for the full time even if the feed fails at once; the failure is already
    // in the report through the handler.
    std::this_thread::sleep_for(options.TickWait);
    line(fmt::format("ticks recibidos en {} s: {}", Number(std::chrono::duration<double>(options.TickWait).count(), "0"),
                     trades.load()));
    // Copied under the lock, so that the lines below are formatted from values the handlers can no
    // longer change. An empty one leaves its line out.
    std::optional<core::market::Tick> trade;
    std::optional<std::pair<double, double>> quote;
    {
        std::lock_guard lock(mutex);
        trade = lastTrade;
        quote = lastQuote;
    }
    if (trade)
        line(fmt::format("ultima operacion: {} x {} (bid {}, ask {})", Number(trade->Price), Number(trade->Size),
                         Number(trade->Bid), Number(trade->Ask)));
    if (quote) line(fmt::format("cotizacion actual: {} / {}", Number(quote->first), Number(quote->second)));
    feed.Stop();
}

// Same frame as Run, but after the handshake it resolves the ES contract and downloads the trades
// of the last `minutes` minutes, then sums up what came back.
void IbkrProbe::RunBackfill(const std::filesystem::path& path, const std::string& host, int port, int minutes,
                            const Options& options) {
    Report report;
    Signal handshake;
    auto gateway = std::make_shared<TwsGateway>(SettingsFor(host, port, BackfillClientId), std::nullopt, true);
    {
        const auto watched = WatchGateway(*gateway, report, handshake);
        try {
            gateway->Connect();
            if (!handshake.Wait(options.HandshakeWait)) {
                report.Line(fmt::format("RESULTADO: sin handshake en {} s", Seconds(options.HandshakeWait)));
            } else {
                const core::market::Instrument es = core::market::Instruments::Get(ProbeSymbol);
                ibkr::FrontContractResolver::Options resolve;
                // The date comes from the options, so a caller can decide which day the front
                // contract is resolved for.
                resolve.Today = options.Feed.Today;
                const ibkr::ResolvedContract contract =
                    RunSync(ibkr::FrontContractResolver::ResolveAsync(gateway, es, resolve));
                report.Line(fmt::format("contrato frontal de ES: {} (conId {})", contract.LocalSymbol, contract.ConId));
                // Cut to whole milliseconds before turning into seconds: 1000.1239 s becomes
                // 1000.123. The start for 30 minutes is then 1800 s earlier.
                const auto nowMs = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
                const double now = static_cast<double>(nowMs.time_since_epoch().count()) / 1000.0;
                const double start = now - minutes * 60.0;
                const ibkr::TradeTickFetcher::Page page = ibkr::TradeTickFetcher::For(gateway, contract.ConId, es.Exchange);
                // A steady clock, so a change of the system time during the download does not
                // distort the duration.
                const auto began = std::chrono::steady_clock::now();
                // The cursor arrives as an integer and is widened to the double the page function
                // takes. The two small lambdas ignore the value they get and always answer false.
                const core::history::BackfillResult result = RunSync(core::history::TickBackfill::FetchTradeTicksAsync(
                    [page](std::int64_t cursor) { return page(static_cast<double>(cursor)); }, start, now,
                    [](double) {}, [] { return false; }, MaxBackfillRequests));
                const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
                report.Line(fmt::format("relleno de {} min: {} ticks en {} peticiones, {} s, completo: {}", minutes,
                                        result.Ticks.size(), result.Requests, Number(elapsed, "F1"),
                                        Bool(result.Complete)));
                // front() and back() need at least one tick; an empty result ends with the count
                // line above.
                if (!result.Ticks.empty()) {
                    const core::market::Tick& first = result.Ticks.front();
                    const core::market::Tick& last = result.Ticks.back();
                    report.Line(fmt::format("primero: {} {}; ultimo: {} {}", UtcClock(first.Timestamp),
                                            Number(first.Price), UtcClock(last.Timestamp), Number(last.Price)));
                    // Only neighbours are compared, and equal times are in order: 10, 12, 11, 11
                    // counts one. The ticks are measured as returned, without sorting.
                    int outOfOrder = 0;
                    double volume = 0;
                    for (std::size_t i = 0; i < result.Ticks.size(); ++i) {
                        volume += result.Ticks[i].Size;
                        if (i > 0 && result.Ticks[i].Timestamp < result.Ticks[i - 1].Timestamp) ++outOfOrder;
                    }
                    report.Line(fmt::format("ticks fuera de orden: {}; volumen total: {}", outOfOrder, Number(volume)));
                }
            }
        } catch (...) {
            Failure(report, std::current_exception());
        }
        gateway->Disconnect();
        report.Line("desconectado");
    }
    gateway.reset();
    report.Write(path);
}

// Goes through IbkrConnection, IbkrFeedDriver and ChartEngine instead of a bare gateway, and
// reports the candles that come out at the end.
void IbkrProbe::RunEngine(const std::filesystem::path& path, const std::string& host, int port,
                          const Options& options) {
    Report report;
    connections::IbkrConnection connection(std::nullopt, options.Connection);
    try {
        // A refused connection comes back as a text, while anything thrown lands in the outer
        // catch; both end in a report line.
        const std::optional<std::string> error =
            RunSync(connection.ConnectAsync(SettingsFor(host, port, EngineClientId)));
        if (error) {
            report.Line("FALLO al conectar: " + *error);
        } else {
            report.Line("conectado, cuenta " + connection.Account());
            const core::market::Instrument es = core::market::Instruments::Get(ProbeSymbol);
            const core::market::Timeframe& m5 = core::market::Timeframes::M5;
            // Declared outside the inner try so that it outlives the driver, which works on it,
            // and can be disposed after a failure too.
            core::chart::ChartEngine engine(es, m5);
            try {
                feeds::IbkrFeedDriver driver(connection, engine, nullptr, nullptr, options.Feed);
                // Connected before Start to catch the first status. Declared after the driver, so
                // it is disconnected before the driver is destroyed.
                const boost::signals2::scoped_connection status = driver.StatusChanged.connect(
                    [&report](const std::string& text) { report.Line("estado del feed: " + text); });
                driver.Start(es, m5, 0);
                std::this_thread::sleep_for(options.EngineWait);
                // Waits for the engine to hand over a snapshot; the lines below read that one
                // object, so their figures belong together.
                const auto snapshot = engine.FlushAsync().get();
                report.Line(fmt::format("velas: {}, bid/ask: {} / {}, ultimo precio: {}", snapshot->Candles.Count(),
                                        Number(snapshot->Bid), Number(snapshot->Ask), Number(snapshot->LastPrice)));
                // With no candles the index would be -1, so the last candle is only read when
                // there is one.
                if (snapshot->Candles.Count() > 0) {
                    const auto& c = snapshot->Candles[snapshot->Candles.Count() - 1];
                    report.Line(fmt::format("ultima vela: O {} H {} L {} C {}  volumen {}  delta {}", Number(c.Open()),
                                            Number(c.High()), Number(c.Low()), Number(c.Close()),
                                            Number(c.TotalVolume()), Number(c.Delta())));
                }
                const std::optional<double> latency = connection.LatencyMs();
                report.Line(fmt::format("latencia: {} ms; ticks descartados: {}",
                                        latency ? Number(*latency, "F0") : std::string(), snapshot->DiscardedTicks));
                driver.Stop();
            } catch (...) {
                Failure(report, std::current_exception());
            }
            // Reached whether the feed ran or threw. By then the inner block has ended and the
            // driver is gone.
            engine.Dispose();
        }
    } catch (...) {
        Failure(report, std::current_exception());
    }
    // Runs even when connecting failed. The file is written after Dispose, so lines added during
    // the shutdown are still in it.
    connection.Disconnect();
    report.Line("desconectado");
    connection.Dispose();
    report.Write(path);
}

}  // namespace vc::app::diagnostics
