/*
 * Tests a group rule by rule and returns the text of the first one broken, so the order decides
 * which is reported.
 */
#include "Core/Copy/CopyGroupRules.h"

#include <set>

#include "Core/Common/Text.h"

namespace vc::core::copy {

std::optional<std::string> CopyGroupRules::Validate(const CopyGroup& group, std::int32_t maxMultiplier) {
    if (common::Text::IsBlank(group.Name)) return "El grupo necesita un nombre";
    if (group.Master.empty()) return "El grupo necesita una cuenta maestra";
    if (!group.Slaves || group.Slaves->empty()) return "El grupo necesita al menos una cuenta esclava";
    std::set<std::string> accounts;
    // Members includes the master, so a master repeated as its own slave is caught too.
    for (const CopyLink& member : group.Members())
        if (!accounts.insert(member.Account).second) return "Una misma cuenta no puede estar dos veces en el grupo";
    // CopyGroupStore recognises this problem by its opening words, "El multiplicador"; change both
    // together.
    for (const CopyLink& slave : *group.Slaves)
        if (slave.Multiplier < 1 || slave.Multiplier > maxMultiplier)
            return "El multiplicador de cada esclava va de 1 a " + std::to_string(maxMultiplier);
    return std::nullopt;
}

}  // namespace vc::core::copy
