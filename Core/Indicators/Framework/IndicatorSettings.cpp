/*
 * Builds the error for settings read as the wrong record type; an empty held name means there was
 * no settings object at all.
 */
#include "Core/Indicators/Framework/IndicatorSettings.h"

#include <fmt/format.h>

#include "Core/Common/Errors.h"

namespace vc::core::indicators::indicator_settings_detail {

void ThrowWrongType(std::string_view held, std::string_view wanted) {
    if (held.empty()) throw common::InvalidCastError(fmt::format("Faltan los ajustes; se esperaban {}", wanted));
    throw common::InvalidCastError(fmt::format("Los ajustes son {} y se esperaban {}", held, wanted));
}

}  // namespace vc::core::indicators::indicator_settings_detail
