#pragma once
// Follows the gamma regime of the main window's index future with default gamma settings,
// independently of the gamma indicator, and reports each new status. UI thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "App/Gamma/GammaRegimeStatus.h"
#include "Core/Gamma/GammaLevelsService.h"
#include "Core/Gamma/GammaLevelsSettings.h"
#include "Core/Gamma/UnderlyingIndex.h"

class QTimer;

namespace vc::app::gamma {

class ServiceEventsOnUi;

class GammaRegimeWatcher final : public QObject {
    Q_OBJECT
public:
    explicit GammaRegimeWatcher(std::function<void(GammaRegimeStatus)> onStatus,
                                std::shared_ptr<core::gamma::GammaLevelsService> service = nullptr,
                                std::function<std::chrono::sys_seconds()> clock = {});
    ~GammaRegimeWatcher() override;

    // Follows the underlying of a futures symbol (S&P and Nasdaq futures only).
    void Configure(const std::string& symbol);
    void Dispose();
    void CheckDownload();

    GammaRegimeStatus Status() const noexcept { return status_; }
    bool IsPolling() const;
    std::chrono::sys_seconds NextDownload() const noexcept { return nextDownload_; }

private:
    void Report(GammaRegimeStatus status);
    std::chrono::sys_seconds Now() const;

    std::shared_ptr<core::gamma::GammaLevelsService> service_;
    std::function<std::chrono::sys_seconds()> clock_;
    const core::gamma::GammaLevelsSettings settings_;
    QTimer* timer_;
    std::function<void(GammaRegimeStatus)> onStatus_;
    std::optional<core::gamma::UnderlyingIndex> underlying_;
    GammaRegimeStatus status_ = GammaRegimeStatus::Hidden;
    std::chrono::sys_seconds nextDownload_ = std::chrono::sys_seconds::min();
    std::unique_ptr<ServiceEventsOnUi> events_;
};

}  // namespace vc::app::gamma
