#pragma once
// The orders (by tag) the sessions of one Rithmic account placed while the PnL plant was away,
// since it was last lost: no position read before that loss holds their fills. Thread-safe.

#include <mutex>
#include <string>
#include <unordered_set>

namespace vc::rithmic {

class RithmicOrdersPlacedWhileAway {
public:
    void PlantLost() {
        std::lock_guard lock(mutex_);
        tags_.clear();
    }
    void Add(const std::string& tag) {
        std::lock_guard lock(mutex_);
        tags_.insert(tag);
    }
    bool Contains(const std::string& tag) const {
        std::lock_guard lock(mutex_);
        return tags_.contains(tag);
    }

private:
    mutable std::mutex mutex_;
    std::unordered_set<std::string> tags_;
};

}  // namespace vc::rithmic
