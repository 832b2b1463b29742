/*
 * Gathers counts and durations under one mutex and turns them into two Spanish log lines per
 * interval. Most counting calls update the shared Counters; texture reuses, the surface note and
 * the probe claim use atomics outside that lock. The first Record starts the ReportTimer thread,
 * which then calls Report, and Report logs what TakeReport returns. TakeReport reads and clears
 * the Counters in one locked step, so a count lands in one interval or the next and is not lost
 * between them.
 */
#include "Core/Diagnostics/RenderLoad.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "Core/Common/AppLog.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/ThreadName.h"

namespace vc::core::diagnostics {

namespace {

using common::FormatNumber;
using common::NumberCulture;

struct OriginCount {
    int Origin;
    std::int64_t Count;
};

struct ChartCount {
    std::int64_t Id;
    std::int64_t Requests;
    std::int64_t Frames;
};

struct Sum {
    std::int64_t Count = 0;
    std::int64_t Total = 0;
    std::int64_t Worst = 0;

    void Add(std::int64_t ticks) noexcept {
        ++Count;
        Total += ticks;
        Worst = std::max(Worst, ticks);
    }
};

// The counters; the vectors keep their room between intervals, so counting allocates only the
// first time an origin or a chart shows up.
struct Counters {
    std::vector<OriginCount> origins;
    std::vector<ChartCount> charts;
    Sum draws;
    Sum pointer;
    Sum prepare;
    Sum uiDelay;

