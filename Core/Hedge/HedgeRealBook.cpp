/*
 * Keeps a running count of short contracts, the place they are held and a bounded memory of
 * applied executions. Apply filters and remembers an execution before it touches the place and the
 * count; LimitTo lowers only the count. State and Restore carry the book across restarts.
 */
#include "Core/Hedge/HedgeRealBook.h"

#include <algorithm>

#include "Core/Hedge/HedgeSettings.h"

namespace vc::core::hedge {

HedgeRealBook HedgeRealBook::Restore(const HedgeRealState& state) {
    HedgeRealBook book;
    book.openContracts_ = std::max(0, state.OpenContracts);
    if (state.Account && state.Contract && !state.Account->empty() && !state.Contract->empty())
        book.place_ = HedgePlace{*state.Account, *state.Contract};
    if (state.AppliedExecutions)
        for (const auto& id : *state.AppliedExecutions)
            if (id) (void)book.Remember(*id);
    return book;
}

HedgeRealState HedgeRealBook::State() const {
    HedgeRealState state;
    state.OpenContracts = openContracts_;
    state.AppliedExecutions = HedgeRealState::ExecutionList(appliedOrder_.begin(), appliedOrder_.end());
    if (place_) {
        state.Account = place_->Account;
        state.Contract = place_->Contract;
    }
    return state;
}

bool HedgeRealBook::Remember(const std::string& execId) {
    if (!applied_.insert(execId).second) return false;
    appliedOrder_.push_back(execId);
    // The set answers look-ups and the deque keeps the age order, so both must drop the same
    // identifier. The set goes first, because front() is gone after the pop.
    while (appliedOrder_.size() > static_cast<std::size_t>(RememberedExecutions)) {
        applied_.erase(appliedOrder_.front());
        appliedOrder_.pop_front();
    }
    return true;
}

bool HedgeRealBook::Apply(const brokers::ExecutionReport& report, const std::optional<HedgePlace>& where) {
    // Tested before Remember, so executions of other strategies do not push hedge identifiers out
    // of the memory.
    if (report.StrategyKey != HedgeSettings::StrategyKey) return false;
    if (!Remember(report.ExecId)) return false;
    // Contracts held in two places are in no one place the book could be checked against.
    if (openContracts_ == 0)
        place_ = where;
    else if (!place_ || !where || !place_->Is(where->Account, where->Contract))
        place_.reset();
    // Worked out in 64 bits so that negating the quantity or adding it to the count cannot
    // overflow 32 bits. A buy of 5 against a count of 3 ends at 0, not at -2.
    const std::int64_t delta = report.Side == brokers::Side::Sell ? report.Quantity : -std::int64_t{report.Quantity};
    const std::int64_t next = std::max<std::int64_t>(0, openContracts_ + delta);
    // Never a count the state store would refuse to read back.
    openContracts_ = static_cast<std::int32_t>(std::min<std::int64_t>(next, HedgeRealState::MaxOpenContracts));
    return true;
}

bool HedgeRealBook::LimitTo(std::int32_t contracts) {
    // The current count is the upper bound: from 3, a limit of 5 changes nothing and returns
    // false, and a limit of -1 gives 0.
    const std::int32_t limited = std::clamp(contracts, 0, openContracts_);
    if (limited == openContracts_) return false;
    openContracts_ = limited;
    return true;
}

void HedgeRealBook::Reset() {
    openContracts_ = 0;
    place_.reset();
    appliedOrder_.clear();
    applied_.clear();
}

}  // namespace vc::core::hedge
