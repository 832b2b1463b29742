/*
 * Keeps the indicators in the order given and indexes them by key. The index holds only key views
 * and raw pointers; the shared pointers in entries_ keep the indicators alive.
 */
#include "Core/Indicators/Framework/IndicatorMap.h"

#include <fmt/format.h>

#include "Core/Common/Errors.h"

namespace vc::core::indicators {

IndicatorMap::IndicatorMap(std::vector<Entry> indicators) : entries_(std::move(indicators)) {
    for (const Entry& e : entries_) {
        // emplace keeps the first entry and reports false for a second with an equal key, which
        // ends construction.
        if (!byKey_.emplace(e->Key(), e.get()).second)
            throw common::ArgumentOutOfRangeError(fmt::format("El indicador \"{}\" está repetido", e->Key()));
    }
}

const Indicator* IndicatorMap::Find(std::string_view key) const noexcept {
    const auto it = byKey_.find(key);
    return it == byKey_.end() ? nullptr : it->second;
}

const Indicator& IndicatorMap::At(std::string_view key) const {
    if (const Indicator* i = Find(key)) return *i;
    throw common::KeyNotFoundError(fmt::format("No hay ningún indicador con la clave \"{}\"", key));
}

}  // namespace vc::core::indicators
