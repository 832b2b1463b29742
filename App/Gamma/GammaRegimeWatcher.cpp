/*
 * Keeps one gamma status up to date for the symbol's underlying. Configure resets the status and
 * the schedule when the underlying changes, CheckDownload asks the service for data when a timer
 * tick finds it due, and the event handlers turn a snapshot or a failure into a Report. Report
 * stores the status before calling onStatus_, so Status() already agrees inside the callback.
 */
#include "App/Gamma/GammaRegimeWatcher.h"

#include <QTimer>

#include "App/Gamma/GammaController.h"
#include "App/Gamma/ServiceEventsOnUi.h"
#include "Core/Gamma/GammaCalculation.h"

namespace vc::app::gamma {

using core::gamma::GammaLevelsService;

GammaRegimeWatcher::GammaRegimeWatcher(std::function<void(GammaRegimeStatus)> onStatus,
                                       std::shared_ptr<GammaLevelsService> service,
                                       std::function<std::chrono::sys_seconds()> clock)
    : service_(service ? std::move(service) : std::make_shared<GammaLevelsService>()),
      clock_(std::move(clock)),
      timer_(new QTimer(this)),
      onStatus_(std::move(onStatus)) {
    timer_->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(GammaController::TickInterval));
    connect(timer_, &QTimer::timeout, this, [this] { CheckDownload(); });
    events_ = std::make_unique<ServiceEventsOnUi>(
        *service_, this,
        [this](const GammaLevelsService::SnapshotPtr& snapshot) {
            // A snapshot requested for an earlier symbol can still arrive after Configure; its
            // regime must not be shown for the new one.
            if (!snapshot || !underlying_ || !(snapshot->Underlying == *underlying_)) return;
            const auto regime = core::gamma::GammaCalculation::ClassifyRegime(snapshot->Levels, snapshot->Levels.Spot);
            Report(regime == core::gamma::GammaRegime::Positive   ? GammaRegimeStatus::Positive
                   : regime == core::gamma::GammaRegime::Negative ? GammaRegimeStatus::Negative
                                                                   : GammaRegimeStatus::Unknown);
        },
        [this](const std::string&) {
            nextDownload_ = Now() + GammaController::RetryAfterFailure;
            // A regime already known outlives a failed download: Positive stays Positive while the
            // retry waits a minute, but Loading turns into Unavailable.
            if (status_ == GammaRegimeStatus::Hidden || status_ == GammaRegimeStatus::Loading)
                Report(GammaRegimeStatus::Unavailable);
        });
}

GammaRegimeWatcher::~GammaRegimeWatcher() { events_.reset(); }

std::chrono::sys_seconds GammaRegimeWatcher::Now() const {
    return clock_ ? clock_() : std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

bool GammaRegimeWatcher::IsPolling() const { return timer_->isActive(); }

void GammaRegimeWatcher::Dispose() { timer_->stop(); }

void GammaRegimeWatcher::Report(GammaRegimeStatus status) {
    status_ = status;
    if (onStatus_) onStatus_(status);
}

void GammaRegimeWatcher::Configure(const std::string& symbol) {
    const auto underlying = core::gamma::UnderlyingIndex::Resolve("auto", symbol, false);
    // Repeating a symbol, or moving to another with the same underlying, keeps the status and the
    // schedule instead of going back to Loading.
    if (underlying == underlying_) return;
    underlying_ = underlying;
    if (underlying_) {
        Report(GammaRegimeStatus::Loading);
        // Opens the gate, so the check below need not wait for the time left from the previous
        // underlying.
        nextDownload_ = std::chrono::sys_seconds::min();
        if (!timer_->isActive()) timer_->start();
        CheckDownload();
    } else {
        timer_->stop();
        Report(GammaRegimeStatus::Hidden);
    }
}

void GammaRegimeWatcher::CheckDownload() {
    if (!underlying_ || service_->IsDownloading()) return;
    const auto now = Now();
    if (now < nextDownload_) return;
    // Only an accepted request moves nextDownload_; otherwise the next tick asks again.
    if (!service_->Request(*underlying_, settings_)) return;
    nextDownload_ = now + std::chrono::minutes(settings_.RefreshMinutesAt(now));
}

}  // namespace vc::app::gamma
