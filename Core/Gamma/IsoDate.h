#pragma once
// Calendar dates written exactly "yyyy-MM-dd".

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vc::core::gamma {

struct IsoDate {
    static std::optional<std::chrono::year_month_day> Parse(std::string_view text) noexcept;
    static std::string Format(std::chrono::year_month_day date);
};

}  // namespace vc::core::gamma
