/*
 * Plays sounds through SoundPlayer into a file instead of a sound card and compares the bytes that
 * arrive with the samples expected. Play reports whether a choice resolved to a sound and leaves
 * the playing to the background, so results are read through Played, which waits first. Built-in
 * sounds are also saved as WAV files in the per-user sounds folder, and several tests follow when
 * that file is written, reused or given up. The device and XDG_CONFIG_HOME belong to the whole
 * process; the fixture sets them for each test and puts them back once playing has ended.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "App/Alerts/SoundPlayer.h"
#include "Core/Sounds/BuiltInSounds.h"
#include "Support/Eventually.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

using namespace std::chrono;
using vc::app::alerts::SoundChoice;
using vc::app::alerts::SoundPlayer;
using vc::core::sounds::BuiltInSounds;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

// Appends the low bytes of value, lowest first, as RIFF stores numbers: 22050 (0x5622) in 4 bytes
// becomes 22 56 00 00. At most 4 bytes, since a shift by 32 is undefined.
void Put(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// A WAV file: a "LIST" chunk, then "fmt " with the format tag, channels, rate and bits, then data.
std::string Wav(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, const std::string& data) {
    // The body starts at WAVE because the RIFF size counts everything after the size field itself.
    std::string body = "WAVE";
    // This 12-byte chunk pushes the samples to byte 56, so a reader that takes a fixed 44-byte
    // header for granted would play the wrong bytes.
    body += "LIST";
    Put(body, 4, 4);
    body += "INFO";
    body += "fmt ";
    Put(body, 16, 4);
    Put(body, tag, 2);
    Put(body, channels, 2);
    Put(body, rate, 4);
    // Bytes per second, then bytes per frame: 8-bit stereo at 22050 Hz gives 44100 and 2.
    Put(body, rate * channels * bits / 8, 4);
    Put(body, channels * bits / 8, 2);
    Put(body, bits, 2);
    body += "data";
    Put(body, static_cast<std::uint32_t>(data.size()), 4);
    body += data;
    std::string out = "RIFF";
    Put(out, static_cast<std::uint32_t>(body.size()), 4);
    return out + body;
}

// A fixed pattern (11, 48, 85, ...) that goes through all 256 byte values before it repeats, so
// lost, shifted or converted samples show up in a comparison.
std::string Tone(std::size_t bytes) {
    std::string data;
    for (std::size_t i = 0; i < bytes; ++i) data.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    return data;
}

// Sounds go to ALSA's "file" device (the null sink writing what it gets to a file), and the
// per-user data folder is a fresh folder of the test.
class SoundPlayerTest : public ::testing::Test {
protected:
    SoundPlayerTest() {
        // Copied before setenv, which may invalidate the pointer from getenv. If it stays empty,
        // the variable was not set and the destructor removes it.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldHome_ = old;
        ::setenv("XDG_CONFIG_HOME", home_.Path().c_str(), 1);
        // With the raw format ALSA writes bare samples without a header, so the file can be
        // compared directly with a WAV's data.
        SoundPlayer::UseDevice("file:'" + Output().string() + "',raw");
    }
    ~SoundPlayerTest() override {
        // A sound still playing would otherwise meet the changed device or the removed folders.
        EXPECT_TRUE(SoundPlayer::WaitUntilPlayed(seconds(10)));
        SoundPlayer::UseDevice(std::string(SoundPlayer::DefaultDevice));
        if (oldHome_) ::setenv("XDG_CONFIG_HOME", oldHome_->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
    }
    fs::path Output() const { return folder_.Path() / "out.raw"; }
    // What the latest play sent to the device; a second play replaces the output of the first. The
    // placeholder tells a device that was never opened from one that got no samples.
    std::string Played() {
        EXPECT_TRUE(SoundPlayer::WaitUntilPlayed(seconds(10)));
        return fs::exists(Output()) ? vc::test::ReadAll(Output()) : std::string("(nada)");
    }
    fs::path Sounds() const { return home_.Path() / "VeltranoCharts" / "sounds"; }

    vc::test::TempFolder home_;
    vc::test::TempFolder folder_;
    std::optional<std::string> oldHome_;
};

TEST_F(SoundPlayerTest, ABuiltInSoundReachesTheDeviceSampleForSample) {
    EXPECT_TRUE(SoundPlayer::Play("builtin:Clic"));
    const Bytes wav = BuiltInSounds::RenderWav("Clic");
    // The rendered WAV has a 44-byte header; only the samples after it reach the device.
    EXPECT_EQ(Played(), std::string(wav.begin() + 44, wav.end()));
    EXPECT_EQ(Played().size(), 2646u);
}

TEST_F(SoundPlayerTest, AFileOfAnotherFormatIsPlayedInItsOwnFormat) {
    const std::string data = Tone(2 * 2205);  // 8-bit stereo, 22050 Hz: 0.1 s
    const fs::path file = folder_.Path() / "propio.wav";
    vc::test::WriteAll(file, Wav(1, 2, 22050, 8, data));
    EXPECT_TRUE(SoundPlayer::Play("file:" + file.string()));
    EXPECT_EQ(Played(), data);
}

TEST_F(SoundPlayerTest, TheFirstPlayOfABuiltInSoundWritesItsFileWhichLaterPlaysAsItIs) {
    const fs::path campana = Sounds() / "Campana.wav";
    fs::create_directories(Sounds());
    vc::test::WriteAll(Sounds() / "Campana.wav.tmp", "resto de un corte");  // left by an earlier crash
    EXPECT_TRUE(SoundPlayer::Play("builtin:Campana"));
    ASSERT_TRUE(vc::test::Eventually([&] { return fs::exists(campana); }));
    // Checked as soon as the name appears, so the file must already be complete by then: 79,380
    // bytes of samples and the 44-byte header.
    EXPECT_EQ(fs::file_size(campana), 79424u);
    EXPECT_FALSE(fs::exists(Sounds() / "Campana.wav.tmp"));
    const Bytes wav = BuiltInSounds::RenderWav("Campana");
    EXPECT_EQ(vc::test::ReadAll(campana), std::string(wav.begin(), wav.end()));
    EXPECT_EQ(Played().size(), 79380u);

    // Someone replaces the file: it is never rendered again, it plays as it is.
    const std::string data = Tone(640);
    vc::test::WriteAll(campana, Wav(1, 1, 8000, 16, data));
    EXPECT_TRUE(SoundPlayer::Play("builtin:Campana"));
    EXPECT_EQ(Played(), data);
    EXPECT_EQ(vc::test::ReadAll(campana), Wav(1, 1, 8000, 16, data));
}

TEST_F(SoundPlayerTest, ChoicesThatDoNotResolveToPcmWavPlayNothing) {
    const fs::path deleted = folder_.Path() / "borrado.wav";
    vc::test::WriteAll(deleted, Wav(1, 1, 8000, 8, Tone(100)));
    fs::remove(deleted);
    const fs::path text = folder_.Path() / "texto.wav";
    vc::test::WriteAll(text, "esto no es un sonido");
    const fs::path mp3 = folder_.Path() / "comprimido.wav";
    // Well formed except for its format tag: 0x55 is not 1, the tag of PCM.
    vc::test::WriteAll(mp3, Wav(0x55, 2, 44100, 16, Tone(400)));
    const fs::path cut = folder_.Path() / "cortado.wav";
    // 30 bytes end inside the size field of the fmt chunk: 12 of RIFF header, 12 of LIST, 4 of the
    // name and 2 of the size.
    vc::test::WriteAll(cut, Wav(1, 1, 8000, 8, Tone(100)).substr(0, 30));

    for (const std::string choice :
         {std::string("none"), std::string(), std::string("builtin:Nada"), std::string("builtin:clic"),
          "file:" + deleted.string(), std::string("file:"), std::string("windows:Windows Ding.wav"),
          "file:" + text.string(), "file:" + mp3.string(), "file:" + cut.string(), "FILE:" + text.string()}) {
        EXPECT_FALSE(SoundPlayer::Play(choice)) << choice;
    }
    EXPECT_EQ(Played(), "(nada)");  // the device was never even opened
    // A refused built-in name must not create the folder either.
    EXPECT_FALSE(fs::exists(Sounds()));
}

TEST_F(SoundPlayerTest, ABuiltInSoundWhoseFileCannotBeWrittenStillPlaysFromMemory) {
    fs::create_directories(home_.Path() / "VeltranoCharts");
    // A plain file in the folder's place makes creating the folder, and any file in it, fail.
    vc::test::WriteAll(Sounds(), "un archivo donde iría la carpeta");
    const Bytes wav = BuiltInSounds::RenderWav("Ding");
    for (int play = 0; play < 2; ++play) {
        EXPECT_TRUE(SoundPlayer::Play("builtin:Ding"));
        EXPECT_EQ(Played(), std::string(wav.begin() + 44, wav.end())) << play;
    }
    EXPECT_EQ(vc::test::ReadAll(Sounds()), "un archivo donde iría la carpeta");
}

// A disk that does not answer (here the temporary file is a pipe nobody reads): the first play
// returns at once and is heard from memory; the file is written once the disk answers.
TEST_F(SoundPlayerTest, TheFirstPlayOfABuiltInSoundNeverWaitsForItsFile) {
    fs::create_directories(Sounds());
    const fs::path held = Sounds() / "Campana.wav.tmp";
    // Opening a pipe for writing blocks until somebody opens it for reading, which holds up
    // whoever writes the temporary file.
    ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
    std::promise<void> letGo;
    std::atomic<bool> released{false};
    // Waits for letGo, but 5 s at most: if Play itself hung on the pipe, this would free it, and
    // released would then be true at the check after Play.
    std::thread reader([&, told = letGo.get_future()] {
        told.wait_for(seconds(5));
        released = true;
        // Reads what comes until the writer closes the pipe, for a bounded time.
        const int fd = ::open(held.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return;
        const auto end = steady_clock::now() + seconds(20);
        char buffer[8192];
        // Until a writer opens the pipe, read returns 0 just as at its end, so 0 ends the loop
        // only after some bytes have come.
        for (bool writerCame = false; steady_clock::now() < end;) {
            pollfd wait{fd, POLLIN, 0};
            ::poll(&wait, 1, 50);
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) writerCame = true;
            if (n == 0 && writerCame) break;
        }
        ::close(fd);
    });
    EXPECT_TRUE(SoundPlayer::Play("builtin:Campana"));
    EXPECT_FALSE(released) << "the play waited for the sound's file";
    const Bytes wav = BuiltInSounds::RenderWav("Campana");
    // The whole sound is heard while the pipe still blocks the write, so it cannot come from the
    // file.
    EXPECT_EQ(Played(), std::string(wav.begin() + 44, wav.end()));
    letGo.set_value();
    reader.join();

    // The write into the pipe could not be made durable: no file, and the next play writes it.
    ASSERT_TRUE(vc::test::Eventually([&] { return !fs::exists(held); }));
    // With the temporary file gone and no final one, it was deleted and not renamed.
    EXPECT_FALSE(fs::exists(Sounds() / "Campana.wav"));
    EXPECT_TRUE(SoundPlayer::Play("builtin:Campana"));
    ASSERT_TRUE(vc::test::Eventually([&] { return fs::exists(Sounds() / "Campana.wav"); }));
    EXPECT_EQ(vc::test::ReadAll(Sounds() / "Campana.wav"), std::string(wav.begin(), wav.end()));
}

TEST_F(SoundPlayerTest, WithoutASoundCardTheNullDeviceTakesTheSoundAndAMissingDeviceIsSkipped) {
    // No sound card here: "default" cannot be opened; the sound is dropped without a wait.
    for (const char* device : {"null", "default", "hw:7,0"}) {
        SoundPlayer::UseDevice(device);
        // True says that the choice resolved to a sound, not that the device could be opened.
        EXPECT_TRUE(SoundPlayer::Play("builtin:Campana")) << device;
        EXPECT_TRUE(SoundPlayer::WaitUntilPlayed(seconds(5))) << device;
    }
}

TEST_F(SoundPlayerTest, ChoicesListTheBuiltInSoundsAndTheCurrentFile) {
    const auto names = BuiltInSounds::Names();
    // Without a current file the list ends with the last built-in sound; with one, an extra entry
    // shows the bare file name and holds the full path.
    const struct {
        std::optional<fs::path> Current;
        std::optional<SoundChoice> Last;
    } cases[] = {
        {std::nullopt, SoundChoice{"Fallo", "builtin:Fallo"}},
        {fs::path("/home/ana/Sonidos/aviso corto.wav"),
         SoundChoice{"Archivo · aviso corto.wav", "file:/home/ana/Sonidos/aviso corto.wav"}},
    };
    for (const auto& c : cases) {
        const std::vector<SoundChoice> choices = SoundPlayer::Choices(c.Current);
        // One entry for no sound, one per built-in name, and one more for a current file. The
        // first entry shifts the built-in sounds by one, so choices[3] is the third of them.
        ASSERT_EQ(choices.size(), 1 + names.size() + (c.Current ? 1 : 0));
        EXPECT_EQ(choices.front(), (SoundChoice{"Sin sonido", "none"}));
        EXPECT_EQ(choices[3], (SoundChoice{"Cancelación", "builtin:Cancelación"}));
        EXPECT_EQ(choices.back(), *c.Last);
    }
}

}  // namespace
