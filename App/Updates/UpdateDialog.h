#pragma once
// Offers one release: its notes, then "Omitir esta versión", "Más tarde" or "Instalar ahora",
// which stages the archive on a worker thread with a progress bar. Staging failures show in the
// status and leave the buttons for a retry; closing the window cancels a staging under way.
// UI thread.

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include <QDialog>

#include "App/Updates/UpdateChoice.h"
#include "Core/Updates/UpdateManifest.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vc::core::updates {
class IUpdateSource;
}

namespace vc::app::updates {

class UpdateDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int Width = 680;

    UpdateDialog(core::updates::UpdateManifest manifest, const std::string& runningVersion,
                 std::shared_ptr<core::updates::IUpdateSource> source, std::filesystem::path stagingFolder,
                 const QString& realExposure, QWidget* owner = nullptr);
    ~UpdateDialog() override;

    UpdateChoice Choice() const noexcept { return choice_; }
    const std::optional<std::filesystem::path>& StagedInstaller() const noexcept { return staged_; }

    QPushButton* SkipButton() const noexcept { return skip_; }
    QPushButton* LaterButton() const noexcept { return later_; }
    QPushButton* InstallButton() const noexcept { return install_; }
    QLabel* Status() const noexcept { return status_; }
    QProgressBar* Progress() const noexcept { return progress_; }

    void CopyAndFinishAsync();

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void SetButtonsEnabled(bool enabled);
    void ShowStatus(const QString& text);
    void CloseWith(UpdateChoice choice);

    core::updates::UpdateManifest manifest_;
    std::shared_ptr<core::updates::IUpdateSource> source_;
    std::filesystem::path stagingFolder_;
    std::stop_source cancel_;
    bool exposed_ = false;
    UpdateChoice choice_ = UpdateChoice::Later;
    std::optional<std::filesystem::path> staged_;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPushButton* later_ = nullptr;
    QPushButton* install_ = nullptr;
};

}  // namespace vc::app::updates
