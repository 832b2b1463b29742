#pragma once
// A PCM WAV file read into memory: its sample format and its sample bytes, ready for a sound
// device. Integer PCM only (format 1, or the extensible form with the PCM sub-format), 8, 16, 24
// or 32 bits per sample.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace vc::core::sounds {

struct WavFile {
    static constexpr std::uint16_t PcmFormat = 1;
    static constexpr std::uint16_t ExtensibleFormat = 0xFFFE;

    std::uint16_t Channels = 0;
    std::uint32_t SampleRate = 0;
    std::uint16_t BitsPerSample = 0;
    std::vector<std::uint8_t> Data;  // whole frames, interleaved, little-endian (8-bit unsigned)

    std::uint32_t FrameBytes() const noexcept { return Channels * (BitsPerSample / 8u); }
    std::size_t Frames() const noexcept { return FrameBytes() ? Data.size() / FrameBytes() : 0; }

    // Reads the RIFF chunks: "fmt " must describe integer PCM, "data" holds the samples; other
    // chunks are skipped. A data chunk longer than the file keeps the frames present. Anything
    // else (not RIFF/WAVE, another format, a chunk cut short, no "fmt " or no "data") raises an
    // Error with a Spanish message.
    static WavFile Parse(std::span<const std::uint8_t> bytes);
    // The file at the path; an Error also when it cannot be read.
    static WavFile Load(const std::filesystem::path& path);
};

}  // namespace vc::core::sounds
