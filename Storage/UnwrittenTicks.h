#pragma once
// The recorded trades that could not be written to their tick store: those the running recorders
// hold after a failed write (counted here only), and those a recorder still held when it ended
// (kept here, oldest first) until they are written after all, exported to a file of their own, or
// discarded on purpose. Nothing else drops them. Process-wide; any thread.
//
// An export is a new SQLite database with the store's own "ticks" table, so that its trades can be
// brought back into "ticks.sqlite" with one statement (ATTACH it, then INSERT INTO ticks SELECT *
// FROM the attached table) and read by any SQLite tool meanwhile. It says that its trades passed
// the checks of live trades when they were recorded (TickStore::CheckedTable), so that an import
// takes them whole, also those stamped at a market's time ahead of the computer's clock.

#include <cstddef>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Market/Tick.h"

namespace vc::storage {

class TickStore;

class UnwrittenTicks final {
public:
    // Beyond this many kept trades the oldest go, with an error in the log.
    static constexpr std::size_t MaxKept = 1'000'000;
    // An export's file: this, the local time "yyyyMMdd-HHmmss" (then "-2", "-3"… when taken) and ".sqlite".
    static constexpr std::string_view ExportPrefix = "VeltranoCharts-ticks-sin-grabar-";

    static UnwrittenTicks& Process();

    // Trades not written: those kept here and those the running recorders hold.
    std::size_t Count() const;
    std::size_t Kept() const;
    // Why the last write failed, in a few Spanish words; empty before any failure.
    std::string Reason() const;

    // A running recorder holds `held` trades unwritten, where it held `before` at its last report.
    void Holding(std::size_t before, std::size_t held, const std::exception_ptr& why = nullptr);
    // A recorder that ended with trades it could not write (oldest first).
    void Keep(std::shared_ptr<TickStore> store, std::string symbol, std::vector<core::market::Tick> ticks,
              const std::exception_ptr& why);

    // Writes the kept trades to their stores, oldest first, in transactions of at most 5,000; from
    // the first failure on they stay kept. How many are left.
    std::size_t WriteToStores();
    // Writes every kept trade into a new file in the folder and keeps them no more; returns the
    // file (none when nothing is kept). With the data folder they belong to, the file names it (a
    // table "origin", for a start that finds it in a folder others may share). Raises a
    // core::common::Error in Spanish when that fails: the trades stay kept and no part of the file
    // is left.
    std::filesystem::path Export(const std::filesystem::path& folder, const std::filesystem::path& origin = {});
    // Drops the kept trades; how many. `lost`: nobody chose it, nothing could take them.
    std::size_t Discard(bool lost = false);

private:
    struct Batch {
        std::shared_ptr<TickStore> Store;
        std::string Symbol;
        std::vector<core::market::Tick> Ticks;
    };

    // One write, export or discard at a time; the kept batches are only appended meanwhile.
    std::mutex operation_;
    mutable std::mutex mutex_;
    std::vector<Batch> kept_;
    std::size_t keptCount_ = 0;
    std::size_t holding_ = 0;
    std::string reason_;
};

}  // namespace vc::storage
