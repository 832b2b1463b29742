#pragma once
// Turns a login refused for its system name into a corrected name or a message for the user: the
// gateway's explanation lists the valid systems ("valid SYSTEM_NAME in the credentials: ['A',
// 'B']"); a configured name equal to one of them apart from letter case and surrounding blanks is
// taken as spelled there, any other earns a Spanish text naming the closest systems. Texts are
// UTF-8 and compared by code points.

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vc::rithmic {

class RithmicSystems {
public:
    static constexpr std::string_view ValidSystemsMarker = "valid SYSTEM_NAME in the credentials: [";
    static constexpr double CloseMatchScore = 0.4;
    static constexpr std::size_t MaxCloseMatches = 5;

    // The quoted names of the first bracketed list after the marker, in order; empty when there is
    // none.
    static std::vector<std::string> ValidFromError(std::string_view text);
    // The valid name equal to the trimmed name ignoring case, as the gateway spells it.
    static std::optional<std::string> Resolve(std::string_view name, const std::vector<std::string>& valid);
    // At most five valid names scoring at least 0.4 against the trimmed name, best first (ties in
    // list order).
    static std::vector<std::string> CloseMatches(std::string_view name, const std::vector<std::string>& valid);
    // "El sistema «name» no existe en este servidor." and, with close matches, " ¿Quizá a, b?".
    static std::string NotFoundMessage(std::string_view name, const std::vector<std::string>& valid);
    // 1 − distance of the lower-cased texts ÷ the longer length; 1 for two empty texts.
    static double Similarity(std::string_view a, std::string_view b);
    // Levenshtein distance (insertion, deletion and substitution cost 1).
    static int EditDistance(std::string_view a, std::string_view b);

    // What the openers of the plants do with a RithmicException `failure` of a login with system
    // `current`: the corrected name (its change logged at Info level); rethrows `failure` when its
    // message lists no valid systems, and raises InvalidOperationError with NotFoundMessage, nested
    // over `failure`, when the name is not among them.
    static std::string CorrectOrThrow(const std::exception_ptr& failure, std::string_view current);
};

}  // namespace vc::rithmic
