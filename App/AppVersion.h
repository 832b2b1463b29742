#pragma once
// The program's version text and build date, as the build stored them (product version, numeric
// version, "BuildDate"), and the author credit and web address set for the build. Computed once,
// on first use, from any thread.

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vc::app {

class AppVersion {
public:
    // The running version ("?" when the build stored none).
    static const std::string& Current();
    // The build date; none when the build stored none or it does not read as "yyyy-MM-dd".
    static const std::optional<std::chrono::year_month_day>& BuildDate();

    // The product version cut at its first "+"; when that is empty, the numeric version as
    // major.minor.build; without either, "?".
    static std::string Read(std::optional<std::string_view> productVersion,
                            std::optional<std::array<int, 3>> numericVersion);
    static std::string Read();
    // Exactly "yyyy-MM-dd" naming a real day; none otherwise.
    static std::optional<std::chrono::year_month_day> ReadBuildDate(std::optional<std::string_view> stored);
    static std::optional<std::chrono::year_month_day> ReadBuildDate();

    // Settings of the build.
    static std::string_view AuthorLine();
    static std::string_view WebAddress();
};

}  // namespace vc::app
