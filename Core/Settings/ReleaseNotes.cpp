/*
 * Extracts one version's section from a release log and strips its Markdown marks. ForInstaller
 * wraps ForVersion, which gathers lines from the matching heading up to the next one and passes
 * them through PlainText. A version without a heading gives the Unavailable text.
 */
#include "Core/Settings/ReleaseNotes.h"

#include <vector>

#include "Core/Common/Text.h"

namespace vc::core::settings {

using common::Text;

namespace {

bool IsRegexSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Inserted text is not searched again, so replacing "\n" with "\r\n" ends; `what` must not be
// empty, or start would never advance.
std::string ReplaceAll(std::string text, std::string_view what, std::string_view with) {
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(what, start);
        if (at == std::string::npos) break;
        out.append(text, start, at - start);
        out += with;
        start = at + what.size();
    }
    out.append(text, start);
    return out;
}

}  // namespace

std::string ReleaseNotes::ForVersion(std::string_view log, std::string_view version) {
    // The opening parenthesis makes the match exact: "(1.2)" does not match a heading ending in
    // "(11.2)".
    const std::string ending = "(" + std::string(version) + ")";
    std::vector<std::string_view> collected;
    bool collecting = false;
    size_t start = 0;
    while (start <= log.size()) {
        const size_t newline = log.find('\n', start);
        std::string_view line = log.substr(start, newline == std::string_view::npos ? log.npos : newline - start);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const bool heading = line.size() > 2 && line.substr(0, HeadingPrefix.size()) == HeadingPrefix;
        if (heading) {
            if (collecting) break;
            if (Text::TrimEnd(line).ends_with(ending)) {
                collecting = true;
                collected.push_back(line);
            }
        } else if (collecting) {
            collected.push_back(line);
        }
        if (newline == std::string_view::npos) break;
        start = newline + 1;
    }
    // The matching heading is itself collected, so empty means that no heading matched, not that
    // the section had no body.
    if (collected.empty()) return std::string(Unavailable);
    std::string joined;
    for (size_t i = 0; i < collected.size(); ++i) {
        if (i) joined += '\n';
        joined += collected[i];
    }
    return PlainText(Text::Trim(joined));
}

std::string ReleaseNotes::PlainText(std::string_view markdown) {
    // "^#+\s*" at every line start (multi-line), matched left to right over the original text.
    std::string out;
    size_t i = 0;
    while (i < markdown.size()) {
        const bool lineStart = i == 0 || markdown[i - 1] == '\n';
        // The test looks at the original text, not at `out`. Skipped whitespace includes newlines,
        // so a line of only "#" marks vanishes with the blank lines after it, and a heading that
        // follows is still recognised.
        if (lineStart && markdown[i] == '#') {
            while (i < markdown.size() && markdown[i] == '#') ++i;
            while (i < markdown.size() && IsRegexSpace(markdown[i])) ++i;
            continue;
        }
        out += markdown[i++];
    }
    out = ReplaceAll(std::move(out), "**", "");
    out = ReplaceAll(std::move(out), "`", "");
    std::string squeezed;
    size_t run = 0;
    // Newlines are counted and written only before the next other character: "a\n\n\n\nb" has a
    // run of 4 and becomes "a\n\nb", while runs of 1 or 2 stay.
    for (char c : out) {
        if (c == '\n') {
            ++run;
            continue;
        }
        squeezed.append(run >= 3 ? 2 : run, '\n');
        run = 0;
        squeezed += c;
    }
    // Writes the run that ends the text, which no later character flushed.
    squeezed.append(run >= 3 ? 2 : run, '\n');
    return squeezed;
}

std::string ReleaseNotes::ForInstaller(std::string_view log, std::string_view version) {
    // The UTF-8 byte order mark goes in front after the line endings are converted; the
    // Unavailable text gets it too.
    return "\xEF\xBB\xBF" + ReplaceAll(ForVersion(log, version), "\n", "\r\n");
}

}  // namespace vc::core::settings
