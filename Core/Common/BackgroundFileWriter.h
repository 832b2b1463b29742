#pragma once
// One writer thread for one file: callers hand over the newest state and return at once; the
// thread renders it to text and writes it atomically. A state handed over while another waits
// replaces it (the latest state wins); writes happen in the order they were handed over.
//
// Made with a retry delay, a write that fails stays waiting, unless a newer state replaces it: it
// is tried again after the delay (rendered again: `render` then gives the same text each time), at
// once by a wait (Flush, FlushFor) and by the destructor. Without one a failed write is dropped.
//
// A write may never return (a stalled network or USB folder, a pipe in the place of the temporary
// file): nobody waits for one without bound except Flush. A write that runs longer than SlowAfter is
// told once through `slow`. The destructor writes whatever is still waiting, but waits at most
// EndWait for it (nothing when a bounded wait already gave up on the write under way); a write it
// leaves behind goes on, alone, and its report is never made: `render` must hold what it uses by
// value or shared ownership, `report` and `slow` are never called once the destructor has returned.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Core/Common/AtomicFile.h"

namespace vc::core::common {

class BackgroundFileWriter {
public:
    // Makes the file's text; runs on the writer thread.
    using Render = std::function<std::string()>;
    // After every attempt, on the writer thread: empty on success, else the Spanish reason.
    using Report = std::function<void(const std::string& error)>;
    // A write that has run longer than SlowAfter, once, on a watching thread: how long so far.
    using Slow = std::function<void(std::chrono::seconds running)>;

    static constexpr std::chrono::seconds SlowAfter{5};
    static constexpr std::chrono::seconds EndWait{3};
    // The retry delay of the writers of the settings files (BackgroundSaves) and of the journal.
    static constexpr std::chrono::seconds RetryAfter{10};

    BackgroundFileWriter(std::filesystem::path path, AtomicWriteOptions options, Report report, Slow slow = nullptr,
                         std::optional<std::chrono::milliseconds> retryAfter = std::nullopt);
    ~BackgroundFileWriter();

    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    const std::filesystem::path& Path() const noexcept { return path_; }

    void Submit(Render render);
    // Returns once nothing is being written and the state waiting, if any, is one that failed in
    // an attempt started after the call (a write that had failed before is tried again at once).
    void Flush();
    // The same within `limit`: false when the newest state has not been tried by then; true when it
    // failed before and its retry has not ended (its failure was reported). A write that an earlier
    // bounded wait gave up on is not waited for again.
    bool FlushFor(std::chrono::milliseconds limit);

private:
    struct State;
    static void Run(const std::shared_ptr<State>& state);
    static void Watch(const std::shared_ptr<State>& state);

    const std::filesystem::path path_;
    std::shared_ptr<State> state_;
    std::thread thread_;  // started by the first Submit
    std::thread watcher_;  // with it, when slow writes are told
};

}  // namespace vc::core::common
