#pragma once
// Numbers in the scanners' Spanish texts: whole ("12") and with one decimal ("1,5").

#include <string>

#include "Core/Common/NumberFormat.h"

namespace vc::core::rangestrategy {

struct ScanNumbers {
    static std::string Whole(double value) { return common::FormatNumber(value, "0", common::NumberCulture::Spanish); }
    static std::string Ratio(double value) { return common::FormatNumber(value, "0.0", common::NumberCulture::Spanish); }
};

}  // namespace vc::core::rangestrategy
