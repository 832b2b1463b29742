/*
 * Carries service events from the raising thread to the receiver's thread. Each slot copies its
 * argument and handler into a function that Target::Post queues on the receiver; the destructor
 * clears the receiver, after which Post does nothing.
 */
#include "App/Gamma/ServiceEventsOnUi.h"

#include <mutex>

#include <QMetaObject>
#include <QObject>

namespace vc::app::gamma {

// Shared with the slots, so that mutex and pointer outlive this object while a slot is still
// running.
struct ServiceEventsOnUi::Target {
    std::mutex Mutex;
    QObject* Receiver = nullptr;  // null once the owner is gone

    template <class F>
    void Post(F&& f) {
        // Held across invokeMethod, so the receiver cannot be cleared between the test and the
        // posting.
        std::lock_guard lock(Mutex);
        if (Receiver) QMetaObject::invokeMethod(Receiver, std::forward<F>(f), Qt::QueuedConnection);
    }
};

ServiceEventsOnUi::ServiceEventsOnUi(core::gamma::GammaLevelsService& service, QObject* receiver,
                                     std::function<void(core::gamma::GammaLevelsService::SnapshotPtr)> onSnapshot,
                                     std::function<void(const std::string&)> onFailed)
    : target_(std::make_shared<Target>()) {
    target_->Receiver = receiver;
    ready_ = service.SnapshotReady().connect(
        [target = target_, onSnapshot = std::move(onSnapshot)](core::gamma::GammaLevelsService::SnapshotPtr snapshot) {
            target->Post([onSnapshot, snapshot] { onSnapshot(snapshot); });
        });
    failed_ = service.Failed().connect([target = target_, onFailed = std::move(onFailed)](const std::string& text) {
        target->Post([onFailed, text] { onFailed(text); });
    });
}

ServiceEventsOnUi::~ServiceEventsOnUi() {
    std::lock_guard lock(target_->Mutex);
    target_->Receiver = nullptr;
}

}  // namespace vc::app::gamma
