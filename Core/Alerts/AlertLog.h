#pragma once
// The alerts raised during the run, newest first, at most MaxEntries. Kept in memory only.
// Any thread may record, read or clear; Changed is raised on that thread after the lock is
// released, and listeners marshal to the UI thread themselves.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "Core/Alerts/AlertEntry.h"

namespace vc::core::alerts {

class AlertLog {
public:
    static constexpr size_t MaxEntries = 200;

    // A copy of the entries, newest first.
    std::vector<AlertEntry> Entries() const;

    // Inserts an entry at the front (now when no time is given) and drops the entries beyond
    // MaxEntries.
    void Record(std::string symbol, std::string message,
                std::optional<std::chrono::system_clock::time_point> time = std::nullopt);

    void Clear();

    boost::signals2::signal<void()> Changed;

private:
    mutable std::mutex gate_;
    std::vector<AlertEntry> entries_;
};

}  // namespace vc::core::alerts
