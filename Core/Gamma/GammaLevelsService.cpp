/*
 * Downloads option chains and Dorade levels, turns them into immutable snapshots and hands those
 * to signal listeners. Request claims the instance's single download slot and posts Work to a
 * shared pool; Work calls Load, stores the result as Last and raises SnapshotReady, or raises
 * Failed. Recompute takes the shorter path from Last through Rebuild, with no download. Both paths
 * end in WithSource, which reads Dorade data only from what Hold stored, so a fetch has to be held
 * before the source is applied. The state is shared with the posted tasks, and its mutex is
 * released before a signal is raised.
 */
#include "Core/Gamma/GammaLevelsService.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <fmt/format.h>

#include <cmath>
#include <mutex>
#include <optional>

#include "Core/Common/Errors.h"
#include "Core/Common/HttpClient.h"
#include "Core/Gamma/DoradeLevels.h"
#include "Core/Gamma/GammaComparisonLog.h"
#include "Core/Gamma/GammaComparisons.h"
#include "Core/Gamma/GammaDataError.h"
#include "Core/Gamma/GammaSnapshots.h"
#include "Core/Gamma/OptionChains.h"
#include "Core/Gamma/SharedDownloads.h"

namespace vc::core::gamma {

using namespace std::chrono;

namespace {

// One client serves all instances. It is made on first use, and the static pointer is never
// reassigned, so the returned reference stays valid.
common::HttpClient& ServiceHttp() {
    static const std::shared_ptr<common::HttpClient> client = common::MakeHttpClient(
        {.ConnectTimeout = GammaLevelsService::DownloadTimeout,
         .RequestTimeout = GammaLevelsService::DownloadTimeout,
         .DefaultHeaders = {{"User-Agent", std::string(GammaLevelsService::UserAgent)}, {"Accept", "application/json"}}});
    return *client;
}

// Shared across instances, so two charts asking for the same URL within the 30-second life can use
// one download.
SharedDownloads& SharedChainDownloads() {
    static SharedDownloads downloads(GammaLevelsService::SharedDownloadLife);
    return downloads;
}

// The request bodies' threads. Left to the end of the process: a download that is still running
// then must not hold the exit up.
boost::asio::thread_pool& Pool() {
    // Allocated with new and never deleted, so no pool destructor runs at exit to join the
    // threads. All instances share the four threads: a fifth simultaneous request waits in the
    // queue while its instance already reports that it is downloading.
    static auto* pool = new boost::asio::thread_pool(4);
    return *pool;
}

// An absent value matches no text, not even an empty one.
bool Is(const std::optional<std::string>& value, std::string_view text) { return value && *value == text; }

void CheckSpot(double spot, const std::string& name) {
    // Written as !(spot > 0) so that NaN fails too, since every comparison with NaN is false;
    // isfinite then rejects infinity.
    if (!(spot > 0) || !std::isfinite(spot))
        throw GammaDataError("la cadena de opciones de " + name + " no trae un precio válido del subyacente");
}

// Expiries together with the symbol they were fetched for, so that one underlying's levels are not
// applied to another. It is replaced whole, never edited.
struct HeldDorade {
    std::vector<DoradeExpiry> Expiries;
    std::string Symbol;
};

}  // namespace

// Everything a background request needs. Posted tasks hold a shared pointer to it, so it outlives
// the service object while a task is queued or running.
struct GammaLevelsService::State : std::enable_shared_from_this<State> {
    GammaServiceOptions Options;
    std::function<std::string(const std::string&, std::stop_token)> Fetch;
    std::function<std::string(const std::string&, std::stop_token)> DoradeFetch;
    // May be empty, in which case FetchDorade uses the primary data alone.
    std::function<std::string(const std::string&, std::stop_token)> DoradeSecondaryFetch;

    boost::signals2::signal<void(SnapshotPtr)> SnapshotReady;
    boost::signals2::signal<void(const std::string&)> Failed;

