#pragma once
// The built-in sounds: fourteen named note tables rendered into 16-bit mono PCM WAV files at
// 44100 Hz, so that the program needs no sound files of its own. Immutable; any thread.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vc::core::sounds {

class BuiltInSounds {
public:
    static constexpr int SampleRate = 44100;
    static constexpr int Peak = 26000;     // the largest sample magnitude
    static constexpr int HeaderBytes = 44;

    // One tone followed by silence. Harmonics multiply the frequency; the k-th is added at 0.5 / k.
    struct Note {
        double Frequency;                  // hertz
        double Duration;                   // seconds of tone
        double Silence = 0;                // seconds of silence after the tone
        std::span<const double> Harmonics = None;
    };

    struct Sound {
        std::string_view Name;
        std::span<const Note> Notes;       // played one after another
    };

    static constexpr std::span<const double> None{};

    // The catalogue, in its fixed order.
    static std::span<const Sound> Catalog() noexcept;
    static std::vector<std::string_view> Names();
    // Whether the catalogue holds the name (compared exactly).
    static bool Exists(std::string_view name) noexcept;

    // The whole WAV file of a catalogue sound. A name missing from the catalogue is the caller's
    // error (an std::invalid_argument).
    static std::vector<std::uint8_t> RenderWav(std::string_view name);

    // The samples of one note, tone then silence, appended to `out`.
    static void RenderNote(const Note& note, std::vector<std::int16_t>& out);
    // The number of samples RenderNote appends.
    static std::size_t SampleCount(const Note& note) noexcept;
};

}  // namespace vc::core::sounds
