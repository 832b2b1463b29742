/*
 * Feeds randomly damaged JSON to the two ways of reading indicator settings and checks how each
 * one fails. The strict reader, IndicatorSettingsJson, may refuse a document only with JsonError.
 * The tolerant reader, ActiveIndicators::FromJson, must not throw and gives an empty set when the
 * text was cut short. Both tests also require a minimum share of refused inputs, so they can't
 * pass on text that was barely damaged.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Common/Errors.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Gamma/GammaLevelsSettings.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Framework/IndicatorSettingsJson.h"
#include "Core/Indicators/Structure/SmcSettings.h"
#include "Support/Golden.h"
#include "Support/JsonMutation.h"

using namespace vc::core::indicators;
using vc::core::indicators::IndicatorSettingsJson;
using vc::core::common::JsonError;

namespace {

constexpr int Inputs = 4000;

TEST(IndicatorSettingsFuzzTest, DamagedSettingsAreRejectedWithAJsonErrorNeverACrash) {
    const auto& context = IndicatorSettingsJson::Default();
    const std::vector<std::string> seeds = {
        context.Write(std::optional<vc::core::gamma::GammaLevelsSettings>(vc::core::gamma::GammaLevelsSettings{})),
        context.Write(std::optional<SmcSettings>(SmcSettings{})),
        R"({"SwingLength": 20, "Extra": {"a": [1, 2.5e-3, true, null, "\u00e9"]}, "InternalShow": "bos"})",
    };
    // A fixed seed makes the generator produce the same numbers on every run, so a failing input
    // can be reproduced.
    std::mt19937 rng(4);
    int rejected = 0;
    for (int i = 0; i < Inputs; ++i) {
        bool truncated = false;
        // Three seeds and the i % 3 test below go together: i = 3 takes the gamma text and reads
        // it as gamma settings, while i = 4 and i = 5 take the two texts read as SmcSettings.
        // Adding or moving a seed breaks this pairing.
        const std::string& seed = seeds[static_cast<size_t>(i) % seeds.size()];
        const std::string text = vc::test::MutateJson(seed, rng, truncated);
        bool failed = false;
        try {
            if (i % 3 == 0)
                (void)context.Read<vc::core::gamma::GammaLevelsSettings>(text);
            else
                (void)context.Read<SmcSettings>(text);
        } catch (const JsonError&) {
            failed = true;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected error kind: " << e.what() << " for: " << text;
        }
        // Only a cut text is sure to be invalid; other damage may leave a readable document, so
        // nothing is asked of it here.
        if (truncated) {
            EXPECT_TRUE(failed) << "a truncated document was accepted: " << text;
        }
        rejected += failed ? 1 : 0;
    }
    EXPECT_GT(rejected, Inputs / 2);
}

TEST(IndicatorSettingsFuzzTest, DamagedIndicatorFilesReadAsASetNeverACrash) {
    const std::string seed = vc::test::Golden(__FILE__, "indicators.json");
    const Indicator& smc = IndicatorCatalog::All()->At("smc");
    std::mt19937 rng(5);
    int emptied = 0;
    for (int i = 0; i < Inputs; ++i) {
        bool truncated = false;
        const std::string text = vc::test::MutateJson(seed, rng, truncated);
        try {
            const ActiveIndicators set = ActiveIndicators::FromJson(text);
            if (truncated) {
                EXPECT_TRUE(set.Items().empty()) << text;
            }
            emptied += set.Items().empty() ? 1 : 0;
            // Whatever the document held, every item has settings of its indicator's type.
            for (const ActiveIndicator& item : set.Items())
                EXPECT_EQ(item.Settings.Type(), IndicatorCatalog::All()->At(item.Key).SettingsType()) << text;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "reading threw: " << e.what() << " for: " << text;
        }
        // Any parsed value handed to the settings fallback gives settings.
        try {
            // Damaged text may not parse; then there is no value to hand over and the JsonError
            // ends this step.
            const auto node = vc::core::common::JsonDocument::Parse(text);
            EXPECT_TRUE(ActiveIndicators::ParseSettings(smc, &node).HasValue());
        } catch (const JsonError&) {
        }
    }
    EXPECT_GT(emptied, Inputs / 4);
}

}  // namespace
