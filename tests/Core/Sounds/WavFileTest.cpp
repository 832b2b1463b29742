/*
 * Builds small WAV files in memory and checks what the parser accepts, skips and rejects. Format
 * and Chunk make the pieces, Riff joins them into a file, and both Put overloads append to the
 * same growing byte vector. Each helper can also produce unusual input, such as a declared size
 * that differs from the body, so one set of helpers serves the valid and the invalid files.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Sounds/BuiltInSounds.h"
#include "Core/Sounds/WavFile.h"

using vc::core::sounds::WavFile;
using Bytes = std::vector<std::uint8_t>;

namespace {

void Put(Bytes& out, std::uint32_t value, int bytes) {
    // Lowest byte first, as RIFF stores numbers: 1000 in 4 bytes becomes E8 03 00 00.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void Put(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// A chunk with its id, declared size and body (padded to an even length).
Bytes Chunk(const std::string& id, const Bytes& body, std::optional<std::uint32_t> declared = std::nullopt) {
    Bytes out;
    Put(out, id);
    // A declared size replaces the real one only in the header, which lets a test claim more data
    // than follows.
    Put(out, declared.value_or(static_cast<std::uint32_t>(body.size())), 4);
    out.insert(out.end(), body.begin(), body.end());
    // The padding byte is not part of the size: the body "abc" declares 3 but takes up 4 bytes,
    // and a reader that ignores this loses its place for the next chunk.
    if (body.size() % 2) out.push_back(0);
    return out;
}

Bytes Format(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    Bytes f;
    Put(f, tag, 2);
    Put(f, channels, 2);
    Put(f, rate, 4);
    // Bytes per second, multiplied before dividing: 48000 * 2 * 24 / 8 = 288000. The next field is
    // the size of a frame, 2 * 24 / 8 = 6.
    Put(f, rate * channels * bits / 8, 4);
    Put(f, channels * bits / 8, 2);
    Put(f, bits, 2);
    return f;
}

Bytes Riff(const std::vector<Bytes>& chunks) {
    Bytes body;
    Put(body, "WAVE");
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes out;
    Put(out, "RIFF");
    // Counts "WAVE" and the chunks, but not "RIFF" or this field itself.
    Put(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(WavFileTest, ReadsTheBuiltInSoundsBackSampleForSample) {
    const Bytes wav = vc::core::sounds::BuiltInSounds::RenderWav("Moneda");
    const WavFile read = WavFile::Parse(wav);
    EXPECT_EQ(read.Channels, 1);
    EXPECT_EQ(read.SampleRate, 44100u);
    EXPECT_EQ(read.BitsPerSample, 16);
    // The samples start after the 44-byte header that RenderWav writes.
    EXPECT_EQ(read.Data, Bytes(wav.begin() + 44, wav.end()));
}

TEST(WavFileTest, SkipsOtherChunksWithTheirPaddingAndKeepsWholeFramesOfAShortDataChunk) {
    const Bytes samples{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // 24-bit stereo: 6-byte frames. An odd "LIST" chunk before "fmt ", a "fact" chunk between.
    const Bytes wav = Riff({Chunk("LIST", {'a', 'b', 'c'}), Chunk("fmt ", Format(1, 2, 48000, 24)),
                            Chunk("fact", {0, 0, 0, 0}), Chunk("data", samples, 1000)});
    const WavFile read = WavFile::Parse(wav);
    EXPECT_EQ(read.Channels, 2);
    EXPECT_EQ(read.SampleRate, 48000u);
    EXPECT_EQ(read.BitsPerSample, 24);
    // The chunk declares 1000 bytes but holds 10. Those make one whole 6-byte frame, and the
    // remaining 4 bytes are dropped.
    EXPECT_EQ(read.Data, Bytes(samples.begin(), samples.begin() + 6));
    EXPECT_EQ(read.Frames(), 1u);
}

TEST(WavFileTest, TheExtensibleFormIsReadWhenItsSubFormatIsPcm) {
    const auto extensible = [](std::uint16_t sub) {
        Bytes f = Format(0xFFFE, 1, 8000, 16);
        // The 22 bytes are those that follow this field: 2 for valid bits, 4 for the mask and 16
        // for the GUID (2 for the tag and 14 for the tail).
        Put(f, 22, 2);          // extra bytes
        Put(f, 16, 2);          // valid bits
        Put(f, 4, 4);           // channel mask
        Put(f, sub, 2);         // sub-format GUID: tag, then the common tail
        for (std::uint8_t b : {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
            f.push_back(b);
        return Riff({Chunk("fmt ", f), Chunk("data", {1, 2})});
    };
    EXPECT_EQ(WavFile::Parse(extensible(1)).Data, (Bytes{1, 2}));
    EXPECT_THROW(WavFile::Parse(extensible(3)), vc::core::common::Error);  // floating point
}

TEST(WavFileTest, WhatIsNotPlayablePcmIsAnError) {
    // Apart from the last two, each file has one thing wrong in an otherwise complete structure,
    // so the error can be put down to it. The short format chunk has 14 bytes, two fewer than
    // Format writes.
    const struct {
        const char* Name;
        Bytes Wav;
    } cases[] = {
        {"no data chunk", Riff({Chunk("fmt ", Format(1, 1, 8000, 8))})},
        {"no format chunk", Riff({Chunk("data", {1, 2})})},
        {"12 bits", Riff({Chunk("fmt ", Format(1, 1, 8000, 12)), Chunk("data", {1, 2})})},
        {"no channels", Riff({Chunk("fmt ", Format(1, 0, 8000, 8)), Chunk("data", {1, 2})})},
        {"format chunk too short", Riff({Chunk("fmt ", Bytes(14, 1)), Chunk("data", {1, 2})})},
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"empty", Bytes{}},
    };
    for (const auto& c : cases) EXPECT_THROW(WavFile::Parse(c.Wav), vc::core::common::Error) << c.Name;
}

}  // namespace
