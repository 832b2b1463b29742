#pragma once
// What the real hedge holds across restarts ("hedge-real.json"): the MES contracts it is short, the
// account and contract they are held in, and the identifiers of the executions applied most
// recently, oldest first. Read from a document, an absent count is 0, an absent list null and an
// absent account or contract none (files written before they were kept).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/FieldTable.h"

namespace vc::core::hedge {

struct HedgeRealState {
    static constexpr std::string_view TypeName = "HedgeRealState";

    using ExecutionList = std::vector<std::optional<std::string>>;

    // Far beyond what hedges of at most HedgeSettings::MaxContracts reach: a larger count, like a
    // negative one, is a damaged file and not a short to trade on.
    static constexpr std::int32_t MaxOpenContracts = 1000;

    std::int32_t OpenContracts = 0;
    std::optional<ExecutionList> AppliedExecutions = ExecutionList{};
    // Written beside the count; none when the book does not know where its contracts are.
    std::optional<std::string> Account;
    std::optional<std::string> Contract;

    bool operator==(const HedgeRealState& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<HedgeRealState>& Fields();
};

}  // namespace vc::core::hedge
