#pragma once
// The process-wide switch that hides money amounts on screen (for example while the screen is
// shared). Not persisted: every run starts with amounts shown. Painting on any thread reads
// Hidden without a lock; Set raises Changed on the calling thread when the value changes.

#include <atomic>

#include <boost/signals2/signal.hpp>

namespace vc::core::common {

class AmountPrivacy {
public:
    static bool Hidden() noexcept { return hidden_.load(std::memory_order_relaxed); }
    static void Set(bool hidden);

    // Subscribing and unsubscribing are safe from any thread.
    static boost::signals2::signal<void()>& Changed();

    // The text written in place of a hidden amount.
    static constexpr const char* Mask = "••••";

private:
    static inline std::atomic<bool> hidden_{false};
};

}  // namespace vc::core::common
