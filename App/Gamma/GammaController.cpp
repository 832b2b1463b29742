/*
 * Turns a chart's settings and symbol into downloads and an overlay. Configure picks the
 * underlying and starts or stops the timer; each tick runs CheckDownload, which asks the service
 * once nextDownload_ is reached. The service answers through ServiceEventsOnUi, whose handlers
 * update failure_ and end in Publish, where the latest snapshot and the settings become the
 * chart's GammaOverlay. settings_ and underlying_ must both be set for a request or an overlay.
 */
#include "App/Gamma/GammaController.h"

#include <QTimer>

#include "App/Chart/FootprintChartControl.h"
#include "App/Gamma/ServiceEventsOnUi.h"
#include "Core/Gamma/GammaComparisonLog.h"

namespace vc::app::gamma {

using core::gamma::GammaLevelsService;
using core::gamma::GammaLevelsSettings;

namespace {

bool Is(const std::optional<std::string>& value, std::string_view text) { return value && *value == text; }

std::shared_ptr<GammaLevelsService> OwnService() {
    core::gamma::GammaServiceOptions options;
    options.ComparisonLog = core::gamma::GammaComparisonLog::Default();
    return std::make_shared<GammaLevelsService>(std::move(options));
}

}  // namespace

GammaController::GammaController(chart::FootprintChartControl* chart, std::shared_ptr<GammaLevelsService> service,
                                 std::function<std::chrono::sys_seconds()> clock)
    : chart_(chart), service_(service ? std::move(service) : OwnService()), clock_(std::move(clock)), timer_(new QTimer(this)) {
    timer_->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(TickInterval));
    connect(timer_, &QTimer::timeout, this, [this] { CheckDownload(); });
    events_ = std::make_unique<ServiceEventsOnUi>(
        *service_, this,
        [this](const GammaLevelsService::SnapshotPtr&) {
            failure_.reset();
            Publish();
        },
        [this](const std::string& text) {
            failure_ = text;
            nextDownload_ = Now() + RetryAfterFailure;
            Publish();
        });
}

// Events go first, because their handlers reach into the members that are destroyed next.
GammaController::~GammaController() { events_.reset(); }

std::chrono::sys_seconds GammaController::Now() const {
    return clock_ ? clock_() : std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

bool GammaController::IsPolling() const { return timer_->isActive(); }

void GammaController::Dispose() { timer_->stop(); }

void GammaController::Configure(const std::optional<GammaLevelsSettings>& settings, const std::string& symbol,
                                const core::market::Timeframe& timeframe) {
    std::optional<GammaLevelsSettings> resolved;
    if (settings) resolved = settings->ResolvedFor(timeframe);
    const std::optional<GammaLevelsSettings> previousSettings = settings_;
    const std::optional<core::gamma::UnderlyingIndex> previousUnderlying = underlying_;
    settings_ = resolved;
    symbol_ = symbol;
    underlying_.reset();
    if (settings_)
        underlying_ = core::gamma::UnderlyingIndex::Resolve(settings_->Underlying.value_or(std::string()), symbol_,
                                                            Is(settings_->LevelsSource, GammaLevelsSettings::DoradeSource));
    if (!underlying_) {
        timer_->stop();
        chart_->SetGamma(std::nullopt);
        return;
    }
    if (!timer_->isActive()) timer_->start();
    // Same underlying with nothing missing: changed settings only need a Recompute, and the
    // failure text and download schedule stay as they are.
    if (underlying_ == previousUnderlying && !NeedsEtfChain() && !NeedsDorade()) {
        if (settings_ != previousSettings) service_->Recompute(*settings_);
        Publish();
        return;
    }
    failure_.reset();
    // The smallest time is never after now, so CheckDownload requests at once; if the service is
    // busy, a later tick does it.
    nextDownload_ = std::chrono::sys_seconds::min();
    Publish();
    CheckDownload();
}

bool GammaController::NeedsDorade() const {
    return settings_ && underlying_ && Is(settings_->LevelsSource, GammaLevelsSettings::DoradeSource) &&
           !service_->HasDoradeFor(underlying_->DoradeSymbol());
}

bool GammaController::NeedsEtfChain() const {
    if (!settings_ || !underlying_ || !settings_->IncludeEtf || underlying_->IsDoradeOnly()) return false;
    const auto last = service_->LastSnapshot();
    // A chain that failed leaves EtfError set and counts as settled, else each Configure would
    // start another download for it.
    return last && !last->EtfChain && !last->EtfError;
}

void GammaController::CheckDownload() {
    if (!settings_ || !underlying_ || service_->IsDownloading()) return;
    const auto now = Now();
    if (now < nextDownload_) return;
    if (!service_->Request(*underlying_, *settings_)) return;
    // Moves on only after an accepted request, so a refused one is tried again at the next tick.
    // With a period of 15 minutes, a request accepted at 10:00:00 blocks further ones until
    // 10:15:00, unless a failure sets the time to a minute after itself.
    nextDownload_ = now + std::chrono::minutes(settings_->RefreshMinutesAt(now));
}

void GammaController::Publish() {
    if (!settings_ || !underlying_) {
        chart_->SetGamma(std::nullopt);
        return;
    }
    auto last = service_->LastSnapshot();
    // The service's latest snapshot may belong to the previous symbol; the overlay then goes out
    // without levels but still carries the failure text.
    if (last && !(last->Underlying == *underlying_)) last.reset();
    chart_->SetGamma(core::rendering::GammaOverlay{std::move(last), *settings_, failure_});
}

}  // namespace vc::app::gamma
