/*
 * Moves drawings and profile ranges between one chart and the stores of their files. Load fills
 * the chart from the stores; the chart's change signals lead through the Save methods to Replace,
 * which is given this object as the source. The stores' Replaced signals bring in lists saved by
 * others, which are applied later through the event queue. Both directions use symbol_, so Load
 * must run whenever the chart shows another symbol.
 */
#include "App/Chart/ChartPersistence.h"

#include <QPointer>

#include "App/Chart/FootprintChartControl.h"
#include "Core/Common/Errors.h"
#include "Core/Drawings/DrawingFileStore.h"
#include "Core/Indicators/Profiles/ProfileRangeStore.h"

namespace fs = std::filesystem;

namespace vc::app::chart {

using core::drawings::DrawingFileStore;
using core::indicators::ProfileRangeStore;

ChartPersistence::ChartPersistence(FootprintChartControl* chart, std::string symbol,
                                   std::optional<fs::path> drawingsPath, std::optional<fs::path> rangesPath,
                                   Report report)
    : QObject(chart),
      chart_(chart),
      symbol_(std::move(symbol)),
      drawingsPath_(std::move(drawingsPath)),
      rangesPath_(std::move(rangesPath)),
      report_(std::move(report)) {
    // Another chart's save reaches this one on the UI thread, after the saver's event is done.
    const QPointer<ChartPersistence> self(this);
    if (drawingsPath_) {
        connect(chart_, &FootprintChartControl::DrawingsChanged, this,
                [this](const core::drawings::DrawingList& drawings) { SaveDrawings(drawings); });
        drawingsReplaced_ = DrawingFileStore::For(*drawingsPath_)
                                .Replaced.connect([this, self](const std::string& symbol,
                                                               const core::drawings::DrawingList& drawings,
                                                               const void* source) {
                                    // Skips this object's own save, which would otherwise come
                                    // back and replace the list the chart already shows.
                                    if (source == this) return;
                                    // The queued call carries its own copies of the symbol and
                                    // list, since the signal's arguments may be gone when it runs.
                                    // Qt drops it if this object is destroyed first.
                                    QMetaObject::invokeMethod(
                                        this,
                                        [this, symbol, drawings] {
                                            // Compared on delivery rather than on arrival, because
                                            // Load may have switched symbols while the call was
                                            // waiting.
                                            if (symbol == symbol_) TakeDrawings(drawings);
                                        },
                                        Qt::QueuedConnection);
                                });
    }
    if (rangesPath_) {
        connect(chart_, &FootprintChartControl::ProfileRangesChanged, this,
                [this](const std::vector<core::indicators::ProfileRange>& ranges) { SaveProfileRanges(ranges); });
        rangesReplaced_ = ProfileRangeStore::For(*rangesPath_)
                              .Replaced.connect([this](const std::string& symbol,
                                                       const std::vector<core::indicators::ProfileRange>& ranges,
                                                       const void* source) {
                                  if (source == this) return;
                                  QMetaObject::invokeMethod(
                                      this,
                                      [this, symbol, ranges] {
                                          // An identical list is not set again, which spares the
                                          // chart a needless replacement.
                                          if (symbol == symbol_ && ranges != chart_->ProfileRanges())
                                              chart_->SetProfileRanges(ranges);
                                      },
                                      Qt::QueuedConnection);
                              });
    }
    Load(symbol_);
}

// The scoped connections disconnect here, so the stores stop calling this object.
ChartPersistence::~ChartPersistence() = default;

void ChartPersistence::Load(const std::string& symbol) {
    // Set before the lists go into the chart, so a save from here on is filed under the new
    // symbol.
    symbol_ = symbol;
    if (drawingsPath_) {
        core::drawings::DrawingStore::Loaded loaded = DrawingFileStore::For(*drawingsPath_).Load();
        if (!loaded.Warning.empty() && report_) report_(loaded.Warning);
        const core::drawings::DrawingList* list = loaded.Drawings.Find(symbol_);
        // A symbol without an entry gets an empty list; otherwise the previous symbol's drawings
        // would stay on the chart.
        chart_->SetDrawings(list ? *list : core::drawings::DrawingList{});
    }
    if (rangesPath_) {
        const core::indicators::ProfileRangeMap all = ProfileRangeStore::For(*rangesPath_).Load();
        const auto found = all.find(symbol_);
        chart_->SetProfileRanges(found == all.end() ? std::vector<core::indicators::ProfileRange>{} : found->second);
    }
}

// The tool is read before the list is replaced and set again afterwards, so another chart's save
// does not interrupt a drawing tool in use.
void ChartPersistence::TakeDrawings(core::drawings::DrawingList drawings) {
    const auto tool = chart_->Tool();
    chart_->SetDrawings(std::move(drawings));
    if (tool) chart_->SetTool(tool);
}

// Needs a drawings path; the constructor connects the chart's signal only when there is one. A
// save can also succeed with a warning, which is reported here, apart from the exceptions handled
// in Save.
void ChartPersistence::SaveDrawings(const core::drawings::DrawingList& drawings) {
    Save(*drawingsPath_, "los dibujos", [this, &drawings](const fs::path& path) {
        const std::string warning = DrawingFileStore::For(path).Replace(symbol_, drawings, this);
        if (!warning.empty() && report_) report_(warning);
    });
}

void ChartPersistence::SaveProfileRanges(const std::vector<core::indicators::ProfileRange>& ranges) {
    Save(*rangesPath_, "los perfiles de volumen",
         [this, &ranges](const fs::path& path) { ProfileRangeStore::For(path).Replace(symbol_, ranges, this); });
}

// Runs the step at once, which lets the callers capture their lists by reference. File system
// errors and the program's own Error type become a report; other exceptions pass through to the
// caller.
void ChartPersistence::Save(const fs::path& path, const std::string& what,
                            const std::function<void(const fs::path&)>& step) {
    // The writers keep the one-time original copies themselves, in order with their writes: the
    // file on disk may still lack a save handed over before.
    try {
        step(path);
    } catch (const fs::filesystem_error& e) {
        if (report_) report_("No se pudieron guardar " + what + ": " + e.what());
    } catch (const core::common::Error& e) {
        if (report_) report_("No se pudieron guardar " + what + ": " + e.what());
    }
}

}  // namespace vc::app::chart
