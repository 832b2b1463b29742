/*
 * Decodes UTF-8 names into code points, lowers their case and compares them, so that an accented
 * letter counts as one character rather than two bytes. A refused login enters through
 * CorrectOrThrow, which takes the valid names out of the error text and looks for an equal one. If
 * there is none, the names are scored by edit distance and the closest ones go into the message.
 * The functions keep no state between calls.
 */
#include "Rithmic/RithmicSystems.h"

#include <algorithm>
#include <numeric>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/Text.h"

namespace vc::rithmic {

using core::common::Text;

namespace {

// The code points of a UTF-8 text; a malformed byte counts as one code point of its own.
std::u32string CodePoints(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many continuation bytes follow. For "ó" (C3 B3) that is one: C3
        // & 1F gives 3, and 3 << 6 | 33 gives F3.
        int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        // A sequence cut off by the end of the text falls back to its single lead byte, which also
        // keeps the loop below from reading past the end.
        if (extra > 0 && i + static_cast<std::size_t>(extra) >= text.size()) extra = 0;
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) valid = false;
            c = (c << 6) | (next & 0x3F);
        }
        // Only the lead byte is consumed, so the bytes after it are decoded again on their own.
        if (!valid) {
            c = lead;
            extra = 0;
        }
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Lower case for ASCII and the Latin-1 letters; other code points stay as they are.
std::u32string Lower(std::u32string text) {
    // Upper and lower case lie 32 apart in both ranges; 0xD7 is the multiplication sign, which has
    // no lower case.
    for (char32_t& c : text)
        if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 32;
    return text;
}

// Keeps two rows of the edit-distance table instead of all of it. Row 0 is 0, 1, 2 … because
// reaching j characters from an empty text takes j insertions.
int Distance(const std::u32string& a, const std::u32string& b) {
    std::vector<int> previous(b.size() + 1);
    std::vector<int> current(b.size() + 1);
    std::iota(previous.begin(), previous.end(), 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    // The last swap moved the finished row into `previous`; with an empty `a` this is still row 0,
    // giving the length of `b`.
    return previous[b.size()];
}

}  // namespace

std::vector<std::string> RithmicSystems::ValidFromError(std::string_view text) {
    const std::size_t marker = text.find(ValidSystemsMarker);
    if (marker == std::string_view::npos) return {};
    const std::size_t start = marker + ValidSystemsMarker.size();
    const std::size_t end = text.find(']', start);
    if (end == std::string_view::npos) return {};
    const std::string_view list = text.substr(start, end - start);
    std::vector<std::string> names;
    for (std::size_t open = list.find('\''); open != std::string_view::npos;) {
        const std::size_t close = list.find('\'', open + 1);
        // An unpaired quote ends the scan, and the names found before it are kept.
        if (close == std::string_view::npos) break;
        names.emplace_back(list.substr(open + 1, close - open - 1));
        open = list.find('\'', close + 1);
    }
    return names;
}

std::optional<std::string> RithmicSystems::Resolve(std::string_view name, const std::vector<std::string>& valid) {
    const std::u32string wanted = Lower(CodePoints(Text::Trim(name)));
    for (const std::string& candidate : valid)
        if (Lower(CodePoints(candidate)) == wanted) return candidate;
    return std::nullopt;
}

int RithmicSystems::EditDistance(std::string_view a, std::string_view b) { return Distance(CodePoints(a), CodePoints(b)); }

double RithmicSystems::Similarity(std::string_view a, std::string_view b) {
    const std::u32string x = Lower(CodePoints(a));
    const std::u32string y = Lower(CodePoints(b));
    const std::size_t longer = std::max(x.size(), y.size());
    // Avoids dividing zero by zero. Otherwise "Test" against "tess" has distance 1 over length 4,
    // which scores 0.75.
    if (longer == 0) return 1.0;
    return 1.0 - static_cast<double>(Distance(x, y)) / static_cast<double>(longer);
}

std::vector<std::string> RithmicSystems::CloseMatches(std::string_view name, const std::vector<std::string>& valid) {
    const std::string_view trimmed = Text::Trim(name);
    // The pointers refer to elements of `valid`, which stays unchanged while they are in use.
    std::vector<std::pair<double, const std::string*>> scored;
    for (const std::string& candidate : valid) {
        const double score = Similarity(trimmed, candidate);
        if (score >= CloseMatchScore) scored.emplace_back(score, &candidate);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < scored.size() && i < MaxCloseMatches; ++i) names.push_back(*scored[i].second);
    return names;
}

std::string RithmicSystems::NotFoundMessage(std::string_view name, const std::vector<std::string>& valid) {
    std::string message = "El sistema «" + std::string(Text::Trim(name)) + "» no existe en este servidor.";
    const std::vector<std::string> matches = CloseMatches(name, valid);
    if (!matches.empty()) {
        message += " ¿Quizá ";
        for (std::size_t i = 0; i < matches.size(); ++i) message += (i > 0 ? ", " : "") + matches[i];
        message += "?";
    }
    return message;
}

// `failure` must not be null, and an exception not derived from std::exception leaves through the
// first try unchanged.
std::string RithmicSystems::CorrectOrThrow(const std::exception_ptr& failure, std::string_view current) {
    std::string text;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        text = e.what();
    }
    const std::vector<std::string> valid = ValidFromError(text);
    if (valid.empty()) std::rethrow_exception(failure);
    const std::optional<std::string> listed = Resolve(current, valid);
    if (!listed) {
        // Rethrowing makes `failure` the exception being handled, which is the one that
        // throw_with_nested attaches.
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            std::throw_with_nested(core::common::InvalidOperationError(NotFoundMessage(current, valid)));
        }
    }
    core::common::AppLog::Info("Sistema '" + std::string(current) + "' corregido a '" + *listed + "'");
    return *listed;
}

}  // namespace vc::rithmic
