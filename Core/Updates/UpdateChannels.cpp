/*
 * Reduces free text to one of two channel names, so empty or unknown text means stable.
 */
#include "Core/Updates/UpdateChannels.h"

#include "Core/Common/Text.h"

namespace vc::core::updates {

std::string UpdateChannels::Normalize(std::string_view text) {
    return std::string(common::Text::EqualsIgnoreCase(common::Text::Trim(text), Beta) ? Beta : Stable);
}

}  // namespace vc::core::updates
