/*
 * Maps an impact's exact, case-sensitive text to a colour; "Low" and unknown texts share the last.
 */
#include "Core/Macro/MacroImpact.h"

namespace vc::core::macro {

std::string_view MacroImpact::ColorOf(std::string_view impact) noexcept {
    if (impact == "High") return "#f85149";
    if (impact == "Medium") return "#d29922";
    if (impact == "Holiday") return "#58a6ff";
    return "#8b949e";
}

}  // namespace vc::core::macro
