#include "App/Settings/SettingsMirrorService.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <future>
#include <iostream>

#include <QObject>
#include <QTimer>

#include <boost/asio/post.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/FileNotices.h"
#include "Core/Common/WorkerPool.h"
#include "Core/Settings/SettingsMirror.h"

namespace vc::app::settings {

using core::common::AppLog;
using core::settings::SettingsMirror;

namespace {

// The failure logged last (under the push lock): a push that fails the same way again every
// minute is not logged again until a push succeeds.
std::string& LastPushFailure() {
    static std::string failure;
    return failure;
}

void PushLocked(const std::filesystem::path& settingsFolder, const std::filesystem::path& mirrorFolder) {
    try {
        SettingsMirror::Push(settingsFolder, mirrorFolder);
        LastPushFailure().clear();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        std::string failure = mirrorFolder.string() + '\n' + core::common::ExceptionMessage(error);
        if (failure == LastPushFailure()) return;
        LastPushFailure() = std::move(failure);
        try {
            std::rethrow_exception(error);
        } catch (const core::settings::MirrorFolderMissing&) {
            // Unplugged during the run: told, and nothing is made in its place.
            const std::string text = "La carpeta del espejo de ajustes «" + mirrorFolder.string() +
                                      "» ya no está (¿se ha desconectado la unidad?): los ajustes no se guardan en ella "
                                      "mientras falte.";
            AppLog::Warning(text);
            core::common::FileNotices::Add(text, {}, core::common::NoticeKind::Other);
        } catch (...) {
            AppLog::Error("No se pudieron guardar los ajustes en " + mirrorFolder.string(), error);
        }
    }
}

// The configured mirror folder when it is there; a configured one that is not is told (log and
// notice) and gives none.
std::optional<std::filesystem::path> PresentMirror(const std::filesystem::path& settingsFolder, bool tell) {
    const std::optional<std::filesystem::path> folder = SettingsMirror::ConfiguredFolder(settingsFolder);
    if (!folder) return std::nullopt;
    std::error_code ec;
    if (std::filesystem::is_directory(*folder, ec)) return folder;
    if (tell) {
        const std::string text = "No se encuentra la carpeta del espejo de ajustes «" + folder->string() +
                                 "» (¿está desconectada la unidad?): en esta sesión los ajustes no se traen de ella ni "
                                 "se guardan en ella.";
        AppLog::Warning(text);
        core::common::FileNotices::Add(text, {}, core::common::NoticeKind::Other);
    }
    return std::nullopt;
}

}  // namespace

std::mutex& SettingsMirrorService::PushLock() {
    static std::mutex lock;
    return lock;
}

void SettingsMirrorService::PullAtStartup(const std::filesystem::path& settingsFolder) {
    const auto mirror = PresentMirror(settingsFolder, true);
    if (!mirror) return;
    try {
        const int n = SettingsMirror::Pull(*mirror, settingsFolder);
        if (n > 0) AppLog::Info("Ajustes traidos de " + mirror->string() + ": " + std::to_string(n) + " ficheros");
    } catch (...) {
        AppLog::Error("No se pudieron traer los ajustes de " + mirror->string(), std::current_exception());
    }
}

void SettingsMirrorService::Push(const std::filesystem::path& settingsFolder, const std::filesystem::path& mirrorFolder) {
    std::lock_guard lock(PushLock());
    PushLocked(settingsFolder, mirrorFolder);
}

bool SettingsMirrorService::PushIfIdle(const std::filesystem::path& settingsFolder,
                                       const std::filesystem::path& mirrorFolder) {
    std::unique_lock lock(PushLock(), std::try_to_lock);
    if (!lock.owns_lock()) return false;
    PushLocked(settingsFolder, mirrorFolder);
    return true;
}

void SettingsMirrorService::StartPushing(const std::filesystem::path& settingsFolder, QObject& lifetime,
                                         std::chrono::milliseconds interval) {
    const auto mirror = PresentMirror(settingsFolder, false);  // the pull at start-up told a missing one
    if (!mirror) return;
    auto* timer = new QTimer(&lifetime);
    timer->setInterval(static_cast<int>(interval.count()));
    QObject::connect(timer, &QTimer::timeout, [settingsFolder, folder = *mirror] {
        boost::asio::post(core::common::WorkerPool::Shared(), [settingsFolder, folder] { PushIfIdle(settingsFolder, folder); });
    });
    // Raised before the lifetime's children (the timer among them) are deleted. The last push is
    // waited for within LastPushWait: a mirror folder that does not answer is left to it, and said.
    QObject::connect(&lifetime, &QObject::destroyed, [timer, settingsFolder, folder = *mirror] {
        timer->stop();
        const auto pushed = std::make_shared<std::promise<void>>();
        std::future<void> ended = pushed->get_future();
        boost::asio::post(core::common::WorkerPool::Shared(), [settingsFolder, folder, pushed] {
            Push(settingsFolder, folder);
            pushed->set_value();
        });
        if (ended.wait_for(LastPushWait) == std::future_status::ready) return;
        const std::string text = "Los ajustes no se copiaron a tiempo a la carpeta del espejo «" + folder.string() +
                                 "»: la carpeta no responde.";
        AppLog::Warning(text);
        std::cerr << "VeltranoCharts: " << text << std::endl;
    });
    timer->start();
}

}  // namespace vc::app::settings
