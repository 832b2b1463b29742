/*
 * Synthesises the built-in sounds from fixed note tables. The Sounds array ties a name to its
 * notes, and FindSound looks it up for Exists and RenderWav. RenderWav adds up SampleCount over
 * the notes, lets RenderNote append their samples to one buffer, then writes a 44-byte header and
 * the samples as little-endian bytes. The tables are constants and rendering fills buffers of the
 * call, so no call depends on an earlier one.
 */
#include "Core/Sounds/BuiltInSounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

namespace vc::core::sounds {

namespace {

constexpr std::array<double, 1> H2{2};
constexpr std::array<double, 2> H23{2, 3};
constexpr std::array<double, 3> Bell{2, 2.76, 5.4};
constexpr std::array<double, 1> Fifth{1.5};

using Note = BuiltInSounds::Note;

// Values run frequency, duration, silence, harmonics. The spans in a Note and a Sound own nothing;
// they point at these constants, which last as long as the program.
constexpr std::array<Note, 1> Clic{{{2200, 0.03}}};
constexpr std::array<Note, 1> Madera{{{420, 0.09, 0, H23}}};
constexpr std::array<Note, 2> Cancelacion{{{587, 0.2, 0, H2}, {440, 0.55, 0, H23}}};
constexpr std::array<Note, 1> Ding{{{1320, 0.45, 0, H2}}};
constexpr std::array<Note, 2> DobleDing{{{1000, 0.14, 0.02, H2}, {1250, 0.3, 0, H2}}};
constexpr std::array<Note, 1> Campana{{{880, 0.9, 0, Bell}}};
constexpr std::array<Note, 2> Moneda{{{988, 0.08, 0, H2}, {1319, 0.45, 0, H2}}};
constexpr std::array<Note, 3> Ascendente{{{600, 0.1}, {800, 0.1}, {1100, 0.22}}};
constexpr std::array<Note, 3> Descendente{{{1100, 0.1}, {800, 0.1}, {560, 0.22}}};
constexpr std::array<Note, 3> Pulso{{{523, 0.14, 0, H2}, {659, 0.14, 0, H2}, {784, 0.3, 0, H2}}};
constexpr std::array<Note, 3> Alerta{{{1000, 0.11, 0.07}, {1000, 0.11, 0.07}, {1000, 0.11}}};
constexpr std::array<Note, 1> Grave{{{196, 0.5, 0, H23}}};
constexpr std::array<Note, 4> Exito{{{659, 0.09, 0, H2}, {784, 0.09, 0, H2}, {988, 0.09, 0, H2}, {1319, 0.3, 0, H23}}};
constexpr std::array<Note, 4> Fallo{{{392, 0.12, 0, Fifth}, {330, 0.12, 0, Fifth}, {262, 0.14, 0, Fifth}, {175, 0.42, 0, Fifth}}};

// The names are keys: SoundEvents writes them after "builtin:", accents included, so renaming an
// entry breaks the defaults that use it.
constexpr std::array<BuiltInSounds::Sound, 14> Sounds{{
    {"Clic", Clic},
    {"Madera", Madera},
    {"Cancelación", Cancelacion},
    {"Ding", Ding},
    {"Doble ding", DobleDing},
    {"Campana", Campana},
    {"Moneda", Moneda},
    {"Ascendente", Ascendente},
    {"Descendente", Descendente},
    {"Pulso", Pulso},
    {"Alerta", Alerta},
    {"Grave", Grave},
    {"Exito", Exito},
    {"Fallo", Fallo},
}};

const BuiltInSounds::Sound* FindSound(std::string_view name) noexcept {
    for (const auto& s : Sounds)
        if (s.Name == name) return &s;
    return nullptr;
}

constexpr double Attack = 176.4;  // samples of the linear rise (4 ms)
constexpr double TwoPi = 6.283185307179586;

// Lowest byte first, whatever the machine's byte order: 44100 (0xAC44) in four bytes gives 44 AC
// 00 00.
void PutLe(std::uint8_t* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::span<const BuiltInSounds::Sound> BuiltInSounds::Catalog() noexcept { return Sounds; }

std::vector<std::string_view> BuiltInSounds::Names() {
    std::vector<std::string_view> names;
    for (const auto& s : Sounds) names.push_back(s.Name);
    return names;
}

bool BuiltInSounds::Exists(std::string_view name) noexcept { return FindSound(name) != nullptr; }

// Tone and silence are truncated apart, as in RenderNote; truncating their sum could give one
// sample more.
std::size_t BuiltInSounds::SampleCount(const Note& note) noexcept {
    return static_cast<std::size_t>(std::trunc(note.Duration * SampleRate)) +
           static_cast<std::size_t>(std::trunc(note.Silence * SampleRate));
}

void BuiltInSounds::RenderNote(const Note& note, std::vector<std::int16_t>& out) {
    const auto tone = static_cast<std::size_t>(std::trunc(note.Duration * SampleRate));
    const auto silence = static_cast<std::size_t>(std::trunc(note.Silence * SampleRate));
    const double divisor = 1.0 + 0.4 * static_cast<double>(note.Harmonics.size());
    const double angular = TwoPi * note.Frequency;
    out.reserve(out.size() + tone + silence);
    for (std::size_t i = 0; i < tone; ++i) {
        const double n = static_cast<double>(i);
        const double t = n / SampleRate;
        // Starts at 0 and rises over the first 176.4 samples, so the tone does not begin with a
        // click, while the decay brings it down to exp(-5), about 0.7 %, by its end.
        const double envelope = std::exp(-5.0 * t / note.Duration) * std::min(1.0, n / Attack);
        double wave = std::sin(angular * t);
        for (std::size_t k = 0; k < note.Harmonics.size(); ++k)
            wave += std::sin(angular * note.Harmonics[k] * t) * 0.5 / static_cast<double>(k + 1);
        // With one harmonic the weights add up to 1.5 against a divisor of 1.4, so the quotient
        // alone is not bounded by 1; the clamp keeps the sample within Peak.
        const double value = std::clamp(wave / divisor * envelope, -1.0, 1.0);
        out.push_back(static_cast<std::int16_t>(std::trunc(value * Peak)));
    }
    out.insert(out.end(), silence, std::int16_t{0});
}

std::vector<std::uint8_t> BuiltInSounds::RenderWav(std::string_view name) {
    const Sound* sound = FindSound(name);
    if (!sound) throw std::invalid_argument("sonido integrado desconocido: " + std::string(name));
    std::size_t count = 0;
    for (const Note& note : sound->Notes) count += SampleCount(note);
    std::vector<std::int16_t> samples;
    samples.reserve(count);
    for (const Note& note : sound->Notes) RenderNote(note, samples);

    const auto dataBytes = static_cast<std::uint32_t>(2 * samples.size());
    std::vector<std::uint8_t> wav(HeaderBytes + dataBytes);
    std::uint8_t* h = wav.data();
    std::copy_n("RIFF", 4, h);
    // The RIFF size leaves out the first 8 bytes: 44 - 8 = 36, plus the data. Grave, 0.5 s without
    // silence, has 22050 samples, so 44100 data bytes and 44136 here.
    PutLe(h + 4, 36 + dataBytes, 4);
    std::copy_n("WAVEfmt ", 8, h + 8);
    PutLe(h + 16, 16, 4);
    // Format 1 is PCM; one channel, the sample rate, the byte rate, 2 bytes per frame and 16 bits
    // per sample follow.
    PutLe(h + 20, 1, 2);
    PutLe(h + 22, 1, 2);
    PutLe(h + 24, SampleRate, 4);
    PutLe(h + 28, SampleRate * 2, 4);
    PutLe(h + 32, 2, 2);
    PutLe(h + 34, 16, 2);
    std::copy_n("data", 4, h + 36);
    PutLe(h + 40, dataBytes, 4);
    std::uint8_t* at = h + HeaderBytes;
    for (std::int16_t s : samples) {
        PutLe(at, static_cast<std::uint16_t>(s), 2);
        at += 2;
    }
    return wav;
}

}  // namespace vc::core::sounds
