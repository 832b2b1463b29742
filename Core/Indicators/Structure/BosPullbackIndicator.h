#pragma once
// Break-of-structure pullbacks ("bos"): a close beyond the dominant recent swing opens a setup;
// once the move's extreme has stood and price has stayed away long enough, a touch of the broken
// swing is the valid pullback; a close beyond the extreme confirms it. Setups are abandoned when
// price closes back through the swing by more than a tolerance or waits too long. Closed part only.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Indicators/Structure/BosPullbackSettings.h"
#include "Core/Indicators/Structure/BosSetupResult.h"
#include "Core/Market/FootprintCandle.h"

namespace vc::core::indicators {

class BosPullbackIndicator final : public TypedIndicator<BosPullbackSettings> {
public:
    static constexpr std::string_view IndicatorKey = "bos";
    static constexpr std::string_view ReferenceColor = "#EAEAEA";
    static constexpr std::string_view BullColor = "#7CFC00";
    static constexpr std::string_view BearColor = "#f23645";

    // The bar-by-bar state of one run over a list of closed candles.
    class Engine {
    public:
        Engine(std::span<const market::FootprintCandle> candles, const BosPullbackSettings& settings, double tickSize);

        // The confirmed setups in the order they were confirmed, then the active ones. Once.
        std::vector<BosSetupResult> Run();

    private:
        struct Swing {
            double Value;
            std::int64_t Bar;
            double Time;
        };
        struct RetiredLevel {
            double Time;
            double Level;
            std::int64_t Bar;
        };
        struct Setup {
            std::int32_t Direction;
            std::int64_t StartBar;
            double ReferenceTime;
            double ExtremeTime;
            double Reference;
            double Target;
            int Stage = 1;
            std::optional<double> RetestTime;
            bool ExtremeConfirmed = false;
            std::int64_t CleanBars = 0;
            std::optional<std::int64_t> ExtremeBar;
        };

        void ProcessBar(std::int64_t i);
        void RegisterPivots(std::int64_t i);
        void ExpireOldLevels(std::int64_t i);
        // Whether a bullish and whether a bearish setup completed on this bar.
        std::pair<bool, bool> AdvanceActiveSetups(std::int64_t i, const market::FootprintCandle& c);
        void AdvanceFirstStage(Setup& setup, std::int64_t i, const market::FootprintCandle& c) const;
        void DropSetupsOnRetiredReferences();
        std::optional<Swing> DominantSwing(bool highs) const;
        void OpenNewSetups(std::int64_t i, const market::FootprintCandle& c, bool bullishCompleted,
                           bool bearishCompleted);

        std::span<const market::FootprintCandle> candles_;
        BosPullbackSettings settings_;
        double tickSize_;
        double touchAllowance_;
        double minExtension_;
        std::vector<Setup> active_;
        std::vector<Swing> swingHighs_, swingLows_;
        std::vector<RetiredLevel> retiredHighs_, retiredLows_;
        std::vector<BosSetupResult> confirmed_;
    };

    std::string_view Key() const override;
    std::string_view Title() const override { return "BOS Pullback"; }

    static std::vector<BosSetupResult> Compute(std::span<const market::FootprintCandle> candles,
                                               const BosPullbackSettings& settings, double tickSize);

    static Overlay BuildOverlay(const std::vector<BosSetupResult>& results, const BosPullbackSettings& settings);

    using TypedIndicator::ComputeClosed;
    Overlay ComputeClosed(const IndicatorInput& input, const BosPullbackSettings& settings) const override;
};

}  // namespace vc::core::indicators
