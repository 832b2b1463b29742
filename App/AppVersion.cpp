/*
 * Turns the values compiled in by the build into the version text and build date shown by the
 * program. An empty macro counts as absent, so each reader falls back to its next source or to no
 * value. The overloads with parameters do the parsing and depend on their arguments alone; those
 * without feed them the stored values. The cached accessors run that chain once and hand out
 * references that stay valid until the program ends.
 */
#include "App/AppVersion.h"

// The build passes these for this file only (App/CMakeLists.txt); a build without them has none.
#ifndef VC_PRODUCT_VERSION
#define VC_PRODUCT_VERSION ""
#endif
#ifndef VC_BUILD_DATE
#define VC_BUILD_DATE ""
#endif
#ifndef VC_AUTHOR_LINE
#define VC_AUTHOR_LINE ""
#endif
#ifndef VC_WEB_ADDRESS
#define VC_WEB_ADDRESS ""
#endif

namespace vc::app {

namespace {

std::optional<std::string_view> Stored(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// All three numbers must be defined; with one absent there is no numeric version at all.
std::optional<std::array<int, 3>> StoredNumeric() {
#if defined(VC_VERSION_MAJOR) && defined(VC_VERSION_MINOR) && defined(VC_VERSION_PATCH)
    return std::array<int, 3>{VC_VERSION_MAJOR, VC_VERSION_MINOR, VC_VERSION_PATCH};
#else
    return std::nullopt;
#endif
}

// Empty text is refused too, and so are signs and spaces.
bool Digits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return !text.empty();
}

// Expects digits only, so callers check with Digits first: "2024" grows as 2, 20, 202, 2024.
// Overflow is not checked; the date parts have at most four digits.
int Number(std::string_view text) {
    int n = 0;
    for (char c : text) n = n * 10 + (c - '0');
    return n;
}

}  // namespace

std::string AppVersion::Read(std::optional<std::string_view> productVersion,
                             std::optional<std::array<int, 3>> numericVersion) {
    if (productVersion) {
        // Without a "+", find gives npos and substr keeps the whole text. "1.4.2+abc" becomes
        // "1.4.2", while "+abc" becomes empty and falls through to the numeric version.
        const std::string_view cut = productVersion->substr(0, productVersion->find('+'));
        if (!cut.empty()) return std::string(cut);
    }
    if (numericVersion)
        return std::to_string((*numericVersion)[0]) + "." + std::to_string((*numericVersion)[1]) + "." +
               std::to_string((*numericVersion)[2]);
    return "?";
}

std::string AppVersion::Read() { return Read(Stored(VC_PRODUCT_VERSION), StoredNumeric()); }

std::optional<std::chrono::year_month_day> AppVersion::ReadBuildDate(std::optional<std::string_view> stored) {
    // The length is checked before the dashes are indexed, so short text is never read past its
    // end.
    if (!stored || stored->size() != 10 || (*stored)[4] != '-' || (*stored)[7] != '-') return std::nullopt;
    const std::string_view y = stored->substr(0, 4), m = stored->substr(5, 2), d = stored->substr(8, 2);
    if (!Digits(y) || !Digits(m) || !Digits(d)) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{Number(y)},
                                           std::chrono::month{static_cast<unsigned>(Number(m))},
                                           std::chrono::day{static_cast<unsigned>(Number(d))}};
    // Digits alone do not make a date: "2023-02-29" gets this far and is refused here.
    if (!date.ok()) return std::nullopt;
    return date;
}

std::optional<std::chrono::year_month_day> AppVersion::ReadBuildDate() { return ReadBuildDate(Stored(VC_BUILD_DATE)); }

const std::string& AppVersion::Current() {
    // A local static is initialised once even when several threads arrive together, so no lock is
    // needed.
    static const std::string current = Read();
    return current;
}

const std::optional<std::chrono::year_month_day>& AppVersion::BuildDate() {
    static const std::optional<std::chrono::year_month_day> date = ReadBuildDate();
    return date;
}

std::string_view AppVersion::AuthorLine() { return VC_AUTHOR_LINE; }
std::string_view AppVersion::WebAddress() { return VC_WEB_ADDRESS; }

}  // namespace vc::app
