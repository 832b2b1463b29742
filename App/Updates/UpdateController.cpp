/*
 * Carries an update from the check to the restart. A check reads the manifest on a detached
 * thread, returns to the UI thread and opens the dialog for a newer release; the answer either
 * records a skipped version or leads to Install, which prepares a folder on a second thread and
 * asks the program to shut down. That folder waits in pendingFolder_ until aboutToQuit activates
 * it. Workers use captured copies, and controller state changes on the UI thread. checking_ blocks
 * overlapping checks: a quiet one holds it until its dialog closes, a manual one only until the
 * manifest has arrived.
 */
#include "App/Updates/UpdateController.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <thread>
#include <utility>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "App/Window/ChartWindow.h"
#include "App/Updates/UpdateDialog.h"
#include "App/Utf8.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/BuildSettings.h"
#include "Core/Common/HttpClient.h"
#include "Core/Common/Text.h"
#include "Core/Diagnostics/InstanceMarker.h"
#include "Core/Updates/HttpUpdateSource.h"
#include "Core/Updates/UpdateChannels.h"
#include "Core/Updates/UpdateInstaller.h"
#include "Core/Updates/UpdatePlatforms.h"
#include "Core/Updates/UpdateSource.h"

namespace vc::app::updates {

using core::common::AppLog;
using core::updates::UpdateInstaller;
using core::updates::UpdateManifest;

namespace {

// getenv returns null for an unset variable, which must not reach the string constructor; unset
// and empty look the same to the callers.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Runs `work` on the UI thread while the controller exists.
template <class F>
void OnUiThread(const QPointer<UpdateController>& controller, F work) {
    // Posted to the application object because the controller may be destroyed while the worker
    // runs. The pointer is tested on the UI thread, just before the work, so callbacks may capture
    // a plain this. When the controller is gone the work is dropped, and a done callback inside it
    // does not run.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [controller, work = std::move(work)]() mutable {
            if (controller) work();
        },
        Qt::QueuedConnection);
}

}  // namespace

UpdateController::UpdateController(Hooks hooks, std::filesystem::path settingsFolder, const std::string& channel,
                                   Options options)
    : hooks_(std::move(hooks)),
      folder_(options.Folder.value_or(std::filesystem::path(Environment("QZV_UPDATES_FOLDER")))),
      channel_(core::updates::UpdateChannels::Normalize(channel)),
      client_(core::common::MakeHttpClient()),
      skipped_(std::move(settingsFolder)),
      stagingFolder_(options.StagingFolder.value_or(UpdateInstaller::DefaultStagingFolder())),
      runningVersion_(options.RunningVersion.value_or(std::string(core::common::BuildSettings::Version))),
      installRoot_(std::move(options.InstallRoot)),
      firstCheck_(options.FirstCheck),
      checkPeriod_(options.CheckPeriod) {
    // Made in the body because CreateSource reads folder_, channel_ and client_, which must be
    // initialised first.
    source_ = CreateSource();
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { LaunchPendingInstaller(); });
}

UpdateController::~UpdateController() = default;

// A folder wins over any address and ignores the channel. Otherwise the environment's address is
// used, and a blank one falls back to the address set in the build.
std::shared_ptr<core::updates::IUpdateSource> UpdateController::CreateSource() const {
    if (!folder_.empty()) return std::make_shared<core::updates::UpdateSource>(folder_);
    std::string base = Environment("QZV_UPDATES_URL");
    if (core::common::Text::IsBlank(base)) base = std::string(core::common::BuildSettings::UpdatesUrl);
    return std::make_shared<core::updates::HttpUpdateSource>(client_, base, channel_,
                                                             core::updates::UpdatePlatforms::CurrentFolder);
}

// Names are compared after normalising, so another spelling of the current channel changes
// nothing. Clearing lastOffered_ lets a version already offered quietly come up again on the new
// channel. A read under way keeps the old source alive through its own shared pointer.
void UpdateController::SetChannel(const std::string& channel) {
    const std::string normal = core::updates::UpdateChannels::Normalize(channel);
    if (normal == channel_) return;
    channel_ = normal;
    lastOffered_.clear();
    source_ = CreateSource();
}

// Both timers start now, so with the defaults the checks fall at 8 s, 300 s, 600 s and so on.
// Calling this again restarts the period on the same repeating timer and queues one more first
// check.
void UpdateController::ScheduleChecks() {
    QTimer::singleShot(firstCheck_, this, [this] { CheckQuietlyAsync(); });
    if (!timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, [this] { CheckQuietlyAsync(); });
    }
    timer_->start(checkPeriod_);
}

