/*
 * Cuts one version's section out of Markdown release notes and strips the marks from it.
 * ForVersion walks the notes line by line, collects views into the caller's text from the matching
 * heading up to the next one, then passes the joined lines through PlainText. No state is kept
 * between calls.
 */
#include "Core/Updates/ReleaseNotes.h"

#include <vector>

#include "Core/Common/Text.h"

namespace vc::core::updates {

namespace {

bool IsHeading(std::string_view line) { return line.size() > 2 && line.starts_with("## "); }

}  // namespace

std::string ReleaseNotes::ForVersion(std::string_view notes, std::string_view version) {
    // The parentheses make the match exact: for 1.2.0 the wanted ending is "(1.2.0)", which a
    // heading ending in "(11.2.0)" does not have.
    const std::string wanted = "(" + std::string(version) + ")";
    std::vector<std::string_view> kept;
    bool inside = false;
    std::size_t start = 0;
    while (start <= notes.size()) {
        std::size_t end = notes.find('\n', start);
        if (end == std::string_view::npos) end = notes.size();
        std::string_view line = notes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!inside) {
            if (IsHeading(line) && common::Text::TrimEnd(line).ends_with(wanted)) {
                inside = true;
                kept.push_back(line);
            }
        } else if (IsHeading(line)) {
            break;
        } else {
            kept.push_back(line);
        }
        // Without a further line feed, end is notes.size(), so start lands one past it and the
        // loop ends.
        start = end + 1;
    }
    if (kept.empty()) return std::string(NoNotes);
    std::string joined;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) joined += '\n';
        joined += kept[i];
    }
    return PlainText(common::Text::Trim(joined));
}

std::string ReleaseNotes::PlainText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size();) {
        if (lineStart && text[i] == '#') {
            while (i < text.size() && text[i] == '#') ++i;
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
            lineStart = false;
            continue;
        }
        lineStart = false;
        if (text[i] == '`') {
            ++i;
            continue;
        }
        if (text.compare(i, 2, "**") == 0) {
            i += 2;
            continue;
        }
        out += text[i];
        lineStart = text[i] == '\n';
        ++i;
    }
    std::string collapsed;
    collapsed.reserve(out.size());
    std::size_t feeds = 0;
    // Runs after the marks are gone, so a line that held only marks counts as empty here; four
    // line feeds in a row come out as two.
    for (char c : out) {
        feeds = c == '\n' ? feeds + 1 : 0;
        if (feeds <= 2) collapsed += c;
    }
    return collapsed;
}

}  // namespace vc::core::updates
