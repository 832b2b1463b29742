#pragma once
// The JSON documents of the automatic strategies, indented by the program's writing and reading
// rules (absent keys read as zero values): the strategies file of a chart, an array of settings
// objects in list order ("[]" for none), and an exported preset.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/AutoStrategies/AutoStrategySettings.h"
#include "Core/AutoStrategies/StrategyPreset.h"

namespace vc::core::autostrategies {

class StrategyDocuments {
public:
    using SettingsList = std::vector<std::optional<AutoStrategySettings>>;

    // A JsonError, and no text, for a number that is not finite.
    static std::string WriteList(std::span<const AutoStrategySettings> list);
    // None for the document null; a null element reads as an empty entry. A JsonError for any break
    // of the reading rules.
    static std::optional<SettingsList> ReadList(std::string_view text);

    static std::string WritePreset(const std::optional<StrategyPreset>& preset);
    static std::optional<StrategyPreset> ReadPreset(std::string_view text);
};

}  // namespace vc::core::autostrategies
