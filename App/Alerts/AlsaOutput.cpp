/*
 * Plays queued sounds through ALSA from a single worker thread. Enqueue adds a sound under the
 * mutex and wakes Run, which takes one at a time and hands it to PlayOne; PlayOne opens the
 * device, writes the frames, drains and closes again. The queue and the playing flag share that
 * mutex, so WaitIdle sees both change together.
 */
#include "App/Alerts/AlsaOutput.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>

#include "Core/Common/ThreadName.h"

namespace vc::app::alerts {

namespace {

constexpr unsigned LatencyMicroseconds = 100000;
constexpr int PollMilliseconds = 50;

// ALSA writes its own complaints to the standard error (no card, unknown device); sounds fail
// silently here.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_format_t FormatOf(const core::sounds::WavFile& sound) {
    switch (sound.BitsPerSample) {
        case 8: return SND_PCM_FORMAT_U8;
        case 16: return SND_PCM_FORMAT_S16_LE;
        case 24: return SND_PCM_FORMAT_S24_3LE;
        case 32: return SND_PCM_FORMAT_S32_LE;
        default: return SND_PCM_FORMAT_UNKNOWN;
    }
}

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const noexcept { snd_pcm_close(pcm); }
};

}  // namespace

AlsaOutput::AlsaOutput(std::string device) : device_(std::move(device)) {
    // The ALSA error handler is process-wide, so it is set once, however many outputs are made.
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(&Quiet); });
    // Started in the body, once every member exists, because Run uses the mutex and the queue at
    // once.
    thread_ = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
}

AlsaOutput::~AlsaOutput() {
    thread_.request_stop();
    thread_.join();
}

void AlsaOutput::Enqueue(std::shared_ptr<const core::sounds::WavFile> sound) {
    if (!sound) return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(sound));
    }
    wake_.notify_one();
}

bool AlsaOutput::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return queue_.empty() && !playing_; });
}

void AlsaOutput::Run(std::stop_token stop) {
    core::common::SetCurrentThreadName("sonidos");
    for (;;) {
        std::shared_ptr<const core::sounds::WavFile> sound;
        {
            std::unique_lock lock(mutex_);
            playing_ = false;
            idle_.notify_all();
            // After a stop this still returns true while sounds remain: each is taken and PlayOne
            // drops it at its first stop check, before any write. The thread ends when the queue
            // is empty.
            if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
            sound = std::move(queue_.front());
            queue_.pop_front();
            // Set under the same lock as the pop; otherwise WaitIdle could find the queue empty
            // while this sound has yet to play.
            playing_ = true;
        }
        PlayOne(*sound, stop);
    }
}

void AlsaOutput::PlayOne(const core::sounds::WavFile& sound, const std::stop_token& stop) const {
    const snd_pcm_format_t format = FormatOf(sound);
    const std::size_t frames = sound.Frames();
    if (format == SND_PCM_FORMAT_UNKNOWN || frames == 0) return;

    // Non-blocking throughout, so that a stalled device never holds the thread past a stop.
    snd_pcm_t* raw = nullptr;
    if (snd_pcm_open(&raw, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return;
    std::unique_ptr<snd_pcm_t, PcmCloser> pcm(raw);
    if (snd_pcm_set_params(raw, format, SND_PCM_ACCESS_RW_INTERLEAVED, sound.Channels, sound.SampleRate, 1,
                           LatencyMicroseconds) < 0)
        return;

    const std::uint8_t* data = sound.Data.data();
    const std::size_t frameBytes = sound.FrameBytes();
    std::size_t done = 0;
    while (done < frames) {
        if (stop.stop_requested()) {
            snd_pcm_drop(raw);
            return;
        }
        // Counts frames, not bytes, and may take fewer than offered: with 4-byte frames, done =
        // 1000 resumes at byte 4000.
        const snd_pcm_sframes_t written =
            snd_pcm_writei(raw, data + done * frameBytes, static_cast<snd_pcm_uframes_t>(frames - done));
        if (written >= 0) {
            done += static_cast<std::size_t>(written);
        } else if (written == -EAGAIN) {
            // The buffer is full: wait for room, but at most 50 ms, so the stop check comes round
            // again.
            snd_pcm_wait(raw, PollMilliseconds);
        } else if (snd_pcm_recover(raw, static_cast<int>(written), 1) < 0) {
            // Recovery handles underruns and suspends, and the loop then offers the same frames
            // again; any other error ends the sound.
            return;
        }
    }

    // Let what was written play out, for at most the sound's length and a second more.
    const auto length = std::chrono::milliseconds(frames * 1000 / sound.SampleRate);
    const auto until = std::chrono::steady_clock::now() + length + std::chrono::seconds(1);
    // In non-blocking mode -EAGAIN means samples are still playing; any other result means
    // finished or failed.
    if (snd_pcm_drain(raw) != -EAGAIN) return;
    while (snd_pcm_state(raw) == SND_PCM_STATE_DRAINING && std::chrono::steady_clock::now() < until) {
        if (stop.stop_requested()) break;
        snd_pcm_wait(raw, PollMilliseconds);
        // The wait can return at once while draining; the short sleep keeps this loop from
        // spinning.
        if (snd_pcm_state(raw) == SND_PCM_STATE_DRAINING)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    snd_pcm_drop(raw);
}

}  // namespace vc::app::alerts
