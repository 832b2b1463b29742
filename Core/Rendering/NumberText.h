#pragma once
// The texts of chart numbers. Whole numbers below 10,000 come from tables built once, so that
// painting thousands of footprint cells makes no new strings.

#include <string>

namespace vc::core::rendering {

class NumberText {
public:
    // Whole numbers 0 … 9999 as digits; anything else in the shortest round-trip form ("G").
    static std::string Plain(double value);

    // Whole numbers with magnitude below 10,000 as "+n" (0 gives "+0") or "-n"; anything else with
    // "+0.##;-0.##;+0".
    static std::string Signed(double value);
};

}  // namespace vc::core::rendering
