/*
 * Lists a group's accounts, the master first, and treats a null slave list as empty.
 */
#include "Core/Copy/CopyGroup.h"

namespace vc::core::copy {

std::vector<CopyLink> CopyGroup::Members() const {
    std::vector<CopyLink> members{{Master, 1}};
    if (Slaves) members.insert(members.end(), Slaves->begin(), Slaves->end());
    return members;
}

}  // namespace vc::core::copy
