/*
 * Runs the chart's asynchronous backtest as one blocking call. The ticks are saved into a store in
 * a scratch folder, the runner is asked for a backtest over that store, and a promise that its
 * completion signal fulfils wakes the caller, who then reads the runner's result into the block.
 */
#include "App/Diagnostics/SimulatedCrtStatistics.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "App/Chart/CrtBacktestRunner.h"
#include "Core/Common/Errors.h"
#include "Storage/TickStore.h"

namespace vc::app::diagnostics {

namespace fs = std::filesystem;

namespace {

// A new folder under the temporary folder, removed with its contents when the object goes.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "vc-crt-XXXXXX").string();
        // mkdtemp overwrites the six X in the buffer, so the pattern holds the real folder name
        // only after this call.
        if (!::mkdtemp(pattern.data()))
            throw core::common::Error("No se pudo crear una carpeta temporal para los ticks simulados.");
        path_ = pattern;
    }
    ~ScratchFolder() {
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const noexcept { return path_; }

private:
    fs::path path_;
};

}  // namespace

std::optional<core::rendering::CrtStatsHud> SimulatedCrtStatistics::Of(
    std::shared_ptr<const core::chart::ChartSnapshot> snapshot, std::span<const core::market::Tick> ticks,
    const core::indicators::CrtSettings& settings) {
    // Declared before the store and the runner, so it is destroyed after both.
    const ScratchFolder folder;
    auto store = std::make_shared<storage::TickStore>(folder.Path() / std::string(storage::TickStore::FileName));
    constexpr std::size_t batch = 5000;
    // 12,000 ticks go in as 5000, 5000 and 2000; without ticks nothing is saved.
    for (std::size_t at = 0; at < ticks.size(); at += batch)
        store->Save(snapshot->Instrument.Symbol, ticks.subspan(at, std::min(batch, ticks.size() - at)));

    auto runner = chart::CrtBacktestRunner::Create();
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    // Connected before the request, so that an early completion is not missed. A second signal
    // makes set_value throw, which is swallowed.
    boost::signals2::scoped_connection completed = runner->Completed.connect([done] {
        try {
            done->set_value();
        } catch (const std::future_error&) {
        }
    });
    // The key must be built before the snapshot is moved into the request.
    const std::string instrumentKey =
        core::rendering::CrtBacktestOutcome::KeyOf(snapshot->Instrument.Symbol, snapshot->Timeframe.Label);
    runner->Request(std::move(snapshot), settings, store);
    if (finished.wait_for(std::chrono::minutes(1)) != std::future_status::ready)
        throw core::common::Error("El backtest CRT de la imagen no terminó a tiempo.");
    return core::rendering::CrtStatsHud::For(settings, true, runner->Result(), instrumentKey);
}

}  // namespace vc::app::diagnostics
