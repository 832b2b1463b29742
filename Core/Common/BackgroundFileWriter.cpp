#include "Core/Common/BackgroundFileWriter.h"

#include <exception>

#include "Core/Common/AppLog.h"
#include "Core/Common/ThreadName.h"

namespace vc::core::common {

// What the writer thread shares with the object; it outlives the object while a write it was left
// with goes on.
struct BackgroundFileWriter::State {
    using Clock = std::chrono::steady_clock;

    State(std::filesystem::path path, AtomicWriteOptions options, Report report, Slow slow,
          std::optional<std::chrono::milliseconds> retryAfter)
        : Path(std::move(path)),
          Options(options),
          ReportWrite(std::move(report)),
          TellSlow(std::move(slow)),
          RetryAfter(retryAfter) {}

    const std::filesystem::path Path;
    const AtomicWriteOptions Options;
    const Report ReportWrite;
    const Slow TellSlow;
    const std::optional<std::chrono::milliseconds> RetryAfter;

    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Idle;
    std::condition_variable WatchWake;
    Render Pending;
    // The newest state handed over failed (and waits in Pending, or is being tried again).
    bool NewestFailed = false;
    std::uint64_t FailedIn = 0;      // the attempt it last failed in
    Clock::time_point RetryAt;
    bool Busy = false;
    bool Reporting = false;
    bool Stopping = false;
    bool Finished = false;
    bool LeftBehind = false;
    std::uint64_t Writes = 0;        // writes started so far; the number of the one under way
    std::uint64_t GivenUpOn = 0;     // the write a bounded wait gave up on, 0 for none
    Clock::time_point Started;

    bool WaitedForInVain() const { return Busy && GivenUpOn == Writes; }

    // Whether the writer thread has something to write now.
    bool Due() const { return Pending && (!NewestFailed || Stopping || Clock::now() >= RetryAt); }

    // Under the lock, for a wait that began when `mark` writes had started: whether the state
    // waiting, if any, failed in an attempt started since; a write that failed before is asked for
    // at once.
    bool Settled(std::uint64_t mark) {
        if (Busy) return false;
        if (!Pending) return true;
        if (!NewestFailed) return false;
        if (FailedIn > mark) return true;
        const auto now = Clock::now();
        if (RetryAt > now) {
            RetryAt = now;
            Wake.notify_all();
        }
        return false;
    }

    // Waits until Settled, at most until `deadline` when there is one; then also true when the
    // newest state failed and its retry has not ended.
    bool WaitSettled(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> deadline) {
        const std::uint64_t mark = Writes;
        while (!Settled(mark)) {
            if (!deadline)
                Idle.wait(lock);
            else if (Idle.wait_until(lock, *deadline) == std::cv_status::timeout)
                return Settled(mark) || NewestFailed;
        }
        return true;
    }
};

BackgroundFileWriter::BackgroundFileWriter(std::filesystem::path path, AtomicWriteOptions options, Report report,
                                           Slow slow, std::optional<std::chrono::milliseconds> retryAfter)
    : path_(path),
      state_(std::make_shared<State>(std::move(path), options, std::move(report), std::move(slow), retryAfter)) {}

BackgroundFileWriter::~BackgroundFileWriter() {
    {
        std::lock_guard lock(state_->Mutex);
        state_->Stopping = true;
    }
    state_->Wake.notify_all();
    state_->WatchWake.notify_all();
    if (watcher_.joinable()) watcher_.join();
    if (!thread_.joinable()) return;
    Render dropped;
    {
        std::unique_lock lock(state_->Mutex);
        const auto limit = state_->WaitedForInVain() ? std::chrono::seconds(0) : EndWait;
        if (!state_->Idle.wait_for(lock, limit, [this] { return state_->Finished; })) {
            // Left to itself: its report, which may reach the owner, is never made now.
            state_->LeftBehind = true;
            dropped = std::move(state_->Pending);
            state_->Pending = nullptr;
            state_->Idle.wait(lock, [this] { return !state_->Reporting; });
        }
    }
    if (state_->LeftBehind) {
        AppLog::Warning("La escritura de \"" + path_.string() + "\" no terminó a tiempo: se deja sin esperar");
        thread_.detach();
        return;
    }
    thread_.join();
}

void BackgroundFileWriter::Submit(Render render) {
    {
        std::lock_guard lock(state_->Mutex);
        state_->Pending = std::move(render);
        state_->NewestFailed = false;
        if (!thread_.joinable()) {
            thread_ = std::thread([state = state_] { Run(state); });
            if (state_->TellSlow) watcher_ = std::thread([state = state_] { Watch(state); });
        }
    }
    state_->Wake.notify_one();
}

void BackgroundFileWriter::Flush() {
    std::unique_lock lock(state_->Mutex);
    state_->WaitSettled(lock, std::nullopt);
}

bool BackgroundFileWriter::FlushFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->Mutex);
    if (state_->WaitedForInVain()) return false;
    if (state_->WaitSettled(lock, State::Clock::now() + limit)) return true;
    if (state_->Busy) state_->GivenUpOn = state_->Writes;
    return false;
}

