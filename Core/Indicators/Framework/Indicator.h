#pragma once
// A chart indicator: a stateless singleton with a catalogue key and a title that owns one settings
// record type (its defaults and its JSON form) and turns an IndicatorInput and a settings object
// into overlays: a closed part over the closed candles, which the chart engine caches, and an
// optional live part for the forming candle. Concrete indicators derive from TypedIndicator.

#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include "Core/Common/JsonValue.h"
#include "Core/Indicators/Framework/IndicatorInput.h"
#include "Core/Indicators/Framework/IndicatorSettings.h"
#include "Core/Indicators/Framework/LiveRefresh.h"
#include "Core/Indicators/Framework/Overlay.h"

namespace vc::core::indicators {

class Indicator {
public:
    virtual ~Indicator() = default;

    // Stable, used in files.
    virtual std::string_view Key() const = 0;
    virtual std::string_view Title() const = 0;

    virtual std::type_index SettingsType() const = 0;
    virtual std::string_view SettingsTypeName() const = 0;
    // A fresh object holding the record's defaults.
    virtual IndicatorSettings DefaultSettings() const = 0;

    // The settings as a JSON object whose keys are the record's fields in declaration order
    // (JSON null for no object), with the number forms of the program's writer. An
    // InvalidOperationError when the settings type is not in IndicatorSettingsJson, an
    // InvalidCastError for settings of another type, a JsonError for a non-finite number.
    virtual common::JsonValue SettingsToJson(const IndicatorSettings& settings) const;

    // Stored settings laid over the defaults: an object's members replace (or are appended to) the
    // members of the default record's object, and the result is read by the record's table, so
    // that a missing key keeps its default and an unknown one is skipped. Null (or no node) gives
    // no object; any other node, or a value of the wrong kind, a JsonError.
    virtual std::optional<IndicatorSettings> SettingsFromJson(const common::JsonValue* node) const;

    // Whether a chart may hold more than one instance.
    virtual bool AllowsSeveral() const { return true; }
    // The settings of the n-th instance added to a chart (1 = first).
    virtual IndicatorSettings NewInstanceSettings(int instanceNumber) const { return DefaultSettings(); }
    // Short text shown after the title in the chart's legend.
    virtual std::string Describe(const IndicatorSettings& settings) const { return {}; }
    virtual bool HasLivePart() const { return false; }
    // Why the indicator draws nothing now, when a rule of its settings hides it given the chart's
    // heads-up display (none when the chart has none); none otherwise.
    virtual std::optional<std::string> HiddenBecause(const analysis::HudSnapshot* hud,
                                                     const IndicatorSettings& settings) const {
        return std::nullopt;
    }
    virtual indicators::LiveRefresh LiveRefresh() const { return LiveRefresh::EveryPublish; }

    // Pure: no state is kept between calls and the candles are not modified. Errors propagate to
    // the caller.
    virtual Overlay ComputeClosed(const IndicatorInput& input, const IndicatorSettings& settings) const {
        return Overlay::Empty();
    }
    virtual Overlay ComputeLive(const IndicatorInput& input, const IndicatorSettings& settings) const {
        return Overlay::Empty();
    }

protected:
    Indicator() = default;
    Indicator(const Indicator&) = default;
    Indicator& operator=(const Indicator&) = default;
};

}  // namespace vc::core::indicators
