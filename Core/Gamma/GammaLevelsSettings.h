#pragma once
// Settings of the gamma levels of a chart ("gamma_levels"). HorizonText is computed from
// MaxDaysToExpiry: written with the record, skipped on reading, left out of equality.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <chrono>

#include "Core/Common/FieldTable.h"

namespace vc::core::market {
struct Timeframe;
}

namespace vc::core::gamma {

struct GammaLevelsSettings {
    static constexpr std::string_view TypeName = "GammaLevelsSettings";

    static constexpr std::string_view OwnSource = "own";
    static constexpr std::string_view DoradeSource = "dorade";
    static constexpr std::string_view AutoUnderlying = "auto";
    static constexpr std::string_view Sp500Underlying = "sp500";
    static constexpr std::string_view Nasdaq100Underlying = "nasdaq100";
    static constexpr std::string_view FairValueBasis = "fair_value";
    static constexpr std::string_view ManualBasisMode = "manual";
    static constexpr std::string_view AllExpiriesProfile = "all";
    static constexpr std::string_view ZeroDteProfile = "0dte";
    static constexpr std::string_view AutoHorizon = "auto";
    static constexpr std::string_view ZeroDteHorizon = "0dte";
    static constexpr std::string_view WeekHorizon = "week";
    static constexpr std::string_view MonthHorizon = "month";
    static constexpr int ZeroDteDays = 1;
    static constexpr int WeekDays = 7;
    static constexpr std::string_view NetProfileMode = "net";
    static constexpr std::string_view SplitProfileMode = "split";

    std::optional<std::string> Underlying = "auto";
    std::int32_t RefreshMinutes = 5;
    std::int32_t WeekendRefreshMinutes = 60;
    std::optional<std::string> ExpiryHorizon = "auto";
    std::int32_t MaxDaysToExpiry = 30;
    std::optional<std::string> LevelsSource = "own";
    bool IncludeAmMonthly = true;
    bool IncludeEtf = true;
    std::optional<std::string> BasisMode = "fair_value";
    double NetCarryPercent = 3.55;
    double NasdaqNetCarryPercent = 4.1;
    double ManualBasis = 0.0;
    double CallWallExclusionPercent = 0.85;
    double PutWallExclusionPercent = 0.5;
    double WallMaxDistancePercent = 5.0;
    bool ShowCallWall = true;
    bool ShowPutWall = true;
    bool ShowAbsoluteGamma = true;
    bool ShowZeroGamma = true;
    bool ShowLargeGamma = true;
    bool ShowGammaFlip = false;
    bool ShowMaxPain = false;
    std::int32_t DoradeSecondaryWallsPerSide = 0;
    bool ShowDoradeAbsGammaRunnersUp = false;
    bool ShowDoradeOpenInterest = false;
    bool ShowDoradeDelta = false;
    bool ShowDoradeVolume = false;
    bool ShowRegime = true;
    bool ShowStatus = true;
    bool ShowStrikeProfile = false;
    std::optional<std::string> StrikeProfileMode = "net";
    std::optional<std::string> StrikeProfileExpiry = "0dte";
    std::int32_t StrikeProfileWidthPercent = 25;
    std::int32_t StrikeProfileThicknessPercent = 20;
    std::int32_t StrikeProfileLabelsPerSide = 3;
    std::int32_t LineWidth = 2;
    std::optional<std::string> CallWallColor = "#dc4caf50";
    std::optional<std::string> PutWallColor = "#dce53935";
    std::optional<std::string> AbsoluteGammaColor = "#dcffc107";
    std::optional<std::string> ZeroGammaColor = "#dc9e9e9e";
    std::optional<std::string> LargeGammaColor = "#dcab47bc";
    std::optional<std::string> GammaFlipColor = "#dc00bcd4";
    std::optional<std::string> MaxPainColor = "#dcf06292";
    std::optional<std::string> OpenInterestColor = "#dc42a5f5";
    std::optional<std::string> DeltaColor = "#dcff7043";
    std::optional<std::string> VolumeColor = "#dc8d6e63";

    // "0DTE" for at most one day, else the days followed by "d".
    std::string HorizonText() const;

    // Minutes to wait after an accepted download: the weekend period on Saturday and Sunday in
    // New York, else the weekday one.
    int RefreshMinutesAt(std::chrono::sys_seconds nowUtc) const;
    // The expiry horizon in days for a chart of that timeframe.
    int EffectiveMaxDays(const market::Timeframe& timeframe) const;
    // A copy whose MaxDaysToExpiry is EffectiveMaxDays(timeframe).
    GammaLevelsSettings ResolvedFor(const market::Timeframe& timeframe) const;

    // "GammaLevelsSettings { Underlying = auto, …, HorizonText = 30d, … }".
    std::string ToString() const;

    bool operator==(const GammaLevelsSettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<GammaLevelsSettings>& Fields();
};

}  // namespace vc::core::gamma
