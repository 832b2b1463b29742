#pragma once
// The shared state behind a CancellationSource and its tokens: a flag set once and the callbacks to
// run when it is set.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vc::core::common {

class CancellationState {
public:
    bool IsCancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }

    // Keeps `callback` until Cancel or Remove. Returns its id, or 0 when the state is already
    // cancelled; the callback has then been run at once, on this thread.
    std::uint64_t Add(std::function<void()> callback);

    // Forgets a callback. When it is running on another thread, waits until it has returned, so
    // that nothing it uses goes away under it; from inside the callback itself it returns at once.
    void Remove(std::uint64_t id);

    // Sets the flag and runs every callback once, in the order they were added, on this thread.
    // A callback that throws is logged and the others still run. Later calls do nothing.
    void Cancel();

private:
    std::mutex mutex_;
    std::condition_variable callbackDone_;
    std::atomic<bool> cancelled_{false};
    std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks_;
    std::uint64_t nextId_ = 1;
    std::uint64_t running_ = 0;  // id of the callback that Cancel is running, 0 when none
    std::thread::id runner_;
};

}  // namespace vc::core::common
