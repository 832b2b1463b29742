#include "App/Alerts/SoundPlayer.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "App/Alerts/AlsaOutput.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Common/DataFolder.h"
#include "Core/Common/Errors.h"
#include "Core/Common/ThreadName.h"
#include "Core/Sounds/BuiltInSounds.h"
#include "Core/Sounds/SoundEvents.h"
#include "Core/Sounds/WavFile.h"

namespace vc::app::alerts {

using core::sounds::BuiltInSounds;
using core::sounds::SoundEvents;

namespace {

struct Output {
    std::mutex Mutex;
    std::shared_ptr<AlsaOutput> Device;
};

Output& SharedOutput() {
    static Output output;
    return output;
}

std::shared_ptr<AlsaOutput> Device() {
    Output& output = SharedOutput();
    std::lock_guard lock(output.Mutex);
    if (!output.Device) output.Device = std::make_shared<AlsaOutput>(std::string(SoundPlayer::DefaultDevice));
    return output.Device;
}

bool IsFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

using WavBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The built-in sounds rendered so far, and the writer of their files: one thread of its own,
// started on first use, writes them one after another (a slow or stalled disk holds only it).
// Made once and never destroyed, so that the thread never outlives what it uses.
class BuiltInFiles {
public:
    static BuiltInFiles& Process() {
        static BuiltInFiles* const files = new BuiltInFiles();
        return *files;
    }

    // The sound of the name, rendered the first time it is asked for; any thread.
    std::pair<std::shared_ptr<const core::sounds::WavFile>, WavBytes> Rendered(std::string_view name) {
        std::lock_guard lock(mutex_);
        auto it = rendered_.find(std::string(name));
        if (it == rendered_.end()) {
            auto bytes = std::make_shared<const std::vector<std::uint8_t>>(BuiltInSounds::RenderWav(name));
            auto sound = std::make_shared<const core::sounds::WavFile>(core::sounds::WavFile::Parse(*bytes));
            it = rendered_.emplace(std::string(name), std::pair(std::move(sound), std::move(bytes))).first;
        }
        return it->second;
    }

    // Has the file written unless its write is already waiting or under way; a write that fails is
    // tried again by the next play that finds no file, also one that came while it was under way.
    void Write(const std::filesystem::path& path, WavBytes bytes) {
        {
            std::lock_guard lock(mutex_);
            if (const auto [it, added] = writing_.try_emplace(path, false); !added) {
                it->second = true;
                return;
            }
            queue_.emplace_back(path, std::move(bytes));
            if (!started_) {
                started_ = true;
                std::thread([this] { Run(); }).detach();
            }
        }
        wake_.notify_one();
    }

private:
    void Run() {
        core::common::SetCurrentThreadName("Sonidos");
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !queue_.empty(); });
            auto [path, bytes] = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            bool written = true;
            try {
                core::common::AtomicFile::WriteText(
                    path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            } catch (...) {
                written = false;  // not heard of: the sound plays from memory meanwhile
            }
            lock.lock();
            const auto it = writing_.find(path);
            if (!written && std::exchange(it->second, false)) queue_.emplace_back(std::move(path), std::move(bytes));
            else writing_.erase(it);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, std::pair<std::shared_ptr<const core::sounds::WavFile>, WavBytes>, std::less<>> rendered_;
    // The files whose write waits or is under way, each with whether a play asked for it meanwhile.
    std::map<std::filesystem::path, bool> writing_;
    std::deque<std::pair<std::filesystem::path, WavBytes>> queue_;
    bool started_ = false;
};

}  // namespace

std::filesystem::path SoundPlayer::SoundsFolder() {
    return core::common::DataFolder::Root() / std::string(SoundsFolderName);
}

std::optional<std::filesystem::path> SoundPlayer::ResolvePath(std::string_view choice) {
    if (choice.starts_with(SoundEvents::BuiltinPrefix)) {
        const std::string_view name = choice.substr(SoundEvents::BuiltinPrefix.size());
        if (!BuiltInSounds::Exists(name)) return std::nullopt;
        return SoundsFolder() / (std::string(name) + ".wav");
    }
    if (choice.starts_with(SoundEvents::FilePrefix)) {
        std::filesystem::path path(choice.substr(SoundEvents::FilePrefix.size()));
        if (path.empty() || !IsFile(path)) return std::nullopt;
        return path;
    }
    // "windows:" names a file of the Windows system sounds folder, which this system has not.
    return std::nullopt;
}

bool SoundPlayer::Play(std::string_view choice) {
    try {
        const std::optional<std::filesystem::path> path = ResolvePath(choice);
        if (!path) return false;
        std::shared_ptr<const core::sounds::WavFile> sound;
        if (choice.starts_with(SoundEvents::BuiltinPrefix) && !std::filesystem::exists(*path)) {
            // Its file is written off this thread; the sound plays from memory meanwhile.
            BuiltInFiles& files = BuiltInFiles::Process();
            auto [rendered, bytes] = files.Rendered(choice.substr(SoundEvents::BuiltinPrefix.size()));
            files.Write(*path, std::move(bytes));
            sound = std::move(rendered);
        } else {
            sound = std::make_shared<const core::sounds::WavFile>(core::sounds::WavFile::Load(*path));
        }
        Device()->Enqueue(std::move(sound));
        return true;
    } catch (const core::common::Error&) {
        return false;  // unreadable or not PCM WAV
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
}

std::vector<SoundChoice> SoundPlayer::Choices(const std::optional<std::filesystem::path>& currentFile) {
    std::vector<SoundChoice> choices{{"Sin sonido", std::string(SoundEvents::NoSound)}};
    for (std::string_view name : BuiltInSounds::Names())
        choices.push_back({std::string(name), std::string(SoundEvents::BuiltinPrefix) + std::string(name)});
    if (currentFile)
        choices.push_back({"Archivo · " + currentFile->filename().string(),
                           std::string(SoundEvents::FilePrefix) + currentFile->string()});
    return choices;
}

void SoundPlayer::UseDevice(std::string device) {
    std::shared_ptr<AlsaOutput> previous;
    auto next = std::make_shared<AlsaOutput>(std::move(device));
    Output& output = SharedOutput();
    {
        std::lock_guard lock(output.Mutex);
        previous = std::move(output.Device);
        output.Device = std::move(next);
    }
}

bool SoundPlayer::WaitUntilPlayed(std::chrono::milliseconds timeout) { return Device()->WaitIdle(timeout); }

}  // namespace vc::app::alerts
