/*
 * Guards one list with a mutex; writers leave the locked block before raising Changed, so a
 * listener can call Entries without deadlocking.
 */
#include "Core/Alerts/AlertLog.h"

namespace vc::core::alerts {

std::vector<AlertEntry> AlertLog::Entries() const {
    std::lock_guard lock(gate_);
    return entries_;
}

void AlertLog::Record(std::string symbol, std::string message, std::optional<std::chrono::system_clock::time_point> time) {
    {
        std::lock_guard lock(gate_);
        entries_.insert(entries_.begin(),
                        AlertEntry{time.value_or(std::chrono::system_clock::now()), std::move(symbol), std::move(message)});
        // Position follows insertion, not the given time: a 201st entry pushes out the one
        // recorded first.
        if (entries_.size() > MaxEntries) entries_.resize(MaxEntries);
    }
    Changed();
}

void AlertLog::Clear() {
    {
        std::lock_guard lock(gate_);
        entries_.clear();
    }
    Changed();
}

}  // namespace vc::core::alerts
