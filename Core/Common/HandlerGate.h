#pragma once
// Lets an object subscribe to events raised on other threads and go away safely: a wrapped handler
// runs only while the gate is open, and Close() returns once none runs, so none runs afterwards.
// A handler must not close its own gate, nor raise an event that runs another handler of it.

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace vc::core::common {

class HandlerGate {
public:
    template <class Handler>
    auto Wrap(Handler handler) const {
        return [state = state_, handler = std::move(handler)](const auto&... args) {
            std::shared_lock lock(state->Mutex);
            if (state->Open) handler(args...);
        };
    }

    // Waits for the handlers running on other threads; later calls find the gate closed.
    void Close() {
        std::unique_lock lock(state_->Mutex);
        state_->Open = false;
    }

private:
    struct State {
        std::shared_mutex Mutex;
        bool Open = true;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vc::core::common
