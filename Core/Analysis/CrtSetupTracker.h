#pragma once
// Lets the chart window report each candle-range setup once: a setup is known by its range and
// sweep candles and its direction, which recomputed results keep.

#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

#include "Core/Analysis/CrtResult.h"

namespace vc::core::analysis {

class CrtSetupTracker {
public:
    struct Key {
        double RangeTime;
        double SweepTime;
        std::int32_t Direction;

        bool operator==(const Key& o) const noexcept {
            return common::SameDouble(RangeTime, o.RangeTime) && common::SameDouble(SweepTime, o.SweepTime) &&
                   Direction == o.Direction;
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };
    using KeySet = std::unordered_set<Key, KeyHash>;

    // In input order, the results of this status whose key is not in `seen` yet; their keys are
    // added to it. Results of other statuses are neither returned nor recorded.
    static std::vector<CrtResult> Fresh(std::span<const CrtResult> results, CrtStatus status, KeySet& seen);

    std::vector<CrtResult> NewPending(std::span<const CrtResult> results) {
        return Fresh(results, CrtStatus::Pending, pendingSeen_);
    }
    std::vector<CrtResult> NewConfirmed(std::span<const CrtResult> results) {
        return Fresh(results, CrtStatus::Confirmed, confirmedSeen_);
    }

    // Records every current pending and confirmed setup as seen, reporting nothing.
    void IgnoreCurrent(std::span<const CrtResult> results) {
        NewPending(results);
        NewConfirmed(results);
    }

private:
    KeySet pendingSeen_;
    KeySet confirmedSeen_;
};

}  // namespace vc::core::analysis