    // Either 0 or 1: Request claims it, and Work releases it on success and on a failed load.
    std::atomic<int> Downloading{0};
    // Kept after the fetch, so that a later recompute from held data can still show that the
    // secondary labels are lacking.
    std::atomic<bool> SecondaryFailed{false};
    // Guards Last, Dorade, RecomputeSettings and RecomputeCount. It is not recursive and is held
    // only for short reads and swaps, never across a download, a build or a signal.
    mutable std::mutex Mutex;
    SnapshotPtr Last;
    std::shared_ptr<const HeldDorade> Dorade;
    std::optional<GammaLevelsSettings> RecomputeSettings;  // the newest settings of Recompute
    // Compared before and after a download, so Work notices a Recompute even when its settings
    // equal the earlier ones.
    std::uint64_t RecomputeCount = 0;

    sys_seconds Now() const { return Options.Clock ? Options.Clock() : floor<seconds>(system_clock::now()); }

    SnapshotPtr LastSnapshot() const {
        std::lock_guard lock(Mutex);
        return Last;
    }

    // Returns a shared pointer, so the caller's data stay alive and unchanged if Hold swaps in a
    // newer set meanwhile.
    std::shared_ptr<const HeldDorade> Held() const {
        std::lock_guard lock(Mutex);
        return Dorade;
    }

    bool HasDoradeFor(std::string_view symbol) const {
        const auto held = Held();
        return held && held->Symbol == symbol;
    }

    void Hold(std::vector<DoradeExpiry> expiries, const std::string& symbol) {
        // Built before the lock is taken, which leaves only a pointer swap under the mutex.
        auto held = std::make_shared<const HeldDorade>(HeldDorade{std::move(expiries), symbol});
        std::lock_guard lock(Mutex);
        Dorade = std::move(held);
    }

    // Runs one request on a pool thread. A failed load leaves Last as it was and reports through
    // Failed only.
    void Work(const UnderlyingIndex& underlying, const GammaLevelsSettings& settings) {
        std::uint64_t recomputesBefore = 0;
        {
            // The count has to be read before Load starts, or a Recompute early in the download
            // would go unnoticed.
            std::lock_guard lock(Mutex);
            recomputesBefore = RecomputeCount;
        }
        GammaSnapshot snapshot;
        try {
            snapshot = Load(underlying, settings, {});
        } catch (...) {
            // Released before the signal, so that a Failed handler can call Request again at once.
            Downloading.store(0);
            Failed(FailureText(std::current_exception()));
            return;
        }
        std::optional<GammaLevelsSettings> newer;
        {
            std::lock_guard lock(Mutex);
            // With a count of 3 before and 5 after, two changes arrived; only the newest settings
            // are used, in a single rebuild.
            if (RecomputeCount != recomputesBefore) newer = RecomputeSettings;
        }
        // Settings changed while downloading: publish what the chart now asks for.
        if (newer) snapshot = Rebuild(snapshot, *newer);
        auto published = std::make_shared<const GammaSnapshot>(std::move(snapshot));
        {
            // Stored before the signal is raised, so a handler that calls LastSnapshot does not
            // find the previous one.
            std::lock_guard lock(Mutex);
            Last = published;
        }
        Downloading.store(0);
        SnapshotReady(published);
    }

    // Recalculates from the chains kept in the snapshot. A Dorade-only underlying has no chain to
    // build from, so only the source is applied again. The earlier ETF error is passed along
    // because nothing is fetched here that could clear it.
    GammaSnapshot Rebuild(const GammaSnapshot& s, const GammaLevelsSettings& settings) {
        if (s.Underlying.IsDoradeOnly()) return WithSource(s, settings);
        return WithSource(GammaSnapshots::Build(s.Underlying, s.Chain, s.EtfChain, settings, Now(), s.EtfError), settings);
    }

