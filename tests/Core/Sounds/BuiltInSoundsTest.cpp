/*
 * Checks the built-in sounds byte by byte and sample by sample. The first tests render whole files
 * by name and compare sizes, header fields and a few samples with numbers worked out
 * independently. Le reads the little-endian numbers, and SamplesOf uses it to turn the bytes after
 * the header back into signed samples. Other tests render the catalogue's notes one at a time to
 * check their start and peak, or look up names, which must match exactly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Sounds/BuiltInSounds.h"

using vc::core::sounds::BuiltInSounds;

namespace {

std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    // Starting at the highest byte puts the first byte in the lowest bits: 0x44, 0xAC, 0, 0 reads
    // as 0xAC44, which is 44100.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

std::vector<std::int16_t> SamplesOf(const std::vector<std::uint8_t>& wav) {
    std::vector<std::int16_t> samples;
    // Testing at + 1 means a sample is read only when both its bytes are there, so a file of just
    // the header gives no samples.
    for (std::size_t at = BuiltInSounds::HeaderBytes; at + 1 < wav.size(); at += 2)
        samples.push_back(static_cast<std::int16_t>(Le(wav, at, 2)));
    return samples;
}

TEST(BuiltInSoundsTest, FilesHaveTheSizesOfTheirNotes) {
    // Alerta is three tones and two silences, 14553 + 6174 = 20727 samples, so its file must be 44
    // + 41454 = 41498 bytes.
    const struct {
        const char* Name;
        std::size_t Samples;
    } cases[] = {{"Clic", 1323}, {"Campana", 39690}, {"Cancelación", 33075}, {"Alerta", 3 * 4851 + 2 * 3087}};
    for (const auto& c : cases) {
        const auto wav = BuiltInSounds::RenderWav(c.Name);
        EXPECT_EQ(wav.size(), 44 + 2 * c.Samples) << c.Name;
    }
    EXPECT_EQ(BuiltInSounds::RenderWav("Clic").size(), 2690u);
    EXPECT_EQ(BuiltInSounds::RenderWav("Campana").size(), 79424u);
}

TEST(BuiltInSoundsTest, HeaderIsTheStandardPcmHeader) {
    const auto wav = BuiltInSounds::RenderWav("Clic");
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 2690 - 8 = 2682 = 36 + 2646.
    EXPECT_EQ(Le(wav, 4, 4), 36u + 2646u);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le(wav, 16, 4), 16u);
    EXPECT_EQ(Le(wav, 20, 2), 1u);
    EXPECT_EQ(Le(wav, 22, 2), 1u);
    EXPECT_EQ(Le(wav, 24, 4), 44100u);
    EXPECT_EQ(Le(wav, 28, 4), 88200u);
    EXPECT_EQ(Le(wav, 32, 2), 2u);
    EXPECT_EQ(Le(wav, 34, 2), 16u);
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(Le(wav, 40, 4), 2646u);
}

TEST(BuiltInSoundsTest, SamplesFollowTheEnvelopeAndWave) {
    // Worked by hand from the formula: e = exp(-5 t / d) * min(1, i / 176.4), w / (1 + 0.4 H) * e.
    EXPECT_NEAR(SamplesOf(BuiltInSounds::RenderWav("Clic"))[177], -11673, 1);
    // Index 200 is past the 176.4-sample ramp, so the min factor is 1 and only the exponential
    // still lowers the sample.
    EXPECT_NEAR(SamplesOf(BuiltInSounds::RenderWav("Madera"))[200], -14286, 1);
}

TEST(BuiltInSoundsTest, EveryNoteStartsAtZeroAndStaysWithinThePeak) {
    for (const auto& sound : BuiltInSounds::Catalog()) {
        // Kept across all notes of a sound, so a quiet note passes as long as another one exceeds
        // 10000.
        int loudest = 0;
        for (const auto& note : sound.Notes) {
            std::vector<std::int16_t> samples;
            BuiltInSounds::RenderNote(note, samples);
            ASSERT_EQ(samples.size(), BuiltInSounds::SampleCount(note));
            EXPECT_EQ(samples.front(), 0) << sound.Name;
            for (std::int16_t s : samples) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
        }
        EXPECT_LE(loudest, 26000) << sound.Name;
        EXPECT_GT(loudest, 10000) << sound.Name;
    }
}

TEST(BuiltInSoundsTest, AlertaHasTwoSilencesBetweenItsThreeTones) {
    const auto samples = SamplesOf(BuiltInSounds::RenderWav("Alerta"));
    const std::size_t tone = 4851, silence = 3087;
    // The gaps start at 4851 and at 2 * 4851 + 3087 = 12789.
    for (std::size_t gap : {tone, 2 * tone + silence}) {
        for (std::size_t i = gap; i < gap + silence; ++i) ASSERT_EQ(samples[i], 0) << i;
        EXPECT_NE(samples[gap - 2], 0);
        EXPECT_NE(samples[gap + silence + 1], 0);  // the next tone is under way (its first sample is 0)
    }
}

TEST(BuiltInSoundsTest, CatalogueNamesAreExactAndInOrder) {
    const std::vector<std::string_view> names = BuiltInSounds::Names();
    // An assertion rather than an expectation, because names[2] below needs the entries to exist.
    ASSERT_EQ(names.size(), 14u);
    EXPECT_EQ(names.front(), "Clic");
    EXPECT_EQ(names[2], "Cancelación");
    EXPECT_EQ(names.back(), "Fallo");
    EXPECT_TRUE(BuiltInSounds::Exists("Doble ding"));
    // Neither a different case nor a missing accent is forgiven.
    EXPECT_FALSE(BuiltInSounds::Exists("clic"));
    EXPECT_FALSE(BuiltInSounds::Exists("Cancelacion"));
    EXPECT_THROW(BuiltInSounds::RenderWav("Nada"), std::invalid_argument);
}

}  // namespace
