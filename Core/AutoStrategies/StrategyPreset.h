#pragma once
// An exported strategy: its settings with the strong order-block detector's settings, the
// instrument and the candle length it was made on. Written by the backtest window, imported by the
// strategy settings dialog. Only "strongob" presets exist. An immutable value; read from a document,
// an absent key gives its member the zero value (null, 0).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/AutoStrategies/AutoStrategySettings.h"
#include "Core/Common/FieldTable.h"
#include "Core/Indicators/Structure/StrongObSettings.h"

namespace vc::core::autostrategies {

struct StrategyPreset {
    static constexpr std::string_view TypeName = "StrategyPreset";

    std::optional<std::string> Strategy = std::string(AutoStrategySettings::StrongObKey);
    std::optional<std::string> Instrument = std::string();
    std::int32_t TimeframeSeconds = 0;
    std::optional<AutoStrategySettings> Settings = AutoStrategySettings{};
    std::optional<indicators::StrongObSettings> Ob = indicators::StrongObSettings{};

    // The candle length as a label: "" under 1 s, "30 s", "5 min", "4 h", "1 d" (whole units,
    // truncated). Written to the document, ignored on reading.
    std::string TimeframeText() const;

    // The preset's document (indented), its settings normalised. An InvalidOperationError without
    // settings; a JsonError for a number that is not finite.
    std::string ToJson() const;

    // The preset of a document with its settings normalised; none unless the text is JSON of a
    // preset whose Strategy is exactly "strongob" and whose settings (with their Ranges) are there.
    static std::optional<StrategyPreset> FromJson(std::string_view text);

    bool operator==(const StrategyPreset& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<StrategyPreset>& Fields();
};

}  // namespace vc::core::autostrategies
