#pragma once
// Keeps one chart's drawings and volume-profile ranges in their files: loads the shown symbol's
// lists into the chart and hands the file's new text to its writer thread on each change the chart
// reports (the writer keeps the one-time "<file>.bak-original"). Charts that share a
// file and show the same symbol take each other's saved lists (a tool in use stays). A file that
// could not be read is kept aside and reported, never overwritten. UI thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include <boost/signals2/connection.hpp>

#include "Core/Drawings/Drawing.h"
#include "Core/Indicators/Profiles/ProfileRange.h"

namespace vc::app::chart {

class FootprintChartControl;

class ChartPersistence final : public QObject {
    Q_OBJECT
public:
    using Report = std::function<void(const std::string&)>;

    // Lives as a child of the chart. Without a path that list stays in memory only.
    ChartPersistence(FootprintChartControl* chart, std::string symbol, std::optional<std::filesystem::path> drawingsPath,
                     std::optional<std::filesystem::path> rangesPath, Report report);
    ~ChartPersistence() override;

    void Load(const std::string& symbol);
    void SaveDrawings(const core::drawings::DrawingList& drawings);
    void SaveProfileRanges(const std::vector<core::indicators::ProfileRange>& ranges);

    const std::string& Symbol() const noexcept { return symbol_; }

private:
    // Runs the store's step, reporting what stops it.
    void Save(const std::filesystem::path& path, const std::string& what,
              const std::function<void(const std::filesystem::path&)>& step);
    void TakeDrawings(core::drawings::DrawingList drawings);

    FootprintChartControl* const chart_;
    std::string symbol_;
    const std::optional<std::filesystem::path> drawingsPath_;
    const std::optional<std::filesystem::path> rangesPath_;
    const Report report_;
    boost::signals2::scoped_connection drawingsReplaced_;
    boost::signals2::scoped_connection rangesReplaced_;
};

}  // namespace vc::app::chart
