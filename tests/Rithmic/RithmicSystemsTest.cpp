// Turning a login refused for its system name into a corrected name or a message naming the
// closest systems.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Rithmic/RithmicException.h"
#include "Rithmic/RithmicSystems.h"

namespace rithmic_systems_test {

using vc::rithmic::RithmicSystems;
using Names = std::vector<std::string>;

namespace {

TEST(RithmicSystemsTest, ValidNamesAreReadFromTheFirstBracketedList) {
    struct Case {
        const char* Text;
        Names Expected;
    };
    // Reading needs the exact phrase, capitals included, and a closing bracket; without either the
    // result is empty. It ends at the first closing bracket, so 'Otro' in the second list is left
    // out, while an empty quoted name still counts as an entry.
    const Case cases[] = {
        {"permission denied", {}},
        {"valid SYSTEM_NAME in the credentials: ['Alpha Test'", {}},
        {"valid SYSTEM_NAME in the credentials: [none quoted]", {}},
        {"x valid SYSTEM_NAME in the credentials: ['Alpha Test', 'Alpha Live'] y ['Otro']", {"Alpha Test", "Alpha Live"}},
        {"valid SYSTEM_NAME in the credentials: [\n'Uno',\n'']", {"Uno", ""}},
        {"VALID system_name in the credentials: ['Alpha']", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(RithmicSystems::ValidFromError(c.Text), c.Expected) << c.Text;
}

TEST(RithmicSystemsTest, ResolveIgnoresCaseAndSurroundingBlanks) {
    const Names valid{"Alpha Test", "Alpha Live"};
    EXPECT_EQ(RithmicSystems::Resolve(" alpha test ", valid), "Alpha Test");
    EXPECT_EQ(RithmicSystems::Resolve("ALPHA LIVE", valid), "Alpha Live");
    // Only blanks at the ends are dropped; the doubled blank inside the name stays significant, so
    // nothing matches.
    EXPECT_EQ(RithmicSystems::Resolve("Alpha  Test", valid), std::nullopt);
}

TEST(RithmicSystemsTest, SimilarityAndEditDistance) {
    EXPECT_EQ(RithmicSystems::Similarity("", ""), 1.0);
    // One substitution over three characters gives 1 - 1/3. Two empty texts have no length to
    // divide by and must still come out as 1.0.
    EXPECT_DOUBLE_EQ(RithmicSystems::Similarity("abc", "abd"), 1.0 - 1.0 / 3.0);
    EXPECT_EQ(RithmicSystems::Similarity("ABC", "abc"), 1.0);
    // Two substitutions (k to s, e to i) and one added g make 3.
    EXPECT_EQ(RithmicSystems::EditDistance("kitten", "sitting"), 3);
    EXPECT_EQ(RithmicSystems::EditDistance("ñu", "nu"), 1);  // code points, not bytes
}

TEST(RithmicSystemsTest, NotFoundMessagesNameTheClosestSystemsFirst) {
    // The closest name leads even though it comes second in the list: by substitutions "Tset" is
    // two edits from "Test" and four from "Live". The refused name is quoted without its outer
    // blanks.
    EXPECT_EQ(RithmicSystems::NotFoundMessage(" Alpha Tset ", {"Alpha Live", "Alpha Test"}),
              "El sistema «Alpha Tset» no existe en este servidor. ¿Quizá Alpha Test, Alpha Live?");
    EXPECT_EQ(RithmicSystems::NotFoundMessage("zzzzzzzz", {"Alpha Test", "Alpha Live"}),
              "El sistema «zzzzzzzz» no existe en este servidor.");
    // Each name differs from "S0" in one of two characters, so all six tie. Ties keep the list
    // order and the result stops at five, which leaves out S6.
    const Names many{"S1", "S2", "S3", "S4", "S5", "S6"};
    EXPECT_EQ(RithmicSystems::CloseMatches("S0", many), (Names{"S1", "S2", "S3", "S4", "S5"}));
}

TEST(RithmicSystemsTest, CorrectionOfARefusedLogin) {
    const auto refused = std::make_exception_ptr(vc::rithmic::RithmicException(
        "Rithmic devolvio un error: 13 | valid SYSTEM_NAME in the credentials: ['Rithmic Test', 'Rithmic 01']"));
    EXPECT_EQ(RithmicSystems::CorrectOrThrow(refused, "rithmic TEST"), "Rithmic Test");
    try {
        RithmicSystems::CorrectOrThrow(refused, "Rithmic Tset");
        ADD_FAILURE();
    } catch (const vc::core::common::InvalidOperationError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "El sistema «Rithmic Tset» no existe en este servidor. ¿Quizá Rithmic Test, Rithmic 01?");
        // The refusal travels nested inside the new error; rethrow_if_nested would throw nothing
        // if it had been lost.
        EXPECT_THROW(std::rethrow_if_nested(e), vc::rithmic::RithmicException);
    }
    // Without a list of names in the refusal there is nothing to correct against, so the original
    // exception comes back out unchanged.
    const auto other = std::make_exception_ptr(vc::rithmic::RithmicException("Rithmic devolvio un error: 3 | no"));
    EXPECT_THROW(RithmicSystems::CorrectOrThrow(other, "Rithmic Test"), vc::rithmic::RithmicException);
}

}  // namespace

}  // namespace rithmic_systems_test
