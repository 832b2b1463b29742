/*
 * Converts presets to and from their document and lists the members that take part. ToJson and
 * FromJson leave the text to StrategyDocuments and normalise the settings on both ways, so a
 * document edited by hand is normalised on import too. Equality compares through the table in
 * Fields.
 */
#include "Core/AutoStrategies/StrategyPreset.h"

#include "Core/AutoStrategies/StrategyDocuments.h"
#include "Core/Common/Errors.h"
#include "Core/Common/JsonSerializer.h"

namespace vc::core::autostrategies {

std::string StrategyPreset::TimeframeText() const {
    const std::int32_t s = TimeframeSeconds;
    if (s < 1) return "";
    if (s < 60) return std::to_string(s) + " s";
    // Whole units only: 90 gives "1 min" and 5400 gives "1 h".
    if (s < 3600) return std::to_string(s / 60) + " min";
    if (s < 86400) return std::to_string(s / 3600) + " h";
    return std::to_string(s / 86400) + " d";
}

std::string StrategyPreset::ToJson() const {
    if (!Settings) throw common::InvalidOperationError("El preajuste de estrategia no tiene ajustes (Settings).");
    // Works on a copy, so the preset itself keeps its settings as they were.
    StrategyPreset copy = *this;
    copy.Settings = Settings->Normalized();
    return StrategyDocuments::WritePreset(copy);
}

std::optional<StrategyPreset> StrategyPreset::FromJson(std::string_view text) {
    std::optional<StrategyPreset> preset;
    try {
        preset = StrategyDocuments::ReadPreset(text);
    } catch (const common::JsonError&) {
        // Only a JsonError becomes an empty result; any other exception passes through.
        return std::nullopt;
    }
    // An absent Strategy reads as null, which differs from the key and is refused.
    if (!preset || preset->Strategy != AutoStrategySettings::StrongObKey) return std::nullopt;
    // Must come before Normalized is called through Settings. Ob is not checked, so callers can
    // receive a preset without it.
    if (!preset->Settings || !preset->Settings->Ranges) return std::nullopt;
    preset->Settings = preset->Settings->Normalized();
    return preset;
}

const common::FieldTable<StrategyPreset>& StrategyPreset::Fields() {
    using T = common::FieldTable<StrategyPreset>;
    using S = StrategyPreset;
    // Built once, on the first call. A member added to the struct needs an entry here, or
    // operator== will not compare it.
    static const T table(common::AbsentKeys::ZeroValue, {
                                                            T::Member<&S::Strategy>("Strategy"),
                                                            T::Member<&S::Instrument>("Instrument"),
                                                            T::Member<&S::TimeframeSeconds>("TimeframeSeconds"),
                                                            T::Member<&S::Settings>("Settings"),
                                                            T::Member<&S::Ob>("Ob"),
                                                            T::Computed<&S::TimeframeText>("TimeframeText"),
                                                        });
    return table;
}

}  // namespace vc::core::autostrategies
