#pragma once

#include <string_view>

namespace vc::core::options {

enum class OptionRight {
    Call = 0,
    Put = 1,
};

// The member name, as a leg's key writes it: "Call" or "Put".
constexpr std::string_view NameOf(OptionRight right) noexcept { return right == OptionRight::Put ? "Put" : "Call"; }

}  // namespace vc::core::options