// An exception may not leave the thread, so it is caught there and carried to the UI thread, where
// it is logged and becomes nullopt. The callback therefore sees a failed read as no manifest.
void UpdateController::ReadManifestAsync(std::function<void(std::optional<UpdateManifest>)> then) {
    const QPointer<UpdateController> self(this);
    std::thread([self, source = source_, then = std::move(then)]() mutable {
        std::optional<UpdateManifest> manifest;
        std::exception_ptr error;
        try {
            manifest = source->ReadManifest();
        } catch (...) {
            error = std::current_exception();
        }
        OnUiThread(self, [then = std::move(then), manifest = std::move(manifest), error] {
            if (error) {
                AppLog::Warning("No se pudo comprobar si hay actualizaciones", error);
                then(std::nullopt);
                return;
            }
            then(manifest);
        });
    }).detach();
}

// Only the exact skipped version is held back. With 1.4.0 running and 1.5.0 skipped, 1.5.0 is not
// pending but 1.6.0 is.
bool UpdateController::IsPending(const UpdateManifest& manifest) const {
    return UpdateManifest::Compare(manifest.Version, runningVersion_) > 0 && manifest.Version != skipped_.Read();
}

void UpdateController::CheckQuietlyAsync(std::function<void()> done) {
    // A prepared release waiting for the exit also stops quiet checks, so no second offer appears
    // over it. The caller's done still runs, at once.
    if (checking_ || pendingFolder_) {
        if (done) done();
        return;
    }
    checking_ = true;
    // Handed on to the dialog when there is an offer, so checking_ stays true while that dialog is
    // open and timer ticks in the meantime do nothing.
    auto finish = [this, done = std::move(done)] {
        checking_ = false;
        if (done) done();
    };
    ReadManifestAsync([this, finish = std::move(finish)](std::optional<UpdateManifest> manifest) mutable {
        try {
            // lastOffered_ keeps a version answered with Later from coming back at every period;
            // manual checks do not consult it.
            if (!manifest || !IsPending(*manifest) || manifest->Version == lastOffered_) return finish();
            lastOffered_ = manifest->Version;
            AppLog::Info("Version nueva disponible: " + manifest->Version + " (instalada " + runningVersion_ + ")");
            const std::vector<ChartWindow*> windows = hooks_.Windows ? hooks_.Windows() : std::vector<ChartWindow*>{};
            if (windows.empty()) return finish();
            OfferAsync(*manifest, windows.front(), std::move(finish));
        } catch (...) {
            AppLog::Warning("La comprobación de actualizaciones terminó con un error", std::current_exception());
            finish();
        }
    });
}

void UpdateController::CheckManuallyAsync(ChartWindow* window, std::function<void()> done) {
    if (checking_) {
        if (done) done();
        return;
    }
    checking_ = true;
    Notify(window, QStringLiteral("Buscando actualizaciones…"));
    // The window may close during the read; the pointer then turns null and Notify does nothing.
    const QPointer<ChartWindow> owner(window);
    ReadManifestAsync([this, owner, done = std::move(done)](std::optional<UpdateManifest> manifest) mutable {
        checking_ = false;
        const auto finish = [&done] {
            if (done) done();
        };
        try {
            if (!manifest) {
                Notify(owner, Q(source_->UnavailableMessage()));
                return finish();
            }
            // Compares versions only, without IsPending, so a user who asks is offered even a
            // version skipped earlier.
            if (UpdateManifest::Compare(manifest->Version, runningVersion_) > 0) {
                // done now belongs to the dialog's finished handler; the return keeps finish from
                // running here as well.
                OfferAsync(*manifest, owner, std::move(done));
                return;
            }
            Notify(owner, QStringLiteral("Tienes la última versión (%1%2).")
                              .arg(Q(runningVersion_), channel_ == "beta" ? QStringLiteral(", canal beta") : QString()));
        } catch (...) {
            AppLog::Warning("La comprobación de actualizaciones terminó con un error", std::current_exception());
        }
        finish();
    });
}

