/*
 * Runs a held-options feed while the service is active and the main connection is up, and
 * republishes its data at a bounded pace. Evaluate compares what is wanted with whether a feed
 * exists and calls Start or Stop; SetActive alone changes nothing until Evaluate runs. Feed
 * callbacks touch only the shared Run or post to the UI thread, and the timer's Publish collects
 * what they flagged.
 */
#include "App/Greeks/OptionsGreeksService.h"

#include <atomic>
#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <boost/asio/post.hpp>

#include "App/Widgets/CoalescedRefresh.h"
#include "App/Connections/IbkrConnection.h"
#include "Core/Common/WorkerPool.h"
#include "Ibkr/TwsOptionsFeed.h"

namespace vc::app::greeks {

using ibkr::TwsConnectionState;

// What the feed's reader thread may touch of a run: the change flag and the market-data note.
struct OptionsGreeksService::Run {
    std::atomic<bool> pending{false};
    std::mutex mutex;
    std::string note;

    // Returns a copy made under the lock, because the feed's callback may be writing the note
    // meanwhile.
    std::string Note() {
        std::lock_guard lock(mutex);
        return note;
    }
};

namespace {

// The feed goes on the worker pool: its destructor closes the socket and waits for its reader.
void DisposeOnPool(std::shared_ptr<ibkr::TwsOptionsFeed> feed) {
    // The task takes over the caller's reference, so the UI thread does not wait for the feed's
    // reader to finish.
    boost::asio::post(core::common::WorkerPool::Shared(), [feed = std::move(feed)]() mutable { feed.reset(); });
}

}  // namespace

OptionsGreeksService::OptionsGreeksService(connections::IbkrConnection& connection,
                                           std::chrono::milliseconds interval)
    : connection_(connection) {
    timer_.setInterval(static_cast<int>(interval.count()));
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Publish(); });
    // One evaluation waiting at most, however many changes the connection raises.
    connectionChanged_ = connection_.Changed.connect(CoalescedRefresh(this, [this] { Evaluate(); }).Requester());
}

OptionsGreeksService::~OptionsGreeksService() {
    // Disconnected first, so that no connection change asks for another evaluation during
    // teardown.
    connectionChanged_.disconnect();
    if (feed_) Stop("");
}

void OptionsGreeksService::Evaluate() {
    const bool wanted = active_ && connection_.State() == TwsConnectionState::Connected;
    if (wanted) {
        // A run already under way is left alone, so repeated connection changes do not restart it.
        if (!feed_) Start();
        return;
    }
    if (!feed_) {
        status_ = std::string(IdleText);
        Changed();
        return;
    }
    // An active service that lost the connection shows the idle text; a deactivated one shows
    // nothing.
    Stop(active_ ? IdleText : std::string_view());
}

void OptionsGreeksService::Start() {
    auto run = std::make_shared<Run>();
    ibkr::TwsConnectionSettings settings = connection_.Settings();
    // The feed opens its own session beside the main one, and the Gateway refuses a client id
    // already in use.
    settings.ClientId += connections::IbkrConnection::GreeksOffset;
    auto feed = std::make_shared<ibkr::TwsOptionsFeed>(std::move(settings));
    // Callbacks hold the Run itself, so a late one still writes to valid memory after Stop has let
    // go of it.
    feed->Changed.connect([run] { run->pending = true; });
    feed->MessageReceived.connect([run](const ibkr::TwsMessage& m) {
        if (m.Code != 354) return;
        std::lock_guard lock(run->mutex);
        run->note = std::string(MarketDataNote);
    });
    const QPointer<OptionsGreeksService> self(this);
    // Weak, because a strong reference inside the feed's own signal would keep the feed alive
    // forever.
    const std::weak_ptr<ibkr::TwsOptionsFeed> which = feed;
    feed->StateChanged.connect([self, which](TwsConnectionState state) {
        if (state != TwsConnectionState::Disconnected) return;
        // Posted to the application object, so that self is examined only on the UI thread, where
        // the service lives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, which] {
                // a late report of a feed that is no longer current changes nothing
                if (self && self->feed_ && self->feed_ == which.lock()) self->Stop(LinkClosedText);
            },
            Qt::QueuedConnection);
    });
    feed_ = feed;
    run_ = run;
    status_ = std::string(ReadingText);
    timer_.start();
    Changed();
    boost::asio::post(core::common::WorkerPool::Shared(), [feed] { feed->Connect(); });
}

void OptionsGreeksService::Stop(std::string_view status) {
    timer_.stop();
    // The members are emptied before Changed is raised, so listeners already see Running() as
    // false and no positions.
    std::shared_ptr<ibkr::TwsOptionsFeed> feed = std::move(feed_);
    feed_.reset();
    run_.reset();
    if (feed) DisposeOnPool(std::move(feed));
    positions_.clear();
    status_ = std::string(status);
    Changed();
}

void OptionsGreeksService::Publish() {
    // The flag is cleared before the snapshot: a change that arrives during the copy sets it again
    // and is published on the next tick.
    if (!feed_ || !run_ || !run_->pending.exchange(false)) return;
    positions_ = feed_->Snapshot();
    if (!feed_->PositionsLoaded())
        status_ = std::string(ReadingText);
    else if (positions_.empty())
        status_ = std::string(NoPositionsText);
    else
        status_ = run_->Note();
    Changed();
}

}  // namespace vc::app::greeks
