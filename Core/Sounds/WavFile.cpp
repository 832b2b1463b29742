/*
 * Turns the bytes of a RIFF/WAVE file into a format description and a copy of its sample bytes.
 * Load reads the file and hands it to Parse, which walks the chunks, validates "fmt " when it
 * meets it and remembers where the samples lie. Missing parts are judged after the walk, so chunks
 * may come in different orders.
 */
#include "Core/Sounds/WavFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/Errors.h"

namespace vc::core::sounds {

namespace {

using common::Error;

// The tail of the extensible form's sub-format GUID shared by every KSDATAFORMAT_SUBTYPE_* value.
constexpr std::array<std::uint8_t, 14> GuidTail{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Builds the value from the highest byte down, so the result does not depend on the host's byte
// order or on alignment. The caller must ensure that the bytes are there, and at most four fit.
std::uint32_t Le(const std::uint8_t* at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

// The tag must have four characters. Input too short gives false, so a match of "WAVE" at 8 also
// proves that the 12 header bytes exist.
bool Is(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
    return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, tag.data(), 4) == 0;
}

}  // namespace

WavFile WavFile::Parse(std::span<const std::uint8_t> bytes) {
    if (!Is(bytes, 0, "RIFF") || !Is(bytes, 8, "WAVE")) throw Error("El archivo no es un sonido WAV.");
    WavFile wav;
    bool haveFormat = false;
    std::optional<std::span<const std::uint8_t>> data;
    std::size_t at = 12;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8) throw Error("El archivo WAV está cortado.");
        const std::uint8_t* header = bytes.data() + at;
        const std::uint32_t size = Le(header + 4, 4);
        const std::size_t body = at + 8;
        const std::size_t available = bytes.size() - body;
        if (Is(bytes, at, "fmt ")) {
            // The fields read below end at offset 16, so a smaller or truncated chunk must be
            // rejected before they are touched.
            if (size < 16 || available < size) throw Error("El archivo WAV está cortado.");
            const std::uint8_t* f = bytes.data() + body;
            std::uint16_t format = static_cast<std::uint16_t>(Le(f, 2));
            // The sub-format GUID fills offsets 24 to 39, hence the minimum of 40: its first two
            // bytes carry the format code and the other 14 must equal GuidTail.
            if (format == ExtensibleFormat && size >= 40 &&
                std::equal(GuidTail.begin(), GuidTail.end(), f + 26))
                format = static_cast<std::uint16_t>(Le(f + 24, 2));
            if (format != PcmFormat) throw Error("El sonido WAV no está en PCM.");
            wav.Channels = static_cast<std::uint16_t>(Le(f + 2, 2));
            wav.SampleRate = Le(f + 4, 4);
            wav.BitsPerSample = static_cast<std::uint16_t>(Le(f + 14, 2));
            const std::uint32_t blockAlign = Le(f + 12, 2);
            const bool bitsOk = wav.BitsPerSample == 8 || wav.BitsPerSample == 16 || wav.BitsPerSample == 24 ||
                                wav.BitsPerSample == 32;
            // The declared frame size must match tightly packed samples: 16-bit stereo needs 2 * 2
            // = 4. Padded layouts are refused.
            if (wav.Channels == 0 || wav.SampleRate == 0 || !bitsOk || blockAlign != wav.FrameBytes())
                throw Error("El formato del sonido WAV no se puede reproducir.");
            haveFormat = true;
        } else if (Is(bytes, at, "data")) {
            // The first data chunk wins, and its span is clamped to the bytes present.
            if (!data) data = bytes.subspan(body, std::min<std::size_t>(size, available));
            if (size >= available) break;  // the data runs to the end of the file
        }
        if (size >= available) break;
        // RIFF pads odd chunks to an even length: a body at 20 with size 5 puts the next header at
        // 26.
        at = body + size + (size & 1u);
    }
    if (!haveFormat) throw Error("Al archivo WAV le falta la descripción del formato.");
    if (!data) throw Error("El archivo WAV no tiene muestras.");
    // Drops a trailing partial frame: 10 bytes with 4-byte frames keep 8. The divisor is not zero
    // once a format has been accepted.
    const std::size_t whole = data->size() / wav.FrameBytes() * wav.FrameBytes();
    wav.Data.assign(data->begin(), data->begin() + static_cast<std::ptrdiff_t>(whole));
    return wav;
}

WavFile WavFile::Load(const std::filesystem::path& path) {
    const std::string text = common::AtomicFile::ReadText(path);
    return Parse(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace vc::core::sounds
