#pragma once
// The application side of updating: picks the source (a folder, else the update server), checks
// quietly 8 s after start-up and every 5 min, and on the user's request; offers a newer release
// in UpdateDialog; installs it side by side (UpdateInstaller) and restarts on it when the program
// exits. Refuses while the user holds real exposure at a broker. One per process; UI thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "Core/Updates/UpdateManifest.h"
#include "Core/Updates/SkippedVersionStore.h"

class QTimer;

namespace vc::core::common {
class HttpClient;
}
namespace vc::core::updates {
class IUpdateSource;
}

namespace vc::app {
class ChartWindow;
}

namespace vc::app::updates {

class UpdateDialog;

class UpdateController final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds FirstCheck{8000};
    static constexpr std::chrono::milliseconds CheckPeriod{300000};
    static constexpr int NoticeMs = 12000;

    // What the controller needs of the application and its windows.
    struct Hooks {
        // Asks the program to shut down; true when it proceeds.
        std::function<bool()> RequestShutdown;
        // Open chart windows; the first owns quietly offered dialogs.
        std::function<std::vector<ChartWindow*>()> Windows;
        // A 12 s notice in a window; ChartWindow::ShowNotice when not set.
        std::function<void(ChartWindow*, const QString&)> ShowNotice;
        // A window's real exposure; ChartWindow::RealExposureText when not set.
        std::function<QString(ChartWindow*)> ExposureOf;
    };
    struct Options {
        std::optional<std::filesystem::path> Folder;           // none: "QZV_UPDATES_FOLDER"
        std::optional<std::filesystem::path> StagingFolder;    // none: the user's cache folder
        std::optional<std::string> RunningVersion;             // none: the program's version
        std::optional<std::filesystem::path> InstallRoot;      // none: from the running program
        std::chrono::milliseconds FirstCheck = UpdateController::FirstCheck;
        std::chrono::milliseconds CheckPeriod = UpdateController::CheckPeriod;
    };

    UpdateController(Hooks hooks, std::filesystem::path settingsFolder, const std::string& channel, Options options);
    UpdateController(Hooks hooks, std::filesystem::path settingsFolder, const std::string& channel)
        : UpdateController(std::move(hooks), std::move(settingsFolder), channel, Options()) {}
    ~UpdateController() override;

    const std::string& Channel() const noexcept { return channel_; }
    const std::shared_ptr<core::updates::IUpdateSource>& Source() const noexcept { return source_; }
    const std::string& RunningVersion() const noexcept { return runningVersion_; }
    const std::filesystem::path& StagingFolder() const noexcept { return stagingFolder_; }
    bool Checking() const noexcept { return checking_; }
    const std::optional<std::filesystem::path>& PendingInstaller() const noexcept { return pendingFolder_; }
    // The dialog on screen, if any.
    UpdateDialog* OpenDialog() const noexcept { return dialog_; }

    void SetChannel(const std::string& channel);
    void ScheduleChecks();
    // `done` runs when the check has ended (tests wait on it).
    void CheckQuietlyAsync(std::function<void()> done = nullptr);
    void CheckManuallyAsync(ChartWindow* window, std::function<void()> done = nullptr);
    void OfferAsync(const core::updates::UpdateManifest& manifest, ChartWindow* owner, std::function<void()> done);
    void Install(const std::filesystem::path& archive, const core::updates::UpdateManifest& manifest, ChartWindow* window);
    bool IsPending(const core::updates::UpdateManifest& manifest) const;
    QString RealExposure() const;
    // At exit: switches "current" to the prepared release, releases the instance marker and
    // starts the new version once this process has ended.
    void LaunchPendingInstaller();

private:
    std::shared_ptr<core::updates::IUpdateSource> CreateSource() const;
    void ReadManifestAsync(std::function<void(std::optional<core::updates::UpdateManifest>)> then);
    void Notify(ChartWindow* window, const QString& text) const;

    Hooks hooks_;
    std::filesystem::path folder_;
    std::string channel_;
    std::shared_ptr<core::common::HttpClient> client_;
    std::shared_ptr<core::updates::IUpdateSource> source_;
    core::updates::SkippedVersionStore skipped_;
    std::filesystem::path stagingFolder_;
    std::string runningVersion_;
    std::optional<std::filesystem::path> installRoot_;
    std::chrono::milliseconds firstCheck_;
    std::chrono::milliseconds checkPeriod_;
    std::optional<std::filesystem::path> pendingFolder_;
    std::string lastOffered_;
    bool checking_ = false;
    QTimer* timer_ = nullptr;
    UpdateDialog* dialog_ = nullptr;
};

}  // namespace vc::app::updates