    GammaSnapshot Load(const UnderlyingIndex& underlying, const GammaLevelsSettings& settings, std::stop_token stop) {
        // Taken once, so that both chains and the build are measured from the same moment.
        const sys_seconds now = Now();
        if (underlying.IsDoradeOnly()) return LoadDoradeOnly(underlying, settings, now, stop);
        // The index chain is mandatory: a download, parse or spot error here ends the whole load.
        const OptionChain chain = OptionChains::Parse(Fetch(underlying.IndexChainUrl(Options.ChainBaseUrl), stop), now);
        CheckSpot(chain.Spot, underlying.IndexName);
        std::optional<OptionChain> etfChain;
        std::optional<std::string> etfError;
        if (settings.IncludeEtf) {
            // The ETF chain is optional: a failure leaves etfChain empty and is passed to the
            // build as a short type name.
            try {
                OptionChain etf = OptionChains::Parse(Fetch(underlying.EtfChainUrl(Options.ChainBaseUrl), stop), now);
                CheckSpot(etf.Spot, underlying.EtfName);
                // Assigned only after the spot check, so a chain with an unusable price is not
                // summed in.
                etfChain = std::move(etf);
            } catch (const common::OperationCanceledError&) {
                // Has to come before the catch-all, which would otherwise record a cancellation as
                // an ETF error and carry on.
                throw;
            } catch (...) {
                etfError = ShortTypeName(std::current_exception());
            }
        }
        const GammaSnapshot snapshot = GammaSnapshots::Build(underlying, chain, etfChain, settings, now, etfError);
        return WithSourceDownloading(snapshot, settings, stop);
    }

    // Refreshes the Dorade data, then applies them. If the fetch fails, data already held for the
    // same symbol are used; without those, the snapshot keeps its own levels. Both fallbacks say
    // so in SourceNote.
    GammaSnapshot WithSourceDownloading(const GammaSnapshot& snapshot, const GammaLevelsSettings& settings,
                                        std::stop_token stop) {
        if (!Is(settings.LevelsSource, GammaLevelsSettings::DoradeSource)) return snapshot;
        const std::string symbol = snapshot.Underlying.DoradeSymbol();
        try {
            Hold(FetchDorade(symbol, stop), symbol);
        } catch (const common::OperationCanceledError&) {
            throw;
        } catch (...) {
            if (HasDoradeFor(symbol)) {
                GammaSnapshot kept = WithSource(snapshot, settings);
                // Set after WithSource, which writes a note of its own.
                kept.SourceNote = "DORADE sin respuesta: se mantienen los datos anteriores";
                return kept;
            }
            GammaSnapshot own = snapshot;
            own.SourceNote = "DORADE NO DISPONIBLE (" + ShortTypeName(std::current_exception()) + "): niveles propios";
            return own;
        }
        return WithSource(snapshot, settings);
    }

    // A primary failure goes to the caller, while a secondary failure only sets the flag and
    // returns the primary expiries unmerged.
    std::vector<DoradeExpiry> FetchDorade(const std::string& symbol, std::stop_token stop) {
        std::vector<DoradeExpiry> expiries = DoradeLevels::Parse(DoradeFetch(symbol, stop));
        // Cleared only once the primary has parsed. If the primary fails, the flag goes on
        // describing the data that are still held.
        SecondaryFailed.store(false);
        if (DoradeSecondaryFetch) {
            try {
                expiries = DoradeLevels::MergeSecondary(expiries, DoradeSecondaryFetch(symbol, stop));
            } catch (const common::OperationCanceledError&) {
                throw;
            } catch (...) {
                SecondaryFailed.store(true);
            }
        }
        return expiries;
    }

    // Builds a snapshot without any option chain. Unlike the indexed path it has no levels to fall
    // back on, so a failed fetch fails the load.
    GammaSnapshot LoadDoradeOnly(const UnderlyingIndex& underlying, const GammaLevelsSettings& settings, sys_seconds now,
                                 std::stop_token stop) {
        const std::string symbol = underlying.DoradeSymbol();
        std::vector<DoradeExpiry> expiries = FetchDorade(symbol, stop);
        double spot = 0;
        std::optional<sys_seconds> time;
        // Takes the first usable price: spots of none, 0 and 5000 give 5000. If no expiry has one,
        // spot stays 0.
        for (const DoradeExpiry& e : expiries)
            if (e.Spot && *e.Spot > 0 && std::isfinite(*e.Spot)) {
                spot = *e.Spot;
                break;
            }
        // Searched separately, so the time may come from another expiry than the price; without
        // one, the load time stands in.
        for (const DoradeExpiry& e : expiries)
            if (e.SnapshotAt) {
                time = e.SnapshotAt;
                break;
            }
        // Moves the list away, so both searches have to come first.
        Hold(std::move(expiries), symbol);
        GammaSnapshot snapshot;
        snapshot.Underlying = underlying;
        snapshot.Chain.Spot = spot;
        snapshot.Chain.LoadedUtc = now;
        snapshot.Chain.LastTradeUtc = time.value_or(now);
        snapshot.Levels.Spot = spot;
        return WithSource(snapshot, settings);
    }

