#pragma once
// Plays PCM sounds on one ALSA device, one after another, on a thread of its own. "default"
// reaches the desktop's sound server (PipeWire or PulseAudio) or the first card; "null" and
// "file:…" need no sound card. A device that cannot be opened or fails part-way is skipped
// silently: a sound that cannot be played is simply not heard. Any thread may queue.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "Core/Sounds/WavFile.h"

namespace vc::app::alerts {

class AlsaOutput {
public:
    explicit AlsaOutput(std::string device);
    // Drops what is still queued, cuts the sound playing short and ends the thread.
    ~AlsaOutput();

    AlsaOutput(const AlsaOutput&) = delete;
    AlsaOutput& operator=(const AlsaOutput&) = delete;

    const std::string& Device() const noexcept { return device_; }

    // Queues the sound behind the ones waiting.
    void Enqueue(std::shared_ptr<const core::sounds::WavFile> sound);

    // Waits until the queue is empty and nothing plays; false when that takes longer.
    bool WaitIdle(std::chrono::milliseconds timeout);

private:
    void Run(std::stop_token stop);
    void PlayOne(const core::sounds::WavFile& sound, const std::stop_token& stop) const;

    std::string device_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable idle_;
    std::deque<std::shared_ptr<const core::sounds::WavFile>> queue_;
    bool playing_ = false;
    std::jthread thread_;
};

}  // namespace vc::app::alerts
