#include "App/Alerts/SoundPlayer.h"

#include <memory>
#include <mutex>
#include <system_error>

#include "App/Alerts/AlsaOutput.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Common/DataFolder.h"
#include "Core/Common/Errors.h"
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

}  // namespace

std::filesystem::path SoundPlayer::SoundsFolder() {
    return core::common::DataFolder::Root() / std::string(SoundsFolderName);
}

std::optional<std::filesystem::path> SoundPlayer::ResolvePath(std::string_view choice) {
    if (choice.starts_with(SoundEvents::BuiltinPrefix)) {
        const std::string_view name = choice.substr(SoundEvents::BuiltinPrefix.size());
        if (!BuiltInSounds::Exists(name)) return std::nullopt;
        const std::filesystem::path path = SoundsFolder() / (std::string(name) + ".wav");
        if (!std::filesystem::exists(path)) {
            const std::vector<std::uint8_t> wav = BuiltInSounds::RenderWav(name);
            core::common::AtomicFile::WriteText(
                path, std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()));
        }
        return path;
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
        auto sound = std::make_shared<const core::sounds::WavFile>(core::sounds::WavFile::Load(*path));
        Device()->Enqueue(std::move(sound));
        return true;
    } catch (const core::common::Error&) {
        return false;  // unreadable, not PCM WAV, or the built-in file could not be written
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
