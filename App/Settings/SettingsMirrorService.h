#pragma once
// Keeps the settings folder in step with the mirror folder of this machine (SettingsMirror): a pull
// at start-up, before the preferences are read, then a push every 60 s on a worker thread and a
// last one when the application's lifetime ends, on a worker thread too and waited for within
// LastPushWait (a mirror folder that does not answer is said on the log and the standard error).
// Pushes never overlap: a timer push that finds another under way is skipped, the last push waits
// for it. Failures are logged (a push failing
// the same way as the last one is not logged again) and swallowed; the mirror never shows anything
// itself (a mirror file that does not read is a FileNotices notice). The mirror folder is decided
// at each of the two calls, and used only while it is there: a configured folder that is missing
// (its drive not mounted, or unplugged during the run) is never made again, and is told to the
// user as a FileNotices notice, at start-up and when a push finds it gone.

#include <chrono>
#include <filesystem>
#include <mutex>

class QObject;

namespace vc::app::settings {

class SettingsMirrorService {
public:
    static constexpr std::chrono::seconds PushInterval{60};
    // The longest the end of the lifetime waits for the last push.
    static constexpr std::chrono::seconds LastPushWait{3};

    static void PullAtStartup(const std::filesystem::path& settingsFolder);
    // Without a mirror folder nothing starts. Otherwise a timer owned by `lifetime` pushes every
    // PushInterval; when `lifetime` is destroyed the timer stops and one more push runs there.
    static void StartPushing(const std::filesystem::path& settingsFolder, QObject& lifetime,
                             std::chrono::milliseconds interval = PushInterval);
    // One push, waiting for a push under way to finish first.
    static void Push(const std::filesystem::path& settingsFolder, const std::filesystem::path& mirrorFolder);
    // One push unless another is under way; false when skipped.
    static bool PushIfIdle(const std::filesystem::path& settingsFolder, const std::filesystem::path& mirrorFolder);

    // Held by every push.
    static std::mutex& PushLock();
};

}  // namespace vc::app::settings
