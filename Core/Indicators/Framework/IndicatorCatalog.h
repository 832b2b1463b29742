#pragma once
// The fixed catalogue of the 32 chart indicators, built once on first use and shared by every
// chart, engine and dialog for the whole run.

#include <memory>
#include <string_view>

#include "Core/Indicators/Framework/IndicatorMap.h"
#include "Core/Indicators/Framework/IndicatorSelection.h"

namespace vc::core::indicators {

class IndicatorCatalog {
public:
    // Every indicator by key, enumerated from "crt" to "rangos_rupturas".
    static const std::shared_ptr<const IndicatorMap>& All();

    // The key's indicator with its default settings and no id; a KeyNotFoundError for a key that
    // is not in the catalogue.
    static IndicatorSelection DefaultSelection(std::string_view key);
};

}  // namespace vc::core::indicators
