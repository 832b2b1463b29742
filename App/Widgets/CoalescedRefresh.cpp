/*
 * Turns requests into one queued call through a shared State, which the queued call and each
 * Requester hold too, so they stay valid after the CoalescedRefresh is gone.
 */
#include "App/Widgets/CoalescedRefresh.h"

#include <atomic>

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

namespace vc::app {

struct CoalescedRefresh::State {
    std::atomic<bool> pending{false};
    QPointer<QObject> owner;  // read on the UI thread only
    std::function<void()> refresh;
};

CoalescedRefresh::CoalescedRefresh(QObject* owner, std::function<void()> refresh)
    : state_(std::make_shared<State>()) {
    state_->owner = owner;
    state_->refresh = std::move(refresh);
}

void CoalescedRefresh::Request() const { Post(state_); }

void CoalescedRefresh::Post(const std::shared_ptr<State>& state) {
    // The exchange returns the old value, so of several threads asking at once only one sees false
    // and posts.
    if (state->pending.exchange(true)) return;
    // Posted to the application object because the owner may only be looked at on the UI thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state] {
            // Cleared first: a change while the refresh runs asks for another.
            state->pending = false;
            if (state->owner) state->refresh();
        },
        Qt::QueuedConnection);
}

std::function<void()> CoalescedRefresh::Requester() const {
    return [state = state_] { Post(state); };
}

}  // namespace vc::app
