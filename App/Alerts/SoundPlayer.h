#pragma once
// Plays a sound choice ("none", "builtin:" + name, "windows:" + file, "file:" + path) through
// the process's ALSA output, and lists the choices a sound selector offers. Built-in sounds are
// rendered once into WAV files in the "sounds" folder of the per-user data folder, written off the
// UI thread; until its file is there a built-in sound plays from memory. Failures are silent.
// UI thread.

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

    // True once the choice resolved to a sound that reads as PCM WAV and it is queued; false when
    // nothing will play (no file, not PCM WAV). The first play of a built-in sound without its file
    // has the file written in the background (through a temporary file and a rename; a failure is
    // silent and tried again at the next play) and plays the sound from memory; an existing file
    // is played as it is.
    static bool Play(std::string_view choice);

    // The file of a choice; none for "none", an unknown built-in name, a "file:" whose file does
    // not exist, "windows:" (no Windows sounds folder here) and anything else. A built-in sound's
    // file may not be written yet.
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
