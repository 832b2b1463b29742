/*
 * Holds the last good calendar week and refreshes it on a small thread pool. The timer or a caller
 * enters RefreshAsync, which lets one download run at a time and posts State::Refresh; the result
 * is stored under the mutex and Changed is queued to the service's thread. The state is shared
 * between the service and the posted task, so a download that outlasts the service still has valid
 * memory to finish in.
 */
#include "App/Panel/MacroCalendarService.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <mutex>
#include <stop_token>

#include <QMetaObject>
#include <QTimer>

#include "Core/Common/AppLog.h"
#include "Core/Common/DataFolder.h"
#include "Core/Settings/PreferencesStore.h"

namespace vc::app::panel {

using core::macro::MacroEvent;

namespace {

// The downloads' threads. Left to the end of the process: a download still running then must not
// hold the exit up.
boost::asio::thread_pool& Pool() {
    // The pool is allocated and never deleted, so no destructor joins its two threads at exit.
    static auto* pool = new boost::asio::thread_pool(2);
    return *pool;
}

// The feed's address in the user's preferences file.
std::string AddressInPreferences() {
    core::settings::PreferencesStore store(
        core::common::DataFolder::File(core::settings::PreferencesStore::FileName));
    return store.Load().MacroCalendarServer;
}

core::macro::MacroCalendarFeedOptions WithDefaults(core::macro::MacroCalendarFeedOptions options) {
    // The function itself is stored, not its result, so the preferences file is not read at this
    // point.
    if (!options.Address) options.Address = AddressInPreferences;
    return options;
}

}  // namespace

struct MacroCalendarService::State {
    explicit State(core::macro::MacroCalendarFeedOptions options) : Feed(WithDefaults(std::move(options))) {}

    core::macro::MacroCalendarFeed Feed;
    std::atomic<int> Refreshing{0};
    std::stop_source Stop;

    // Guards the four members below; `Refreshing` and `Stop` do their own synchronisation.
    mutable std::mutex Mutex;
    EventList Events = std::make_shared<const std::vector<MacroEvent>>();
    std::optional<std::string> LastError;
    bool Loaded = false;
    MacroCalendarService* Receiver = nullptr;  // none once the service is gone

    void Refresh() {
        std::optional<std::vector<MacroEvent>> events;
        std::string error;
        // Nothing may escape from here: an exception leaving a pool task would end the process.
        // The mutex is not held during the download, so readers are not blocked by the network.
        try {
            events = Feed.Download(Stop.get_token());
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "error desconocido";
        }
        // Once the service is gone the result is dropped, without a log entry or a signal.
        if (Stop.stop_requested()) {
            Refreshing.store(0);
            return;
        }
        if (!events) core::common::AppLog::Warning("No se pudo actualizar el calendario macro: " + error);
        {
            std::lock_guard lock(Mutex);
            if (events) {
                Events = std::make_shared<const std::vector<MacroEvent>>(std::move(*events));
                LastError.reset();
                Loaded = true;
            } else {
                // A failure changes only the message; the last good week and `Loaded` stay as they
                // were.
                LastError = error;
            }
        }
        // Cleared before Changed is queued, so a handler of that signal can already start the next
        // refresh.
        Refreshing.store(0);
        // The destructor clears `Receiver` under the same mutex, so the service cannot go away
        // between this test and the queued call. Qt drops a call still queued when its receiver is
        // destroyed.
        std::lock_guard lock(Mutex);
        if (Receiver)
            QMetaObject::invokeMethod(Receiver, [receiver = Receiver] { Q_EMIT receiver->Changed(); }, Qt::QueuedConnection);
    }
};

MacroCalendarService::MacroCalendarService() : MacroCalendarService(Options{}) {}

MacroCalendarService::MacroCalendarService(Options options, QObject* parent)
    : QObject(parent), state_(std::make_shared<State>(std::move(options.Feed))), timer_(new QTimer(this)) {
    timer_->setInterval(static_cast<int>(options.Interval.count()));
    connect(timer_, &QTimer::timeout, this, [this] { RefreshAsync(); });
    // No lock is needed while the constructor runs, since no refresh has been posted yet.
    if (auto kept = state_->Feed.ReadKept()) {
        state_->Events = std::make_shared<const std::vector<MacroEvent>>(std::move(*kept));
        state_->Loaded = true;
    }
    state_->Receiver = this;
}

MacroCalendarService::~MacroCalendarService() {
    std::lock_guard lock(state_->Mutex);
    state_->Receiver = nullptr;
    state_->Stop.request_stop();
}

MacroCalendarService& MacroCalendarService::Instance() {
    static auto* service = new MacroCalendarService();
    return *service;
}

void MacroCalendarService::Start() {
    if (timer_->isActive()) return;
    timer_->start();
    RefreshAsync();
}

bool MacroCalendarService::RefreshAsync() {
    int idle = 0;
    // Swaps 0 for 1 in one step, so of two simultaneous callers one posts the task and the other
    // gets false.
    if (!state_->Refreshing.compare_exchange_strong(idle, 1)) return false;
    boost::asio::post(Pool(), [state = state_] { state->Refresh(); });
    return true;
}

MacroCalendarService::EventList MacroCalendarService::Events() const {
    std::lock_guard lock(state_->Mutex);
    // Copies the pointer, not the events; a refresh puts a new list in place, so a caller's list
    // never changes under it.
    return state_->Events;
}

std::optional<std::string> MacroCalendarService::LastError() const {
    std::lock_guard lock(state_->Mutex);
    return state_->LastError;
}

bool MacroCalendarService::Loaded() const {
    std::lock_guard lock(state_->Mutex);
    return state_->Loaded;
}

bool MacroCalendarService::IsRefreshing() const noexcept { return state_->Refreshing.load() == 1; }

bool MacroCalendarService::IsStarted() const { return timer_->isActive(); }

}  // namespace vc::app::panel
