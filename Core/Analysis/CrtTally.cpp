/*
 * Formats a tally as one text line, with the win rate rounded to a whole percentage.
 */
#include "Core/Analysis/CrtTally.h"

#include <fmt/format.h>

#include "Core/Common/NumberFormat.h"

namespace vc::core::analysis {

std::string CrtTally::WinRateText(std::int32_t wins, std::int32_t closed) {
    // Avoids dividing by zero; otherwise 3 wins of 4 closed trades give "75%".
    if (closed == 0) return "—";
    return common::FormatNumber(static_cast<double>(wins) / closed * 100, "0") + "%";
}

std::string CrtTally::Line(std::string_view label) const {
    return fmt::format("{} · Ganados {} · Perdidos {} · {} · {} R", label, Wins, Losses, WinRateText(Wins, Closed()),
                       common::FormatNumber(NetR, RPattern));
}

}  // namespace vc::core::analysis
