#pragma once
// The legal texts the user accepts, with their versions: a new version is asked again.

#include <string>
#include <string_view>

namespace vc::core::legal {

struct LegalTexts {
    static constexpr std::string_view TermsVersion = "2026-10-30";
    static constexpr std::string_view OrderRiskVersion = "2026-10-30";
    static constexpr std::string_view TermsTitle = "Condiciones de uso y aviso de riesgo";
    static constexpr std::string_view OrderRiskTitle = "Activar el envío de órdenes reales";

    // Plain text, paragraphs separated by blank lines; they name the maker and the web page of
    // the build's settings.
    static const std::string& TermsBody();
    static const std::string& OrderRiskBody();
};

}  // namespace vc::core::legal
