#pragma once
// A refresh asked for from any thread and run on the UI thread, with at most one waiting at a
// time: requests that come while one waits add nothing, so a burst of changes (a flood of gateway
// messages, say) leaves one refresh queued, not one per change. The refresh reads the newest state
// when it runs; it runs only while the owner lives. Made on the UI thread.

#include <functional>
#include <memory>

class QObject;

namespace vc::app {

class CoalescedRefresh {
public:
    CoalescedRefresh(QObject* owner, std::function<void()> refresh);

    // Any thread.
    void Request() const;
    // The same as a callable, for a signal.
    std::function<void()> Requester() const;

private:
    struct State;
    static void Post(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};

}  // namespace vc::app
