#pragma once
// The two JSON documents of the hedge: "hedge.json" (the settings, indented) and "hedge-real.json"
// (the real position's state, compact), by the program's writing and reading rules.

#include <optional>
#include <string>
#include <string_view>

#include "Core/Hedge/HedgeRealState.h"
#include "Core/Hedge/HedgeSettings.h"

namespace vc::core::hedge {

class HedgeDocuments {
public:
    // Indented, two spaces per level, every key in order.
    static std::string WriteSettings(const std::optional<HedgeSettings>& settings);
    // None for the document null; an absent key keeps its default. A JsonError for any break of the
    // reading rules.
    static std::optional<HedgeSettings> ReadSettings(std::string_view text);

    // Compact, without any whitespace.
    static std::string WriteState(const std::optional<HedgeRealState>& state);
    // None for the document null; an absent count reads 0, an absent list null. A JsonError for any
    // break of the reading rules.
    static std::optional<HedgeRealState> ReadState(std::string_view text);
};

}  // namespace vc::core::hedge
