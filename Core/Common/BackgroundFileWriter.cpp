#include "Core/Common/BackgroundFileWriter.h"

#include <exception>

#include "Core/Common/AppLog.h"
#include "Core/Common/ThreadName.h"

namespace vc::core::common {

// What the writer thread shares with the object; it outlives the object while a write it was left
// with goes on.
struct BackgroundFileWriter::State {
    State(std::filesystem::path path, AtomicWriteOptions options, Report report, Slow slow)
        : Path(std::move(path)), Options(options), ReportWrite(std::move(report)), TellSlow(std::move(slow)) {}

    const std::filesystem::path Path;
    const AtomicWriteOptions Options;
    const Report ReportWrite;
    const Slow TellSlow;

    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Idle;
    std::condition_variable WatchWake;
    Render Pending;
    bool Busy = false;
    bool Reporting = false;
    bool Stopping = false;
    bool Finished = false;
    bool LeftBehind = false;
    std::uint64_t Writes = 0;        // writes started so far; the number of the one under way
    std::uint64_t GivenUpOn = 0;     // the write a bounded wait gave up on, 0 for none
    std::chrono::steady_clock::time_point Started;

    bool WaitedForInVain() const { return Busy && GivenUpOn == Writes; }
};

BackgroundFileWriter::BackgroundFileWriter(std::filesystem::path path, AtomicWriteOptions options, Report report,
                                           Slow slow)
    : path_(path), state_(std::make_shared<State>(std::move(path), options, std::move(report), std::move(slow))) {}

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
        if (!thread_.joinable()) {
            thread_ = std::thread([state = state_] { Run(state); });
            if (state_->TellSlow) watcher_ = std::thread([state = state_] { Watch(state); });
        }
    }
    state_->Wake.notify_one();
}

void BackgroundFileWriter::Flush() {
    std::unique_lock lock(state_->Mutex);
    state_->Idle.wait(lock, [this] { return !state_->Pending && !state_->Busy; });
}

bool BackgroundFileWriter::FlushFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->Mutex);
    if (state_->WaitedForInVain()) return false;
    if (state_->Idle.wait_for(lock, limit, [this] { return !state_->Pending && !state_->Busy; })) return true;
    if (state_->Busy) state_->GivenUpOn = state_->Writes;
    return false;
}

void BackgroundFileWriter::Run(const std::shared_ptr<State>& state) {
    SetCurrentThreadName("file-writer");
    std::unique_lock lock(state->Mutex);
    for (;;) {
        state->Wake.wait(lock, [&] { return state->Pending || state->Stopping; });
        if (!state->Pending || state->LeftBehind) break;  // stopping with nothing left to write
        Render render = std::move(state->Pending);
        state->Pending = nullptr;
        state->Busy = true;
        ++state->Writes;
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
        render = nullptr;
        lock.lock();
        if (state->LeftBehind) break;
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
