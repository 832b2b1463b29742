#include "Core/Common/BuildSettings.h"

namespace vc::core::common {

const std::string_view BuildSettings::Maker = VC_MAKER;
const std::string_view BuildSettings::WebPage = VC_WEB_PAGE;

}  // namespace vc::core::common
