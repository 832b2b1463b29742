#pragma once
// The MES contracts a hedge account holds short, counted from the broker's execution reports of
// hedge orders: each execution is applied once (the last RememberedExecutions identifiers are
// remembered), sells add, buys subtract, and the count stays within 0 and
// HedgeRealState::MaxOpenContracts. Not thread-safe: the
// hedge manager calls it on the user-interface thread.

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_set>

#include "Core/Brokers/ExecutionReport.h"
#include "Core/Hedge/HedgeRealState.h"

namespace vc::core::hedge {

class HedgeRealBook {
public:
    static constexpr std::int32_t RememberedExecutions = 300;

    HedgeRealBook() = default;

    // A book holding the state's count (0 when negative) and its identifiers in order, duplicates
    // and null entries ignored; of more than 300 only the last 300 remain. A null list is empty.
    static HedgeRealBook Restore(const HedgeRealState& state);

    // The count and the remembered identifiers, oldest first.
    HedgeRealState State() const;

    // True when the execution changed the book: it is tagged exactly "hedge" and was not applied yet.
    bool Apply(const brokers::ExecutionReport& report);

    void Reset();

    // Brings the count down to `contracts` (never up, never below 0); the remembered executions
    // stay, so none of them is applied again. True when the count changed.
    bool LimitTo(std::int32_t contracts);

    std::int32_t OpenContracts() const noexcept { return openContracts_; }

private:
    // True when the identifier was not remembered yet.
    bool Remember(const std::string& execId);

    std::deque<std::string> appliedOrder_;
    std::unordered_set<std::string> applied_;
    std::int32_t openContracts_ = 0;
};

}  // namespace vc::core::hedge