// Returns as soon as the dialog is open; the outcome is handled in the finished handler, which
// owns copies of the manifest and done. WA_DeleteOnClose deletes later, through the event loop, so
// the handler can still read the dialog.
void UpdateController::OfferAsync(const UpdateManifest& manifest, ChartWindow* owner, std::function<void()> done) {
    auto* dialog = new UpdateDialog(manifest, runningVersion_, source_, stagingFolder_, RealExposure(), owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = dialog;
    const QPointer<ChartWindow> window(owner);
    connect(dialog, &QDialog::finished, this, [this, dialog, manifest, window, done = std::move(done)](int) {
        // Another offer may have replaced dialog_ since, and its pointer must survive this one
        // closing.
        if (dialog_ == dialog) dialog_ = nullptr;
        try {
            switch (dialog->Choice()) {
                case UpdateChoice::Skip:
                    skipped_.Skip(manifest.Version);
                    break;
                case UpdateChoice::Install:
                    if (dialog->StagedInstaller()) Install(*dialog->StagedInstaller(), manifest, window);
                    break;
                case UpdateChoice::Later:
                    break;
            }
        } catch (...) {
            AppLog::Warning("No se pudo guardar la versión omitida", std::current_exception());
        }
        if (done) done();
    });
    dialog->open();
}

void UpdateController::Install(const std::filesystem::path& archive, const UpdateManifest& manifest, ChartWindow* window) {
    // Asked again because the dialog only knew the exposure at its opening, and a position may
    // have appeared during the copy.
    const QString exposure = RealExposure();
    if (!exposure.isEmpty()) {
        Notify(window, QStringLiteral("Mientras se copiaba el instalador apareció: %1. No se instala.").arg(exposure));
        return;
    }
    const std::optional<std::filesystem::path> root =
        installRoot_ ? installRoot_ : UpdateInstaller::RootOf(UpdateInstaller::RunningProgram());
    if (!root) {
        Notify(window, QStringLiteral("Esta instalación no se actualiza sola: el programa no está en una carpeta "
                                      "«versions» con el enlace «current». El instalador está en %1.")
                           .arg(Q(archive.string())));
        return;
    }
    const QPointer<UpdateController> self(this);
    const QPointer<ChartWindow> owner(window);
    std::thread([self, owner, root = *root, archive, manifest] {
        std::optional<std::filesystem::path> prepared;
        std::exception_ptr error;
        try {
            prepared = UpdateInstaller(root).Prepare(archive, manifest.InstallerSha256, manifest.Version);
        } catch (...) {
            error = std::current_exception();
        }
        OnUiThread(self, [self, owner, prepared, error] {
            // Dereferenced without a test because OnUiThread has just made it.
            UpdateController& c = *self;
            if (error) {
                AppLog::Warning("No se pudo preparar la actualización", error);
                c.Notify(owner, Q(core::common::ExceptionMessage(error)));
                return;
            }
            // Set before the request, since a shutdown that proceeds ends in aboutToQuit, whose
            // handler looks here. A refusal, or no hook, clears it, so a later ordinary exit does
            // not switch versions and quiet checks resume.
            c.pendingFolder_ = prepared;
            const bool closing = c.hooks_.RequestShutdown && c.hooks_.RequestShutdown();
            if (!closing) {
                c.pendingFolder_.reset();
                AppLog::Info("Actualizacion cancelada: no se cerro la aplicacion");
            }
        });
    }).detach();
}

// An empty result means that no window reports exposure, and callers test just that. Texts "A", ""
// and "B" give "A; B".
QString UpdateController::RealExposure() const {
    QStringList parts;
    if (hooks_.Windows)
        for (ChartWindow* window : hooks_.Windows()) {
            const QString text = hooks_.ExposureOf ? hooks_.ExposureOf(window) : window->RealExposureText();
            if (!text.isEmpty()) parts << text;
        }
    return parts.join(QStringLiteral("; "));
}

void UpdateController::LaunchPendingInstaller() {
    if (!pendingFolder_) return;
    // Emptied before anything can fail, so a second call does nothing.
    const std::filesystem::path folder = *std::exchange(pendingFolder_, std::nullopt);
    try {
        // The prepared folder lies two levels below the root: root/versions/1.5.0 gives root.
        const UpdateInstaller installer(folder.parent_path().parent_path());
        // If this throws, the marker stays held and nothing is launched; the error is logged and
        // the exit goes on.
        installer.Activate(folder);
        core::diagnostics::InstanceMarker::Release();
        installer.LaunchAfterExit(::getpid());
        AppLog::Info("Instalador lanzado: " + folder.string());
    } catch (...) {
        AppLog::Error("No se pudo lanzar la versión nueva", std::current_exception());
    }
}

void UpdateController::Notify(ChartWindow* window, const QString& text) const {
    if (!window) return;
    if (hooks_.ShowNotice) hooks_.ShowNotice(window, text);
    else window->ShowNotice(text);
}

}  // namespace vc::app::updates
