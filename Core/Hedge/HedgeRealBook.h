#pragma once
// The MES contracts a hedge account holds short, counted from the broker's execution reports of
// hedge orders: each execution is applied once (the last RememberedExecutions identifiers are
// remembered), sells add, buys subtract, and the count stays within 0 and
// HedgeRealState::MaxOpenContracts. It also knows where the contracts are: the account and contract
// of the fills, while every contract counted filled there. Not thread-safe: the hedge manager calls
// it on the user-interface thread.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>

#include "Core/Brokers/ExecutionReport.h"
#include "Core/Hedge/HedgePlace.h"
#include "Core/Hedge/HedgeRealState.h"

namespace vc::core::hedge {

class HedgeRealBook {
public:
    static constexpr std::int32_t RememberedExecutions = 300;

    HedgeRealBook() = default;

    // A book holding the state's count (0 when negative) and its identifiers in order, duplicates
    // and null entries ignored; of more than 300 only the last 300 remain. A null list is empty.
    // The place only when the state names both the account and the contract.
    static HedgeRealBook Restore(const HedgeRealState& state);

    // The count, the place and the remembered identifiers, oldest first.
    HedgeRealState State() const;

    // True when the execution changed the book: it is tagged exactly "hedge" and was not applied yet.
    // `where` it filled becomes the book's place when the book held nothing before or held it
    // there; a fill elsewhere (or of no known place) leaves the place unknown.
    bool Apply(const brokers::ExecutionReport& report, const std::optional<HedgePlace>& where = std::nullopt);

    void Reset();

    // Brings the count down to `contracts` (never up, never below 0); the remembered executions
    // stay, so none of them is applied again. True when the count changed.
    bool LimitTo(std::int32_t contracts);

    std::int32_t OpenContracts() const noexcept { return openContracts_; }
    // Where the counted contracts are; none when the book does not know.
    const std::optional<HedgePlace>& Place() const noexcept { return place_; }

private:
    // True when the identifier was not remembered yet.
    bool Remember(const std::string& execId);

    std::deque<std::string> appliedOrder_;
    std::unordered_set<std::string> applied_;
    std::int32_t openContracts_ = 0;
    std::optional<HedgePlace> place_;
};

}  // namespace vc::core::hedge
