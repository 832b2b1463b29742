#pragma once
// What the settings dialog shows of one settings property: label, group, limits, step, choices,
// the kind of text ("color", "time") and the tooltip. Every settings record's field table carries
// one per member; a member without a label has no row in the dialog.

#include "Core/Common/FieldInfo.h"

namespace vc::core::indicators {

using SettingAttribute = common::FieldInfo;

}  // namespace vc::core::indicators
