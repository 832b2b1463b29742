/*
 * Decides under the lock whether a caller joins a stored download or becomes the one that runs it,
 * then waits or downloads with the lock released.
 */
#include "Core/Gamma/SharedDownloads.h"

#include <optional>

namespace vc::core::gamma {

std::string SharedDownloads::Get(const std::string& key, std::chrono::sys_seconds now,
                                 const std::function<std::string()>& download) {
    std::promise<std::string> promise;
    auto failed = std::make_shared<std::atomic<bool>>(false);
    std::optional<std::shared_future<std::string>> shared;
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(key);
        if (it != entries_.end() && now - it->second.Started < life_ && !it->second.Failed->load())
            shared = it->second.Result;
        else
            entries_[key] = Entry{promise.get_future().share(), now, failed};
    }
    if (shared) return shared->get();
    try {
        std::string text = download();
        promise.set_value(text);
        return text;
    } catch (...) {
        // Set before the exception is published, so a waiter that receives it and asks again finds
        // the entry failed and starts a new download.
        failed->store(true);
        promise.set_exception(std::current_exception());
        throw;
    }
}

}  // namespace vc::core::gamma
