#pragma once
// Downloads shared by key for a while: whoever asks for a key whose download started less than
// `life` ago gets that same download (running or finished) unless it failed; otherwise the caller
// starts a new one on its own thread and stores it. The lock is held only for the look-up and the
// store, never across a download.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vc::core::gamma {

class SharedDownloads {
public:
    explicit SharedDownloads(std::chrono::seconds life) : life_(life) {}

    std::string Get(const std::string& key, std::chrono::sys_seconds now, const std::function<std::string()>& download);

private:
    struct Entry {
        std::shared_future<std::string> Result;
        std::chrono::sys_seconds Started;
        std::shared_ptr<std::atomic<bool>> Failed;
    };

    std::chrono::seconds life_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;  // replaced, never removed
};

}  // namespace vc::core::gamma