    // Applies held Dorade levels to a copy of the snapshot and never downloads. A Dorade-only
    // underlying goes through here whatever LevelsSource says.
    GammaSnapshot WithSource(const GammaSnapshot& snapshot, const GammaLevelsSettings& settings) {
        if (!Is(settings.LevelsSource, GammaLevelsSettings::DoradeSource) && !snapshot.Underlying.IsDoradeOnly())
            return snapshot;
        const std::string& symbol = snapshot.Underlying.DoradeSymbol();
        const auto held = Held();
        GammaSnapshot result = snapshot;
        // Data for another symbol count as no data; the levels stay as they came in, with a note.
        if (!held || held->Symbol != symbol) {
            result.SourceNote = "Dorade: descargando...";
            return result;
        }
        const std::optional<DoradeExpiry> expiry = DoradeLevels::ForHorizon(held->Expiries, settings.MaxDaysToExpiry);
        if (!expiry) {
            result.SourceNote = "DORADE SIN NIVELES: niveles propios";
            return result;
        }
        std::optional<std::string> note = snapshot.SourceNote;
        // The missing labels are mentioned only when the settings ask for them.
        if (SecondaryFailed.load() && DoradeLevels::WantsSecondary(settings))
            note = "Dorade: etiquetas secundarias no disponibles";
        std::optional<std::vector<GammaLevelComparison>> comparison;
        // Compares the snapshot's own levels with Dorade's, so it needs the levels from before
        // Apply. A Dorade-only underlying has none of its own.
        if (!snapshot.Underlying.IsDoradeOnly()) comparison = GammaComparisons::Compare(snapshot.Levels, *expiry);
        if (comparison && Options.ComparisonLog)
            Options.ComparisonLog->Record(snapshot.Underlying, *expiry, *comparison, Now());
        result.Levels = DoradeLevels::Apply(snapshot.Levels, *expiry);
        const year_month_day date = expiry->Expiry;
        // Day first: day 5 of month 3 gives "Dorade 05/03".
        result.SourceLabel = fmt::format("Dorade {:02}/{:02}", static_cast<unsigned>(date.day()),
                                         static_cast<unsigned>(date.month()));
        result.ExtraLines = DoradeLevels::ExtraLines(*expiry, settings);
        result.SourceNote = note;
        result.Comparison = comparison;
        return result;
    }
};

GammaLevelsService::GammaLevelsService(GammaServiceOptions options) : state_(std::make_shared<State>()) {
    State& s = *state_;
    s.Options = std::move(options);
    // Functions supplied in the options win; the defaults below fill only the gaps.
    s.Fetch = s.Options.Fetch;
    if (!s.Fetch) {
        // The shared download keyed on the service's clock.
        s.Fetch = [clock = s.Options.Clock](const std::string& url, std::stop_token) {
            return DownloadAsync(url, clock ? clock() : floor<seconds>(system_clock::now()));
        };
    }
    const std::filesystem::path keyPath =
        s.Options.DoradeKeyPath.empty() ? DoradeLevels::KeyPath() : s.Options.DoradeKeyPath;
    // Makes a fetcher for one URL. Path, clock and URL are captured by value because the fetcher
    // outlives this constructor.
    auto doradeDownload = [keyPath, clock = s.Options.Clock](std::string url) {
        return [keyPath, clock, url = std::move(url)](const std::string& symbol, std::stop_token) {
            return DoradeLevels::SharedDownload(url, symbol, keyPath,
                                                clock ? clock() : floor<seconds>(system_clock::now()));
        };
    };
    s.DoradeFetch = s.Options.DoradeFetch;
    s.DoradeSecondaryFetch = s.Options.DoradeSecondaryFetch;
    if (!s.DoradeFetch) {
        s.DoradeFetch = doradeDownload(DoradeLevels::PrimaryLevelsUrl(s.Options.DoradeOrigin));
        // Added only beside the default primary. A supplied primary without a secondary leaves
        // this empty, so no real secondary download is mixed into supplied data.
        if (!s.DoradeSecondaryFetch) s.DoradeSecondaryFetch = doradeDownload(DoradeLevels::SecondaryLevelsUrl(s.Options.DoradeOrigin));
    }
}

// Does not wait for a running request, which holds its own reference to the state.
GammaLevelsService::~GammaLevelsService() = default;

bool GammaLevelsService::Request(const UnderlyingIndex& underlying, const GammaLevelsSettings& settings) {
    int idle = 0;
    // Test and claim are one atomic step, so of two simultaneous callers only one gets the slot.
    if (!state_->Downloading.compare_exchange_strong(idle, 1)) return false;
    boost::asio::post(Pool(), [state = state_, underlying, settings] { state->Work(underlying, settings); });
    return true;
}

void GammaLevelsService::Recompute(const GammaLevelsSettings& settings) {
    SnapshotPtr last;
    {
        std::lock_guard lock(state_->Mutex);
        // Recorded even before the first snapshot exists, so that a download already running picks
        // the settings up when it finishes.
        state_->RecomputeSettings = settings;
        ++state_->RecomputeCount;
        last = state_->Last;
    }
    if (!last) return;
    // Done without the lock: Rebuild reaches Held, which locks the same mutex and would deadlock.
    auto rebuilt = std::make_shared<const GammaSnapshot>(state_->Rebuild(*last, settings));
    {
        std::lock_guard lock(state_->Mutex);
        state_->Last = rebuilt;
    }
    state_->SnapshotReady(rebuilt);
}

bool GammaLevelsService::HasDoradeFor(std::string_view symbol) const { return state_->HasDoradeFor(symbol); }

GammaLevelsService::SnapshotPtr GammaLevelsService::LastSnapshot() const { return state_->LastSnapshot(); }

bool GammaLevelsService::IsDownloading() const noexcept { return state_->Downloading.load() == 1; }

// Runs on the calling thread and throws its errors. It leaves Last, the download slot and the
// signals alone, but it can replace the held Dorade data.
GammaSnapshot GammaLevelsService::LoadAsync(const UnderlyingIndex& underlying, const GammaLevelsSettings& settings,
                                            std::stop_token cancellation) {
    return state_->Load(underlying, settings, cancellation);
}

GammaSnapshot GammaLevelsService::WithSource(const GammaSnapshot& snapshot, const GammaLevelsSettings& settings) {
    return state_->WithSource(snapshot, settings);
}

std::string GammaLevelsService::DownloadAsync(const std::string& url, sys_seconds nowUtc) {
    // Checked before the shared store, so offline mode refuses even a body that was downloaded
    // moments ago.
    common::HttpDownloads::ThrowIfOffline();
    return SharedChainDownloads().Get(url, nowUtc, [&] {
        common::HttpRequest request;
        request.Url = url;
        return common::HttpDownloads::ReadText(ServiceHttp(), request, MaxBodyBytes);
    });
}

std::string GammaLevelsService::ShortTypeName(const std::exception_ptr& error) {
    const std::string full = common::DescribeError(error).TypeName;
    // Cuts after the last "::", so "vc::core::gamma::GammaDataError" becomes "GammaDataError"; an
    // unqualified name is returned whole.
    const std::size_t colon = full.rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

std::string GammaLevelsService::FailureText(const std::exception_ptr& error) {
    return ShortTypeName(error) + ": " + common::DescribeError(error).Message;
}

boost::signals2::signal<void(GammaLevelsService::SnapshotPtr)>& GammaLevelsService::SnapshotReady() noexcept {
    return state_->SnapshotReady;
}

boost::signals2::signal<void(const std::string&)>& GammaLevelsService::Failed() noexcept { return state_->Failed; }

}  // namespace vc::core::gamma
