#pragma once
// Feeds one chart control with gamma levels: from the chart's gamma settings, symbol and
// timeframe it follows an underlying, polls its service every 5 seconds (a download once the
// refresh period has passed, or a minute after a failure) and hands the chart a GammaOverlay.
// UI thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "Core/Gamma/GammaLevelsService.h"
#include "Core/Gamma/GammaLevelsSettings.h"
#include "Core/Gamma/UnderlyingIndex.h"
#include "Core/Market/Timeframe.h"

class QTimer;

namespace vc::app::chart {
class FootprintChartControl;
}

namespace vc::app::gamma {

class ServiceEventsOnUi;

class GammaController final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds TickInterval{5};
    static constexpr std::chrono::minutes RetryAfterFailure{1};

    // Without a service the controller makes its own, recording comparisons in the shared log.
    explicit GammaController(chart::FootprintChartControl* chart,
                             std::shared_ptr<core::gamma::GammaLevelsService> service = nullptr,
                             std::function<std::chrono::sys_seconds()> clock = {});
    ~GammaController() override;

    void Configure(const std::optional<core::gamma::GammaLevelsSettings>& settings, const std::string& symbol,
                   const core::market::Timeframe& timeframe);
    // Stops polling; a download that runs still publishes.
    void Dispose();
    // One tick of the timer.
    void CheckDownload();

    bool IsPolling() const;
    const std::optional<core::gamma::UnderlyingIndex>& Underlying() const noexcept { return underlying_; }
    const std::optional<std::string>& Failure() const noexcept { return failure_; }
    std::chrono::sys_seconds NextDownload() const noexcept { return nextDownload_; }
    core::gamma::GammaLevelsService& Service() const noexcept { return *service_; }

private:
    bool NeedsDorade() const;
    bool NeedsEtfChain() const;
    void Publish();
    std::chrono::sys_seconds Now() const;

    chart::FootprintChartControl* chart_;
    std::shared_ptr<core::gamma::GammaLevelsService> service_;
    std::function<std::chrono::sys_seconds()> clock_;
    QTimer* timer_;
    std::optional<core::gamma::GammaLevelsSettings> settings_;
    std::string symbol_;
    std::optional<core::gamma::UnderlyingIndex> underlying_;
    std::optional<std::string> failure_;
    std::chrono::sys_seconds nextDownload_ = std::chrono::sys_seconds::min();
    std::unique_ptr<ServiceEventsOnUi> events_;
};

}  // namespace vc::app::gamma