    // Finds the chart's entry by linear search or adds one at zero. The next insertion may move
    // the vector's storage, so callers use the reference at once, under the lock.
    ChartCount& Chart(std::int64_t id) {
        for (ChartCount& c : charts)
            if (c.Id == id) return c;
        return charts.emplace_back(ChartCount{id, 0, 0});
    }
    void Reset() {
        origins.clear();
        charts.clear();
        draws = pointer = prepare = uiDelay = Sum{};
    }
};

// The report timer: a thread that calls Report every interval from the first frame on, stopped
// when the process ends.
class ReportTimer {
public:
    ~ReportTimer() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex so that the thread cannot test the flag, miss the notification
            // and then sleep on until its due time.
            stopping_ = true;
        }
        wake_.notify_all();
        // A std::thread destroyed while still joinable ends the program, so the join must happen
        // here; it also waits for a report in progress.
        if (thread_.joinable()) thread_.join();
    }
    void Start() {
        std::lock_guard lock(mutex_);
        if (thread_.joinable() || stopping_) return;
        thread_ = std::thread([this] { Run(); });
    }

private:
    void Run() {
        common::SetCurrentThreadName("render-load");
        std::unique_lock lock(mutex_);
        auto due = std::chrono::steady_clock::now() + RenderLoad::ReportInterval;
        while (!stopping_) {
            if (wake_.wait_until(lock, due, [this] { return stopping_; })) break;
            // The due time moves on from the previous one, not from now, so the time a report
            // takes does not add up as drift.
            due += RenderLoad::ReportInterval;
            // Released while reporting, so that Start and the destructor need not wait for this
            // mutex as long as a report takes.
            lock.unlock();
            RenderLoad::Report();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

std::mutex& Lock() {
    static std::mutex mutex;
    return mutex;
}
Counters& State() {
    static Counters counters;
    return counters;
}
std::atomic<std::int64_t> textureReuses{0};
std::atomic<bool> surfaceNoted{false};
std::atomic<bool> uiProbeStarted{false};
bool timerStarted = false;  // under the lock

ReportTimer& Timer() {
    static ReportTimer timer;
    return timer;
}

// Ticks are nanoseconds: 2,500,000 of them give 2.5 ms.
double Milliseconds(double ticks) { return ticks * 1000.0 / 1e9; }
double Average(std::int64_t total, std::int64_t count) {
    return count == 0 ? 0.0 : static_cast<double>(total) / static_cast<double>(count);
}
std::string F(double value, const char* pattern) { return FormatNumber(value, pattern, NumberCulture::Spanish); }
// The divisor that turns counts into rates: 37 frames in 10 s become 3.7 per second. It supposes a
// full interval, so an earlier TakeReport call yields lower rates.
constexpr double Interval = static_cast<double>(RenderLoad::ReportInterval.count());

}  // namespace

std::int64_t RenderLoad::Ticks() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void RenderLoad::CountRepaintRequest(int origin, std::int64_t chartId) {
    std::lock_guard lock(Lock());
    Counters& s = State();
    bool found = false;
    for (OriginCount& o : s.origins)
        if (o.Origin == origin) {
            ++o.Count;
            found = true;
            break;
        }
    if (!found) s.origins.push_back({origin, 1});
    ++s.Chart(chartId).Requests;
}

void RenderLoad::NoteSurface() {
    if (surfaceNoted.exchange(true)) return;
    const char* render = std::getenv("QZV_RENDER");
    const char* composition = std::getenv("QZV_COMPOSITION");
    // An unset variable comes back as null, which cannot be appended to a string, so it is shown
    // as empty text.
    common::AppLog::Info(std::string("Los gráficos se dibujan con el pintor raster de Qt en la CPU (software); QZV_RENDER=") +
                         (render ? render : "") + " QZV_COMPOSITION=" + (composition ? composition : ""));
}

void RenderLoad::NotePointerMove(std::int64_t ticks) {
    std::lock_guard lock(Lock());
    State().pointer.Add(ticks);
}

void RenderLoad::NotePrepare(std::int64_t ticks) {
    std::lock_guard lock(Lock());
    State().prepare.Add(ticks);
}

void RenderLoad::NoteUiDelay(std::int64_t ticks) {
    std::lock_guard lock(Lock());
    State().uiDelay.Add(ticks);
}

void RenderLoad::Record(std::int64_t ticks, std::int64_t chartId) {
    bool startTimer = false;
    {
        std::lock_guard lock(Lock());
        Counters& s = State();
        s.draws.Add(ticks);
        ++s.Chart(chartId).Frames;
        startTimer = !std::exchange(timerStarted, true);
    }
    // Started after the lock is released, so no thread is created while counting is blocked.
    // Timer() is first built here, after Lock() and State(), so at exit it is destroyed, and its
    // thread joined, before the mutex and counters which that thread uses.
    if (startTimer) Timer().Start();
}

void RenderLoad::NoteTextureReuse() noexcept { textureReuses.fetch_add(1, std::memory_order_relaxed); }

bool RenderLoad::ClaimUiProbe() noexcept { return !uiProbeStarted.exchange(true); }

std::optional<std::pair<std::string, std::string>> RenderLoad::TakeReport() {
    Sum draws;
    std::string charts;
    std::string origins;
    std::string uiLine;
    {
        std::lock_guard lock(Lock());
        Counters& s = State();
        draws = s.draws;
        std::vector<OriginCount> byCount = s.origins;
        // The stable sort keeps origins with equal counts in the order first seen; the loop below
        // names at most six.
        std::stable_sort(byCount.begin(), byCount.end(),
                         [](const OriginCount& a, const OriginCount& b) { return a.Count > b.Count; });
        for (std::size_t i = 0; i < byCount.size() && i < 6; ++i) {
            if (i) origins += ", ";
            origins += "linea " + std::to_string(byCount[i].Origin) + ": " +
                       F(static_cast<double>(byCount[i].Count) / Interval, "F1") + "/s";
        }
        std::vector<ChartCount> byId = s.charts;
        std::sort(byId.begin(), byId.end(), [](const ChartCount& a, const ChartCount& b) { return a.Id < b.Id; });
        for (std::size_t i = 0; i < byId.size(); ++i) {
            if (i) charts += ", ";
            // Shows the last three digits of the id: 12345 appears as #345.
            charts += "#" + std::to_string(byId[i].Id % 1000) + ": " + F(static_cast<double>(byId[i].Frames) / Interval, "F0") +
                      " fot/s de " + F(static_cast<double>(byId[i].Requests) / Interval, "F0") + " pet/s";
        }
        const Sum& p = s.pointer;
        const Sum& q = s.prepare;
        const Sum& u = s.uiDelay;
        // The pointer's share of the thread is its total in ms over the 10,000 ms of
        // ReportInterval, times 100: 500 ms reads as 5 %. The 10000 is written out and must change
        // with that constant.
        uiLine = "Interfaz: " + F(static_cast<double>(p.Count) / Interval, "F0") + " movs de raton/s (" +
                 F(Milliseconds(Average(p.Total, p.Count)), "F2") + " ms c/u, " +
                 F(Milliseconds(static_cast<double>(p.Total)) / 10000.0 * 100.0, "F0") + " % del hilo); preparar fotograma " +
                 F(Milliseconds(Average(q.Total, q.Count)), "F1") + " ms de media (peor " +
                 F(Milliseconds(static_cast<double>(q.Worst)), "F0") + "); retraso de entrada " +
                 F(Milliseconds(Average(u.Total, u.Count)), "F1") + " ms de media (peor " +
                 F(Milliseconds(static_cast<double>(u.Worst)), "F0") + ").";
        s.Reset();
    }
    // Taken before the test for frames, so the reuses of an interval without draws are dropped and
    // do not swell the next report.
    const std::int64_t reuses = textureReuses.exchange(0);
    if (draws.Count == 0) return std::nullopt;
    // For the render thread's share, 250 draws of 4 ms make 1 s out of 10, passed as the fraction
    // 0.1 because "P0" is a percent pattern.
    std::string render = "Render: " + F(static_cast<double>(draws.Count) / Interval, "F1") + " fotogramas/s (" + charts +
                         "), " + F(static_cast<double>(reuses) / Interval, "F0") +
                         " reutilizados de la textura, dibujo propio " + F(Milliseconds(Average(draws.Total, draws.Count)), "F1") +
                         " ms de media (peor " + F(Milliseconds(static_cast<double>(draws.Worst)), "F0") + " ms), ocupa " +
                         F(Milliseconds(static_cast<double>(draws.Total)) / 1000.0 / Interval, "P0") +
                         " del hilo de render. Peticiones de repintado por origen: " + origins;
    return std::make_pair(std::move(render), std::move(uiLine));
}

void RenderLoad::Report() {
    if (auto lines = TakeReport()) {
        common::AppLog::Info(lines->first);
        common::AppLog::Info(lines->second);
    }
}

}  // namespace vc::core::diagnostics
