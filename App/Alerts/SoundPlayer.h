#pragma once
// Plays a sound choice ("none", "builtin:" + name, "windows:" + file, "file:" + path) through
// the process's ALSA output, and lists the choices a sound selector offers. Built-in sounds are
// rendered once into WAV files in the "sounds" folder of the per-user data folder. Failures are
// silent. UI thread.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/Alerts/SoundChoice.h"

namespace vc::app::alerts {

class AlsaOutput;

class SoundPlayer {
public:
    static constexpr std::string_view DefaultDevice = "default";
    static constexpr std::string_view SoundsFolderName = "sounds";

    // True once the choice resolved to a file that reads as PCM WAV and its sound is queued; false
    // when nothing will play (no file, not PCM WAV, the built-in file cannot be written).
    static bool Play(std::string_view choice);

    // The file of a choice; none for "none", an unknown built-in name, a "file:" whose file does
    // not exist, "windows:" (no Windows sounds folder here) and anything else. The first use of a
    // built-in sound writes its file (through a temporary file and a rename); an existing file is
    // used as it is. File-system errors of that write reach the caller.
    static std::optional<std::filesystem::path> ResolvePath(std::string_view choice);

    // "Sin sonido", every built-in sound in catalogue order, then the current file when given.
    static std::vector<SoundChoice> Choices(const std::optional<std::filesystem::path>& currentFile);

    // The "sounds" folder of the per-user data folder.
    static std::filesystem::path SoundsFolder();

    // The ALSA device sounds go to from now on ("default" until changed). Sounds still queued on
    // the previous device are dropped.
    static void UseDevice(std::string device);
    // Waits until every queued sound has played; false when that takes longer than the timeout.
    static bool WaitUntilPlayed(std::chrono::milliseconds timeout);
};

}  // namespace vc::app::alerts
