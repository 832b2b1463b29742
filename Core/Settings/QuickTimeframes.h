#pragma once
// The quick-timeframe chips of a chart: a stored text of codes separated by "," (empty: the
// default list for the chart's current timeframe), turned into timeframes in canonical order.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Market/Timeframe.h"

namespace vc::core::settings {

struct QuickTimeframes {
    using List = std::vector<const market::Timeframe*>;

    // The known codes of the text (exact letter case), pieces trimmed, empty pieces dropped.
    static std::set<std::string, std::less<>> Parse(std::string_view text);
    // The listed timeframes and the current one, in canonical order; the default list when the
    // text lists none.
    static List Resolve(std::string_view text, const market::Timeframe& current);
    // The current timeframe and the next classic one (D1, W1 for W1).
    static List Default(const market::Timeframe& current);
    // The codes present, in canonical order, joined by ",".
    static std::string Serialize(const List& timeframes);
    static std::string Add(std::string_view text, const market::Timeframe& current, const market::Timeframe& timeframe);
    static std::string Remove(std::string_view text, const market::Timeframe& current, const market::Timeframe& timeframe);
};

}  // namespace vc::core::settings
