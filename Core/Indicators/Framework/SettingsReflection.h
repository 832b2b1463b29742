#pragma once
// The attributed properties of a settings record, from which the settings dialog builds its rows
// and the catalogue its one-line summary.

#include <span>
#include <string>
#include <typeindex>
#include <vector>

#include "Core/Common/FieldTable.h"
#include "Core/Indicators/Framework/SettingField.h"

namespace vc::core::indicators {

class SettingsReflection {
public:
    // The properties of R that carry a label, in declaration order; built anew on each call.
    template <SettingsRecord R>
    static std::vector<SettingField> FieldsOf() {
        std::vector<SettingField> fields;
        for (const common::Field<R>& f : R::Fields().Fields())
            if (!f.Computed && !f.Info.Label.empty()) fields.push_back(SettingField::Of(f));
        return fields;
    }

    // The same for a settings type the indicator-settings context serves; empty for any other.
    static std::vector<SettingField> FieldsOf(std::type_index settingsType);

    // "Ajustes: " and the labels of the first six fields joined by ", "; with more than six, " y ",
    // the number of the others and " más".
    static std::string Summary(std::span<const SettingField> fields);
};

}  // namespace vc::core::indicators
