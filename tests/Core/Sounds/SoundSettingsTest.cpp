/*
 * Checks how the choice of sound for each event is stored, completed and compared. Settings are
 * pairs of event key and choice; Completed turns them into the full list in the order of
 * SoundEvents, while For and With read and change single entries. The last test covers equality
 * and hashing, which must agree with each other.
 */
#include <gtest/gtest.h>

#include "Core/Sounds/SoundEvents.h"
#include "Core/Sounds/SoundSettings.h"

using vc::core::sounds::SoundEvents;
using vc::core::sounds::SoundSettings;

namespace {

TEST(SoundSettingsTest, CompletedHoldsExactlyTheEventsWithBlankChoicesReplacedByTheirDefaults) {
    // One entry for each way in: a choice to keep, an unknown key, a blank choice and a file. The
    // events not named here are missing on purpose.
    const SoundSettings settings(
        {{"crt_entry", "none"}, {"otra_cosa", "builtin:Clic"}, {"line_alarm", "  "}, {"order_placed", "file:/a.wav"}});
    const SoundSettings completed = settings.Completed();
    ASSERT_EQ(completed.Items().size(), 8u);
    for (std::size_t i = 0; i < SoundEvents::Events.size(); ++i)
        EXPECT_EQ(completed.Items()[i].first, SoundEvents::Events[i].Key);
    // Two spaces count as blank, so the default takes their place, whereas an explicit "none" is a
    // real choice and survives.
    EXPECT_EQ(completed.For("line_alarm"), "builtin:Campana");
    EXPECT_EQ(completed.For("crt_entry"), "none");
    EXPECT_EQ(completed.For("order_placed"), "file:/a.wav");
    EXPECT_EQ(completed.For("position_closed_by_stop"), "builtin:Fallo");
    // The unknown key was given builtin:Clic, so "none" here shows that its entry was dropped.
    EXPECT_EQ(completed.For("otra_cosa"), "none");
    EXPECT_EQ(SoundSettings().Completed(), SoundSettings());
}

TEST(SoundSettingsTest, ForOfAMissingKeyIsNoneNotTheDefault) {
    const SoundSettings settings(SoundSettings::Entries{{"order_placed", "builtin:Ding"}});
    EXPECT_EQ(settings.For("order_placed"), "builtin:Ding");
    EXPECT_EQ(settings.For("line_alarm"), "none");
    // With returns a new object, which is why the calls can be chained and settings keeps its own
    // choices.
    const SoundSettings changed = settings.With("line_alarm", "builtin:Grave").With("order_placed", "none");
    EXPECT_EQ(changed.For("line_alarm"), "builtin:Grave");
    EXPECT_EQ(changed.For("order_placed"), "none");
    EXPECT_EQ(settings.For("order_placed"), "builtin:Ding");  // the original is unchanged
}

TEST(SoundSettingsTest, EqualityAndHashIgnoreOrderButNotCase) {
    using E = SoundSettings::Entries;
    const E base{{"order_placed", "builtin:Ding"}, {"line_alarm", "builtin:Campana"}, {"crt_entry", "none"}};
    const struct {
        const char* Name;
        E Other;
        bool Equal;
    } cases[] = {
        {"same order", base, true},
        {"other order", {{"crt_entry", "none"}, {"order_placed", "builtin:Ding"}, {"line_alarm", "builtin:Campana"}}, true},
        {"choice in other case", {{"order_placed", "builtin:ding"}, {"line_alarm", "builtin:Campana"}, {"crt_entry", "none"}}, false},
        {"key in other case", {{"Order_placed", "builtin:Ding"}, {"line_alarm", "builtin:Campana"}, {"crt_entry", "none"}}, false},
        {"one entry fewer", {{"order_placed", "builtin:Ding"}, {"line_alarm", "builtin:Campana"}}, false},
        {"one entry more", {{"order_placed", "builtin:Ding"}, {"line_alarm", "builtin:Campana"}, {"crt_entry", "none"}, {"x", "none"}}, false},
        {"choices swapped between keys", {{"order_placed", "builtin:Campana"}, {"line_alarm", "builtin:Ding"}, {"crt_entry", "none"}}, false},
    };
    const SoundSettings a(base);
    for (const auto& c : cases) {
        const SoundSettings b(c.Other);
        // Compared both ways round, so that a check that only looks for one side's entries in the
        // other fails on the cases with an entry fewer or more.
        EXPECT_EQ(a == b, c.Equal) << c.Name;
        EXPECT_EQ(b == a, c.Equal) << c.Name;
        // Equal settings must hash alike in any order. The swapped case also requires the hash to
        // tie each choice to its key, since the keys and the choices taken separately are the
        // same.
        if (c.Equal) EXPECT_EQ(a.Hash(), b.Hash()) << c.Name;
        else EXPECT_NE(a.Hash(), b.Hash()) << c.Name;
    }
}

}  // namespace
