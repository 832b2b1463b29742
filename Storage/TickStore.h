#pragma once
// The local database of recorded trade ticks, "ticks.sqlite": one table clustered on (symbol,
// time, write sequence), in write-ahead-log mode. Every operation takes its own connection from
// the store's pool, so any thread may call it; concurrent writers are serialised by SQLite within
// the 15 s command timeout.
// The store also owns the footprint-candle cache beside it, opened on first use.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Tick.h"
#include "Core/Market/Timeframe.h"

namespace vc::storage {

class FootprintCandleCache;
class SqlitePool;

class TickStore final {
public:
    static constexpr std::string_view FileName = "ticks.sqlite";
    static constexpr std::chrono::milliseconds CommandTimeout{15000};
    // Page size of a database file the store creates.
    static constexpr int NewFilePageSize = 16384;
    // Rows per INSERT statement of Save.
    static constexpr int RowsPerInsert = 64;
    // A read whose ticks span at least this long is split into time slices read in parallel.
    static constexpr double ParallelReadSeconds = 3600;
    // The longest time slice of a parallel read.
    static constexpr double MaxSliceSeconds = 2 * 3600;
    // Parallel readers of one read (at most), and idle connections kept.
    static constexpr int MaxParallelReaders = 8;
    static constexpr std::size_t MaxPooledConnections = MaxParallelReaders + 1;

    // A pause between two consecutive recorded ticks: the time of the last tick before it and of
    // the first tick after it.
    using Gap = std::pair<double, double>;
    // Receives the ticks of a read in consecutive chunks, in time order; may take them.
    using ChunkSink = std::function<void(std::vector<core::market::Tick>& chunk)>;
    // Receives, while candles are built, those that the ticks still to come can no longer change:
    // each candle once, in order.
    using SettledSink = std::function<void(std::span<const core::market::FootprintCandle> candles)>;

    // Opens (creating when missing) the database at path: write-ahead log, the ticks table.
    // SQLite and file errors propagate.
    explicit TickStore(std::filesystem::path path);
    ~TickStore();
    TickStore(const TickStore&) = delete;
    TickStore& operator=(const TickStore&) = delete;

    const std::filesystem::path& Path() const noexcept { return path_; }

    // Appends the ticks in one transaction, each with the next write sequence number; a tick with
    // the same (symbol, time, sequence) as a stored one is ignored. Nothing is opened for none. On
    // failure nothing of the call remains and the error propagates.
    void Save(std::string_view symbol, std::span<const core::market::Tick> ticks);

    // What Import brought in and what it left out.
    struct Imported {
        std::size_t Added = 0;
        // Rows that a live trade with their values would not pass (no symbol, a time, price or
        // size that is not a trade's, a price far from the others), and the first few of them
        // described, in Spanish.
        std::size_t LeftOut = 0;
        std::vector<std::string> LeftOutRows;
        static constexpr std::size_t RowsNamed = 5;
        // Rows stamped beyond the computer's clock, within what a clock can be off, whose time has
        // not come: not brought in, for a later import.
        std::size_t NotYet = 0;
        // Asked to stop before the end: the batches written so far are in.
        bool Stopped = false;
    };
    // The table by which an export says how many of its rows passed the checks of live trades when
    // they were recorded (one row, its column "rows").
    static constexpr std::string_view CheckedTable = "checked";
    // Rows of an import read, checked and written at a time.
    static constexpr std::size_t ImportBatchRows = 20'000;
    // Told after each batch written, with the rows read so far.
    using ImportProgress = std::function<void(std::size_t rowsRead)>;
    // Brings in the trades of another database with this table (an export of trades that could
    // not be written, UnwrittenTicks), each once: a trade is its symbol, time, price and size, and
    // of n equal ones in the export only those beyond the equal ones the store holds already go in
    // (brought in before, or filled in from the broker meanwhile), whatever clock wrote either.
    // Each symbol's rows pass the checks of live trades first (TickPlausibility), in time order; the
    // rows of an export that says they passed them when they were recorded (UnwrittenTicks) need
    // not wait for the feed's time, only keep within what a clock can be off. The rows are read,
    // checked and written in batches of ImportBatchRows, each batch in one transaction on the disk
    // before the next is read, so that a stop requested between them (or a crash) leaves the
    // batches written and an import again adds only the rest. Raises an error in Spanish when the
    // file cannot be read as such a database; the batches written before stay.
    Imported Import(const std::filesystem::path& file, std::stop_token stop = {}, const ImportProgress& progress = {});

    // The ticks with from <= time < to, by time and then by write order; absent bid or ask stay
    // absent.
    std::vector<core::market::Tick> Load(std::string_view symbol, double from, double to) const;

    // The same ticks in consecutive chunks, read in parallel time slices when they span an hour or
    // more, with a bounded number of slices in memory at once.
    void Stream(std::string_view symbol, double from, double to, const ChunkSink& sink) const;

    // Time of the earliest and of the latest recorded tick of the symbol; absent without one.
    std::optional<double> EarliestTime(std::string_view symbol) const;
    std::optional<double> LatestTime(std::string_view symbol) const;

    // Every pause of at least `minimum` seconds between consecutive ticks of the symbol at or after
    // `since`, newest first.
    std::vector<Gap> Gaps(std::string_view symbol, double since, double minimum) const;

    // The footprint candles of the timeframe built from the ticks of [from, to) as they are read;
    // `ticksRead`, when given, receives how many there were, and `settled` the candles as they
    // settle (all but the last one of the result).
    std::vector<core::market::FootprintCandle> BuildCandles(std::string_view symbol, double from, double to,
                                                            const core::market::Timeframe& timeframe, double tickSize,
                                                            std::int64_t* ticksRead = nullptr,
                                                            const SettledSink& settled = {}) const;

    // The footprint candles of the timeframe built from the ticks in the given order.
    static std::vector<core::market::FootprintCandle> ToCandles(std::span<const core::market::Tick> ticks,
                                                                const core::market::Timeframe& timeframe,
                                                                double tickSize);

    // The share of a copy done so far, 0 … 1, told on the copying thread.
    using BackupProgress = std::function<void(double share)>;

    // The one-time copy of a database file: when the file exists and the backup does not, copies it
    // with SQLite's online backup (the source opened read-only), a step at a time, into
    // backupPath + ".tmp" and moves that to backupPath without overwriting. A busy or locked source
    // is tried 8 times, 150 ms apart. False when nothing was copied; other failures propagate.
    static bool CreateBackupOnce(const std::filesystem::path& path, const std::filesystem::path& backupPath,
                                 const BackupProgress& progress = {});

    // The footprint-candle cache "footprint-cache.sqlite" beside the database, created once on
    // first use from any thread; a damaged file is set aside (DatabaseFiles) and a new one made;
    // null for the rest of the run when the file cannot be opened.
    FootprintCandleCache* FootprintCache();

private:
    // The first of `count` consecutive sequence numbers: the larger of the current time in
    // microseconds and the last number handed out + 1.
    std::int64_t ReserveSequence(std::int64_t count);

    std::filesystem::path path_;
    std::unique_ptr<SqlitePool> pool_;
    std::mutex sequenceMutex_;
    std::int64_t lastSequence_ = 0;
    std::once_flag cacheOnce_;
    std::unique_ptr<FootprintCandleCache> cache_;
};

}  // namespace vc::storage
