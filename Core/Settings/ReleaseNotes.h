#pragma once
// The section of one version from a Markdown change log, as plain text.

#include <string>
#include <string_view>

namespace vc::core::settings {

struct ReleaseNotes {
    static constexpr std::string_view Unavailable = "Sin novedades publicadas para esta version.";
    static constexpr std::string_view HeadingPrefix = "## ";

    // The section whose "## " heading ends with "(<version>)", heading included, as plain text;
    // Unavailable when there is none.
    static std::string ForVersion(std::string_view log, std::string_view version);

    // Without heading marks at line starts, "**" and "`", and with at most one empty line in a row.
    static std::string PlainText(std::string_view markdown);

    // A text file for an installer: a UTF-8 byte-order mark, then ForVersion with CRLF line ends.
    static std::string ForInstaller(std::string_view log, std::string_view version);
};

}  // namespace vc::core::settings
