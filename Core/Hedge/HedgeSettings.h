#pragma once
// The configuration of the hedge: how many MES contracts it shorts, the timeframes whose structure
// breaks open it (bearish swing break), close it (bullish internal break) and filter it (bearish
// higher-timeframe context), the swing length of the structure engine, and the slippage of its
// real limit orders. An immutable value; read from "hedge.json", an absent key keeps its default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::hedge {

struct HedgeSettings {
    static constexpr std::string_view TypeName = "HedgeSettings";
    static constexpr std::int32_t MaxContracts = 20;
    static constexpr std::int32_t MaxSlippageTicks = 20;
    static constexpr std::string_view HedgedSymbol = "MES";  // the instrument the hedge trades
    static constexpr std::string_view StrategyKey = "hedge";  // marks hedge orders and executions

    std::int32_t Contracts = 1;                           // MES contracts per hedge
    std::optional<std::string> EntryTimeframe = "H4";     // a bearish swing break opens a hedge
    std::optional<std::string> ExitTimeframe = "H1";      // a bullish internal break closes it
    bool ContextFilter = true;                            // entries need a bearish context
    std::optional<std::string> ContextTimeframe = "D1";   // bars of that context
    std::int32_t SwingLength = 50;                        // of the market-structure engine
    std::int32_t SlippageTicks = 2;                       // beyond the bid or ask for real orders

    // A copy in range: Contracts 1..20, SwingLength 5..500, SlippageTicks 0..20, each timeframe a
    // known code (exactly: "h4" is not) or its fallback "H4", "H1", "D1". A null code cannot be
    // looked up: an ArgumentOutOfRangeError.
    HedgeSettings Normalized() const;

    bool operator==(const HedgeSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<HedgeSettings>& Fields();
};

}  // namespace vc::core::hedge
