#pragma once
// Draw times of every chart frame in milliseconds, appended by render threads, read by the
// measurement mode. Appending holds a short lock around one push into reserved room.

#include <cstddef>
#include <mutex>
#include <vector>

namespace vc::core::diagnostics {

class RenderStats {
public:
    RenderStats() { samples_.reserve(1 << 16); }

    void Append(double milliseconds) {
        std::lock_guard lock(mutex_);
        samples_.push_back(milliseconds);
    }
    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return samples_.size();
    }
    // A copy of the samples from index `from` on.
    std::vector<double> From(std::size_t from) const {
        std::lock_guard lock(mutex_);
        if (from >= samples_.size()) return {};
        return {samples_.begin() + static_cast<std::ptrdiff_t>(from), samples_.end()};
    }

private:
    mutable std::mutex mutex_;
    std::vector<double> samples_;
};

}  // namespace vc::core::diagnostics
