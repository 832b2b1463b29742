// The order tags of the Rithmic session: their form, their uniqueness and the strategy key read
// back from them.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "Rithmic/RithmicOrderTags.h"

namespace rithmic_order_tags_test {

using vc::rithmic::RithmicOrderTags;

namespace {

// The sequence number at the end of a tag.
std::uint64_t SequenceOf(const std::string& tag) { return std::stoull(tag.substr(tag.rfind('-') + 1)); }

TEST(RithmicOrderTagsTest, TagsCarryTheReferenceAStampAndTheNextSequenceNumber) {
    const std::string plain = RithmicOrderTags::Create(false, std::nullopt);
    const std::string protective = RithmicOrderTags::Create(true, "S1");
    const std::string emptyKey = RithmicOrderTags::Create(false, "");

    ASSERT_TRUE(plain.starts_with("QZV~")) << plain;
    const std::string stamp = plain.substr(4, plain.rfind('-') - 4);
    EXPECT_FALSE(stamp.empty());
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << plain;
    EXPECT_TRUE(protective.starts_with("QZV-BE:S1~")) << protective;
    EXPECT_TRUE(emptyKey.starts_with("QZV:~")) << emptyKey;
    EXPECT_EQ(SequenceOf(protective), SequenceOf(plain) + 1);
    EXPECT_EQ(SequenceOf(emptyKey), SequenceOf(plain) + 2);
    EXPECT_NE(plain, RithmicOrderTags::Create(false, std::nullopt));

    EXPECT_EQ(RithmicOrderTags::StrategyOf(protective), "S1");
    EXPECT_EQ(RithmicOrderTags::StrategyOf(plain), std::nullopt);
    EXPECT_EQ(RithmicOrderTags::StrategyOf(emptyKey), std::nullopt);
}

TEST(RithmicOrderTagsTest, StrategyOfReadsTheKeyBetweenTheFirstColonAndTheTilde) {
    const struct {
        std::string Tag;
        std::optional<std::string> Key;
    } cases[] = {
        {"QZV:S1~123-4", "S1"},
        {"QZV-BE:S1~123-4", "S1"},
        {"QZV:S1:X~123-4", "S1:X"},  // a second colon belongs to the key
        {"QZV:S1", "S1"},            // no tilde: to the end
        {"QZV~123-4", std::nullopt},  // no colon
        {"QZV:~123-4", std::nullopt},  // empty key
        {"ABC:S1~123-4", std::nullopt},  // not own
        {"QZ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RithmicOrderTags::StrategyOf(c.Tag), c.Key) << c.Tag;
}

TEST(RithmicOrderTagsTest, OwnAndProtectiveByPrefix) {
    EXPECT_TRUE(RithmicOrderTags::IsOwn("QZV~1-1"));
    EXPECT_TRUE(RithmicOrderTags::IsOwn("QZV-BE~1-1"));
    EXPECT_TRUE(RithmicOrderTags::IsProtective("QZV-BE:K~1-1"));
    EXPECT_FALSE(RithmicOrderTags::IsProtective("QZV~1-1"));
    EXPECT_FALSE(RithmicOrderTags::IsOwn("qzv~1-1"));
    EXPECT_FALSE(RithmicOrderTags::IsOwn("QZ"));
    EXPECT_FALSE(RithmicOrderTags::IsOwn(""));
}

}  // namespace

}  // namespace rithmic_order_tags_test
