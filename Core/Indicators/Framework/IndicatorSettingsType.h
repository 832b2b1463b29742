#pragma once
// What the indicator-settings context knows of one type it serves: a settings record (its name,
// how to make its default, write it, read it and list its attributed fields) or one of the scalar
// value kinds of the records' members.

#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "Core/Common/JsonCodec.h"
#include "Core/Common/JsonValue.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Indicators/Framework/IndicatorSettings.h"
#include "Core/Indicators/Framework/SettingField.h"

namespace vc::core::indicators {

struct IndicatorSettingsType {
    std::string_view Name;
    std::type_index Type;
    common::JsonValueKind Kind;

    // Records only; null for the scalar kinds.
    IndicatorSettings (*Default)() = nullptr;
    // Writes the record's object; the settings must hold this type (else an InvalidCastError).
    void (*Write)(common::JsonWriter& writer, const IndicatorSettings& settings) = nullptr;
    // Reads an object by the record's table: a key that does not occur gives the zero value of its
    // member. A JsonError for a value of the wrong kind.
    IndicatorSettings (*Read)(const common::JsonValue& object) = nullptr;
    // Reads stored settings over `base` (settings of this type) member by member: a member of the
    // wrong kind keeps the base's value, and the numbers are then brought within their fields'
    // limits. `notes` gets one Spanish phrase per member not taken as written.
    IndicatorSettings (*ReadStored)(const common::JsonValue& object, const IndicatorSettings& base,
                                    std::vector<std::string>& notes) = nullptr;
    std::vector<SettingField> (*Fields)() = nullptr;

    bool IsRecord() const noexcept { return Kind == common::JsonValueKind::Record; }
};

}  // namespace vc::core::indicators
