/*
 * Normalises one broker answer into a family, cleaning both lists before they are shared as const.
 */
#include "Core/Options/OptionFamily.h"

#include <algorithm>

#include "Core/Options/OptionContractText.h"

namespace vc::core::options {

OptionFamily OptionFamily::FromAnswer(std::string exchange, std::string tradingClass, std::string_view multiplier,
                                      std::vector<std::string> expirations, std::vector<double> strikes) {
    std::sort(expirations.begin(), expirations.end());
    // Written as a negated test so that NaN goes too; a NaN left in would break the ordering that
    // std::sort requires.
    std::erase_if(strikes, [](double s) { return !(s > 0); });
    std::sort(strikes.begin(), strikes.end());
    // std::unique drops only neighbouring equals, so it must follow the sort: 50, 45, 50 becomes
    // 45, 50.
    strikes.erase(std::unique(strikes.begin(), strikes.end()), strikes.end());
    return OptionFamily{std::move(exchange), std::move(tradingClass), OptionContractText::ParseMultiplier(multiplier),
                        std::make_shared<const std::vector<std::string>>(std::move(expirations)),
                        std::make_shared<const std::vector<double>>(std::move(strikes))};
}

}  // namespace vc::core::options
