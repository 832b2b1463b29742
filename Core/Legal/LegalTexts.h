#pragma once

#include <string_view>

namespace vc::core::legal {

// Versions of the legal texts the user accepts; a new version is asked again.
struct LegalTexts {
    static constexpr std::string_view TermsVersion = "2026-10-30";
    static constexpr std::string_view OrderRiskVersion = "2026-10-30";
};

}  // namespace vc::core::legal
