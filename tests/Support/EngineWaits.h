#pragma once
// Waiting for a chart engine's worker in tests: flushes and published snapshots, each with a
// generous real-time limit instead of a fixed sleep.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Core/Chart/ChartEngine.h"

namespace vc::test {

// The snapshot of a flush of the engine.
inline vc::core::chart::ChartEngine::SnapshotPtr Flushed(vc::core::chart::ChartEngine& engine) {
    auto done = engine.FlushAsync();
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the flush did not complete";
        return nullptr;
    }
    return done.get();
}

// Every snapshot an engine publishes, in order. The record outlives a handler still running on the
// worker after the log is gone.
class PublishedLog {
public:
    explicit PublishedLog(vc::core::chart::ChartEngine& engine)
        : state_(std::make_shared<State>()),
          connection_(engine.Published.connect([state = state_](const vc::core::chart::ChartEngine::SnapshotPtr& s) {
              std::lock_guard lock(state->Mutex);
              state->Snapshots.push_back(s);
              state->Changed.notify_all();
          })) {}

    std::size_t Count() const {
        std::lock_guard lock(state_->Mutex);
        return state_->Snapshots.size();
    }

    // The count-th snapshot (1-based) once it has been published; null after the limit.
    vc::core::chart::ChartEngine::SnapshotPtr Await(std::size_t count) {
        std::unique_lock lock(state_->Mutex);
        if (!state_->Changed.wait_for(lock, std::chrono::seconds(10),
                                      [&] { return state_->Snapshots.size() >= count; }))
            return nullptr;
        return state_->Snapshots[count - 1];
    }

private:
    struct State {
        std::mutex Mutex;
        std::condition_variable Changed;
        std::vector<vc::core::chart::ChartEngine::SnapshotPtr> Snapshots;
    };
    std::shared_ptr<State> state_;
    boost::signals2::scoped_connection connection_;
};

}  // namespace vc::test
