#pragma once
// The base of every concrete indicator: ties it to its settings record TSettings. The settings
// type, the defaults (TSettings{}) and the JSON form come from here; a concrete indicator defines
// Key and Title and overrides what it needs of the rest, computing on typed settings.

#include <string_view>
#include <typeindex>

#include "Core/Indicators/Framework/Indicator.h"
#include "Core/Indicators/Framework/IndicatorSettingsJson.h"

namespace vc::core::indicators {

template <SettingsRecord TSettings>
class TypedIndicator : public Indicator {
public:
    using Settings = TSettings;

    std::type_index SettingsType() const final { return typeid(TSettings); }
    std::string_view SettingsTypeName() const final { return TSettings::TypeName; }
    IndicatorSettings DefaultSettings() const override { return IndicatorSettings(TSettings{}); }

    // The description of TSettings in IndicatorSettingsJson; an InvalidOperationError when the
    // context does not serve it.
    static const IndicatorSettingsType& SettingsInfo() {
        return IndicatorSettingsJson::Default().RequireRecord(typeid(TSettings), TSettings::TypeName);
    }

    // Settings of another type are an InvalidCastError.
    Overlay ComputeClosed(const IndicatorInput& input, const IndicatorSettings& settings) const final {
        return ComputeClosed(input, settings.As<TSettings>());
    }
    Overlay ComputeLive(const IndicatorInput& input, const IndicatorSettings& settings) const final {
        return ComputeLive(input, settings.As<TSettings>());
    }

    virtual Overlay ComputeClosed(const IndicatorInput& input, const TSettings& settings) const {
        return Overlay::Empty();
    }
    virtual Overlay ComputeLive(const IndicatorInput& input, const TSettings& settings) const {
        return Overlay::Empty();
    }
};

}  // namespace vc::core::indicators
