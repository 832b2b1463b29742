#pragma once
// Model of the veil that covers a chart while it waits for a connection, a contract and its
// history. Cover runs on the UI thread and DataArrived on the thread that publishes the chart's
// snapshots, so the state sits behind a small lock.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace vc::core::history {

class LoadingState {
public:
    // The longest time the veil stays up.
    static constexpr std::chrono::seconds LongestCover{120};

    bool IsCovering() const;
    std::string Title() const;
    std::string Detail() const;

    // Puts the veil up. With `historyLoadsBeforeCover` the veil waits for a later history load
    // instead of for any candle. Returns whether the veil was already up.
    bool Cover(std::string title, std::string detail = "",
               std::optional<std::int64_t> historyLoadsBeforeCover = std::nullopt);

    // Returns true when this call took the veil down.
    bool DataArrived(int candleCount, std::int64_t historyLoads = 0);

    void Release();

private:
    mutable std::mutex mutex_;
    bool isCovering_ = false;
    std::string title_ = "Cargando...";
    std::string detail_;
    std::optional<std::int64_t> historyLoadsBeforeCover_;
};

}  // namespace vc::core::history
