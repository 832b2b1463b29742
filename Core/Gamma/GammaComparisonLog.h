#pragma once
// The append-only CSV log "gamma-comparison.csv" of own levels against DORADE's: one snapshot's
// comparison at most once (across runs), read back for the comparison window, and summarised per
// level.

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Gamma/DoradeExpiry.h"
#include "Core/Gamma/GammaComparisonSample.h"
#include "Core/Gamma/GammaComparisonSummary.h"
#include "Core/Gamma/GammaLevelComparison.h"
#include "Core/Gamma/UnderlyingIndex.h"

namespace vc::core::gamma {

class GammaComparisonLog {
public:
    static constexpr std::string_view Header = "snapshot_utc,symbol,expiry,level,own,tanuki,tolerance";
    static constexpr std::string_view FileName = "gamma-comparison.csv";
    static constexpr std::array<std::string_view, 4> LabelOrder{"Muro de calls (C1)", "Pivote (HVL)",
                                                                 "Muro de puts (P1)", "Abs Gamma (Ab1)"};

    explicit GammaComparisonLog(std::filesystem::path path) : path_(std::move(path)) {}

    static std::filesystem::path DefaultPath();
    // The process-wide log on DefaultPath, made on first use.
    static const std::shared_ptr<GammaComparisonLog>& Default();

    const std::filesystem::path& Path() const noexcept { return path_; }

    // Appends the comparisons with both values of one DORADE snapshot unless that snapshot (time,
    // symbol, expiry) is already in the log. File errors are swallowed; lines that could not be
    // written are tried again on the next call.
    void Record(const UnderlyingIndex& underlying, const DoradeExpiry& dorade,
                const std::vector<GammaLevelComparison>& comparison, std::chrono::sys_seconds fallbackTime);

    // The samples of the file in file order; malformed lines skipped; empty without a file. A file
    // that cannot be read raises std::filesystem::filesystem_error.
    std::vector<GammaComparisonSample> ReadAll() const;
    std::set<std::string> LoadKeys() const;

    static std::optional<double> Number(std::string_view text);
    static std::vector<GammaComparisonSummary> Summarize(const std::vector<GammaComparisonSample>& samples);

private:
    static std::string KeyOf(std::chrono::sys_seconds at, std::string_view symbol, std::chrono::year_month_day expiry);
    bool WritePending();

    std::filesystem::path path_;
    std::mutex mutex_;
    std::optional<std::set<std::string>> keys_;
    std::vector<std::string> pending_;  // lines not written yet
};

}  // namespace vc::core::gamma
