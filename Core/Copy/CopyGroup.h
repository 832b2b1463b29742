#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Copy/CopyLink.h"

namespace vc::core::copy {

// A master account whose orders are repeated on its slaves. Two groups are equal only when they
// share their slave list.
struct CopyGroup {
    using LinkList = std::shared_ptr<const std::vector<CopyLink>>;

    static constexpr std::string_view DestinationPrefix = "grupo:";

    std::string Name;
    std::string Master;
    LinkList Slaves = std::make_shared<const std::vector<CopyLink>>();

    // The master (multiplier 1) then the slaves: the order of every fan-out and check.
    std::vector<CopyLink> Members() const;
    // "grupo:" and the name.
    std::string Destination() const { return std::string(DestinationPrefix) + Name; }

    bool operator==(const CopyGroup&) const = default;
};

}  // namespace vc::core::copy