void BackgroundFileWriter::Run(const std::shared_ptr<State>& state) {
    SetCurrentThreadName("file-writer");
    std::unique_lock lock(state->Mutex);
    for (;;) {
        // A write that failed waits for its retry, for a wait that asks for it, or for the end.
        while (!state->Due() && !(state->Stopping && !state->Pending)) {
            if (state->Pending)
                state->Wake.wait_until(lock, state->RetryAt);
            else
                state->Wake.wait(lock);
        }
        if (!state->Pending || state->LeftBehind) break;  // stopping with nothing left to write
        Render render = std::move(state->Pending);
        state->Pending = nullptr;
        state->Busy = true;
        const std::uint64_t attempt = ++state->Writes;
        state->Started = std::chrono::steady_clock::now();
        lock.unlock();
        state->WatchWake.notify_all();
        std::string error;
        try {
            AtomicFile::WriteText(state->Path, render(), state->Options);
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "error desconocido";
        }
        lock.lock();
        if (state->LeftBehind) break;
        // Kept to be tried again unless a newer state replaced it or the writer ends.
        if (!error.empty() && state->RetryAfter && !state->Pending && !state->Stopping) {
            state->Pending = std::move(render);
            state->NewestFailed = true;
            state->FailedIn = attempt;
            state->RetryAt = State::Clock::now() + *state->RetryAfter;
        } else if (error.empty()) {
            state->NewestFailed = false;
        }
        render = nullptr;
        state->Reporting = true;
        lock.unlock();
        try {
            if (state->ReportWrite) state->ReportWrite(error);
        } catch (...) {
            AppLog::Uncaught("BackgroundFileWriter.Report", std::current_exception());
        }
        lock.lock();
        state->Reporting = false;
        state->Busy = false;
        state->Idle.notify_all();
        state->WatchWake.notify_all();
    }
    state->Busy = false;
    state->Finished = true;
    state->Idle.notify_all();
}

void BackgroundFileWriter::Watch(const std::shared_ptr<State>& state) {
    SetCurrentThreadName("file-writer-watch");
    std::unique_lock lock(state->Mutex);
    while (!state->Stopping) {
        state->WatchWake.wait(lock, [&] { return state->Busy || state->Stopping; });
        if (state->Stopping) break;
        const std::uint64_t write = state->Writes;
        const auto started = state->Started;
        const auto same = [&] { return state->Busy && state->Writes == write; };
        if (state->WatchWake.wait_until(lock, started + SlowAfter, [&] { return state->Stopping || !same(); })) continue;
        const auto running = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
        lock.unlock();
        try {
            state->TellSlow(running);
        } catch (...) {
            AppLog::Uncaught("BackgroundFileWriter.Slow", std::current_exception());
        }
        lock.lock();
        state->WatchWake.wait(lock, [&] { return state->Stopping || !same(); });
    }
}

}  // namespace vc::core::common
