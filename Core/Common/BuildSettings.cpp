/*
 * Fixes the values at compile time from macros the build must define; changing one means compiling
 * this again.
 */
#include "Core/Common/BuildSettings.h"

namespace vc::core::common {

const std::string_view BuildSettings::Maker = VC_MAKER;
const std::string_view BuildSettings::WebPage = VC_WEB_PAGE;
const std::string_view BuildSettings::Version = VC_VERSION;
const std::string_view BuildSettings::UpdatesUrl = VC_UPDATES_URL;

}  // namespace vc::core::common
