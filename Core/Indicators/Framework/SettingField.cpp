/*
 * Makes the changed settings copy through the record-specific function that Of stored, and turns
 * its failure flag into an exception, so a copy that refused the value is not returned.
 */
#include "Core/Indicators/Framework/SettingField.h"

#include <fmt/format.h>

#include "Core/Common/Errors.h"

namespace vc::core::indicators {

IndicatorSettings SettingField::With(const IndicatorSettings& settings, const common::FieldValue& value) const {
    bool ok = false;
    IndicatorSettings copy = with_(field_, settings, value, ok);
    if (!ok) throw common::InvalidCastError(fmt::format("El valor no es del tipo de \"{}\"", name_));
    return copy;
}

}  // namespace vc::core::indicators
