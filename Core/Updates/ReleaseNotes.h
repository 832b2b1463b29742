#pragma once
// The notes of one version cut out of a Markdown notes text, for the publishing side.

#include <string>
#include <string_view>

namespace vc::core::updates {

struct ReleaseNotes {
    static constexpr std::string_view NoNotes = "Sin novedades publicadas para esta version.";

    // The section whose "## " heading ends with "(" + version + ")", up to the next heading, as
    // plain text; NoNotes when there is none.
    static std::string ForVersion(std::string_view notes, std::string_view version);
    // Without heading marks at line starts, "**" and back-quotes; runs of 3+ line feeds become 2.
    static std::string PlainText(std::string_view text);
};

}  // namespace vc::core::updates
