/*
 * Reduces the flush results of recording claims to changes of state: the two callbacks handed to a
 * claim lead to the two handlers, which share one flag under the mutex, so repeated failures or
 * repeated writes raise nothing new.
 */
#include "App/Feeds/RecordingWatch.h"

#include "App/Feeds/RecordingClaim.h"
#include "Storage/StorageFailure.h"

namespace vc::app::feeds {

std::shared_ptr<RecordingClaim> RecordingWatch::Claim(std::shared_ptr<storage::TickStore> store,
                                                      const std::string& symbol,
                                                      std::shared_ptr<core::market::FeedClock> feed) {
    return RecordingClaim::Make(std::move(store), symbol,
                                {[this, symbol](const std::exception_ptr& error) { Failed(symbol, error); },
                                 [this, symbol] { Wrote(symbol); }},
                                std::move(feed));
}

// Raised under the lock, so that the two never arrive in the other order.
void RecordingWatch::Failed(const std::string& symbol, const std::exception_ptr& error) {
    std::lock_guard lock(mutex_);
    // For two failed flushes followed by two that write, Changed is raised twice: at the first
    // failure and at the first write.
    if (failing_) return;
    failing_ = true;
    Changed(symbol, storage::StorageFailureReason(error));
}

void RecordingWatch::Wrote(const std::string& symbol) {
    std::lock_guard lock(mutex_);
    if (!failing_) return;
    failing_ = false;
    Changed(symbol, std::string());
}

}  // namespace vc::app::feeds
