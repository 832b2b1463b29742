/*
 * Fixes the layout and the type of each hedge document and leaves the rest to JsonSerializer,
 * whose errors pass through to the caller.
 */
#include "Core/Hedge/HedgeDocuments.h"

#include "Core/Common/JsonSerializer.h"

namespace vc::core::hedge {

using common::JsonLayout;
using common::JsonSerializer;

std::string HedgeDocuments::WriteSettings(const std::optional<HedgeSettings>& settings) {
    return JsonSerializer::ToText(settings, JsonLayout::Indented);
}

std::optional<HedgeSettings> HedgeDocuments::ReadSettings(std::string_view text) {
    // Parsing into an optional type lets the document null come back as none instead of as default
    // settings.
    return JsonSerializer::FromText<std::optional<HedgeSettings>>(text);
}

std::string HedgeDocuments::WriteState(const std::optional<HedgeRealState>& state) {
    return JsonSerializer::ToText(state, JsonLayout::Compact);
}

std::optional<HedgeRealState> HedgeDocuments::ReadState(std::string_view text) {
    return JsonSerializer::FromText<std::optional<HedgeRealState>>(text);
}

}  // namespace vc::core::hedge
