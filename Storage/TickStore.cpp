#include "Storage/TickStore.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <future>
#include <latch>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>

#include <fmt/format.h>
#include <sqlite3.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/LocalTime.h"
#include "Core/Market/FootprintAggregator.h"
#include "Core/Market/TickPlausibility.h"
#include "Storage/DatabaseFiles.h"
#include "Storage/FootprintCandleCache.h"
#include "Storage/SqliteDatabase.h"
#include "Storage/SqliteError.h"
#include "Storage/SqlitePool.h"
#include "Storage/SqliteStatement.h"
#include "Storage/SqliteTransaction.h"
#include "Storage/StorageFailure.h"

namespace vc::storage {

namespace fs = std::filesystem;
using core::market::FootprintCandle;
using core::market::Tick;

namespace {

constexpr const char* CreateTicksTable =
    "CREATE TABLE IF NOT EXISTS ticks (symbol TEXT NOT NULL, ts REAL NOT NULL, seq INTEGER NOT NULL, "
    "price REAL NOT NULL, size REAL NOT NULL, bid REAL, ask REAL, PRIMARY KEY (symbol, ts, seq)) WITHOUT ROWID";
constexpr const char* SelectTicks =
    "SELECT ts, price, size, bid, ask FROM ticks WHERE symbol = $symbol AND ts >= $from AND ts < $to ORDER BY ts, seq";
constexpr const char* SelectCount =
    "SELECT COUNT(*) FROM ticks WHERE symbol = $symbol AND ts >= $from AND ts < $to";
constexpr const char* SelectFirstTime =
    "SELECT ts FROM ticks WHERE symbol = $symbol AND ts >= $from AND ts < $to ORDER BY ts LIMIT 1";
constexpr const char* SelectLastTime =
    "SELECT ts FROM ticks WHERE symbol = $symbol AND ts >= $from AND ts < $to ORDER BY ts DESC LIMIT 1";
constexpr const char* SelectEarliest = "SELECT MIN(ts) FROM ticks WHERE symbol = $symbol";
constexpr const char* SelectLatest = "SELECT MAX(ts) FROM ticks WHERE symbol = $symbol";
constexpr const char* SelectGaps =
    "SELECT previous_ts, ts FROM (\n"
    "    SELECT ts, LAG(ts) OVER (ORDER BY ts) AS previous_ts FROM ticks WHERE symbol = $symbol AND ts >= $since\n"
    ") WHERE ts - previous_ts >= $minimum ORDER BY ts DESC";

constexpr std::size_t ChunkTicks = 65536;
constexpr int BackupAttempts = 8;
constexpr int BackupPagesPerStep = 128;
constexpr auto BackupRetryDelay = std::chrono::milliseconds(150);

// "INSERT OR IGNORE … VALUES (?1, ?2, … ?7), (?1, ?8, …)": the symbol once, then six values a row.
std::string InsertSql(int rows) {
    std::string sql = "INSERT OR IGNORE INTO ticks (symbol, ts, seq, price, size, bid, ask) VALUES ";
    for (int r = 0; r < rows; ++r) {
        const int base = 2 + 6 * r;
        if (r > 0) sql += ", ";
        sql += "(?1";
        for (int c = 0; c < 6; ++c) sql += ", ?" + std::to_string(base + c);
        sql += ')';
    }
    return sql;
}

// Binds the ticks to a statement of ticks.size() rows and runs it.
void InsertRows(SqliteStatement& insert, std::span<const Tick> ticks, std::int64_t firstSequence) {
    int index = 2;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const Tick& tick = ticks[i];
        insert.Bind(index, tick.Timestamp);
        insert.Bind(index + 1, firstSequence + static_cast<std::int64_t>(i));
        insert.Bind(index + 2, tick.Price);
        insert.Bind(index + 3, tick.Size);
        insert.Bind(index + 4, tick.Bid);
        insert.Bind(index + 5, tick.Ask);
        index += 6;
    }
    insert.Run();
}

void BindRange(SqliteStatement& query, std::string_view symbol, double from, double to) {
    query.Bind("$symbol", symbol);
    query.Bind("$from", from);
    query.Bind("$to", to);
}

// One row of SelectTicks.
void ReadTick(const SqliteStatement& query, Tick& tick) {
    tick.Timestamp = query.Double(0);
    tick.Price = query.Double(1);
    tick.Size = query.Double(2);
    if (query.IsNull(3)) tick.Bid.reset();
    else tick.Bid = query.Double(3);
    if (query.IsNull(4)) tick.Ask.reset();
    else tick.Ask = query.Double(4);
}

// Reads [from, to) in time order, handing over a chunk every `chunk` ticks and at the end.
void ReadRange(SqliteDatabase& db, std::string_view symbol, double from, double to, std::size_t chunk,
               const TickStore::ChunkSink& sink) {
    SqliteStatement query(db, SelectTicks);
    BindRange(query, symbol, from, to);
    std::vector<Tick> ticks;
    ticks.reserve(std::min<std::size_t>(chunk, 4096));
    while (query.Step()) {
        ReadTick(query, ticks.emplace_back());
        if (ticks.size() == chunk) {
            sink(ticks);
            ticks.clear();
        }
    }
    if (!ticks.empty()) sink(ticks);
}

// The ticks of a time range collected by SQLite itself: an aggregate of ours receives every row of
// the range scan in (time, sequence) order, so the range takes one step, not one per row, and no
// column goes through the row API. The rows are checked to come in order; should they not (a
// query plan other than the key order), the range is read again with the row-by-row query.
constexpr const char* CollectFunction = "vc_collect_ticks";
constexpr const char* CollectorType = "vc::storage::TickCollector";
constexpr const char* CollectTicks =
    "SELECT vc_collect_ticks(?1, ts, seq, price, size, bid, ask) FROM ticks WHERE symbol = ?2 AND ts >= ?3 AND ts < ?4";

// Where the rows of one collecting scan go: appended to `grow`, or written to [out, end).
struct TickCollector {
    std::vector<Tick>* grow = nullptr;
    Tick* out = nullptr;
    Tick* end = nullptr;
    double lastTime = -std::numeric_limits<double>::infinity();
    std::int64_t lastSequence = std::numeric_limits<std::int64_t>::min();
    bool unordered = false;
    bool overflow = false;
    std::exception_ptr error;
};

void OptionalColumn(sqlite3_value* value, std::optional<double>& to) noexcept {
    if (sqlite3_value_type(value) == SQLITE_NULL) to.reset();
    else to = sqlite3_value_double(value);
}

void CollectRow(sqlite3_context* context, int, sqlite3_value** values) noexcept {
    // The collector is looked up on the first row only; the aggregate's context keeps it.
    auto** slot = static_cast<TickCollector**>(sqlite3_aggregate_context(context, sizeof(TickCollector*)));
    if (!slot) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (!*slot) *slot = static_cast<TickCollector*>(sqlite3_value_pointer(values[0], CollectorType));
    TickCollector* const collector = *slot;
    if (!collector) {
        sqlite3_result_error(context, "vc_collect_ticks: no collector", -1);
        return;
    }
    const double time = sqlite3_value_double(values[1]);
    const std::int64_t sequence = sqlite3_value_int64(values[2]);
    if (!(time > collector->lastTime || (time == collector->lastTime && sequence > collector->lastSequence))) {
        collector->unordered = true;
        sqlite3_result_error(context, "vc_collect_ticks: rows out of order", -1);
        return;
    }
    collector->lastTime = time;
    collector->lastSequence = sequence;
    Tick* tick = nullptr;
    if (collector->grow) {
        try {
            tick = &collector->grow->emplace_back();
        } catch (...) {
            collector->error = std::current_exception();
            sqlite3_result_error_nomem(context);
            return;
        }
    } else if (collector->out == collector->end) {
        collector->overflow = true;
        sqlite3_result_error(context, "vc_collect_ticks: more rows than counted", -1);
        return;
    } else {
        tick = collector->out++;
    }
    tick->Timestamp = time;
    tick->Price = sqlite3_value_double(values[3]);
    tick->Size = sqlite3_value_double(values[4]);
    OptionalColumn(values[5], tick->Bid);
    OptionalColumn(values[6], tick->Ask);
}

void CollectDone(sqlite3_context* context) noexcept { sqlite3_result_null(context); }

// The collecting scan prepared on one connection, for any number of ranges.
class TickScan {
public:
    explicit TickScan(SqliteDatabase& db) : db_(db) {
        sqlite3* handle = db.Handle();
        int rc = sqlite3_create_function_v2(handle, CollectFunction, 7, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                            nullptr, CollectRow, CollectDone, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_prepare_v3(handle, CollectTicks, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
        if (rc != SQLITE_OK) throw SqliteError::Of(handle, rc);
    }
    ~TickScan() { sqlite3_finalize(stmt_); }
    TickScan(const TickScan&) = delete;
    TickScan& operator=(const TickScan&) = delete;

    // Appends the ticks of [from, to) in time and write order.
    void Append(std::string_view symbol, double from, double to, std::vector<Tick>& ticks) {
        const std::size_t before = ticks.size();
        TickCollector collector;
        collector.grow = &ticks;
        if (Run(symbol, from, to, collector)) return;
        ticks.resize(before);
        ReadRange(db_, symbol, from, to, static_cast<std::size_t>(-1), [&](std::vector<Tick>& read) {
            ticks.insert(ticks.end(), read.begin(), read.end());
        });
    }

    // Writes the ticks of [from, to) to [out, end); an error unless they fill it exactly.
    void Fill(std::string_view symbol, double from, double to, Tick* out, Tick* end) {
        TickCollector collector;
        collector.out = out;
        collector.end = end;
        if (!Run(symbol, from, to, collector)) {
            Tick* at = out;
            ReadRange(db_, symbol, from, to, static_cast<std::size_t>(-1), [&](std::vector<Tick>& read) {
                if (read.size() > static_cast<std::size_t>(end - at)) collector.overflow = true;
                else at = std::copy(read.begin(), read.end(), at);
            });
            collector.out = at;
        }
        if (collector.overflow || collector.out != end) throw core::common::Error("Los ticks cambiaron durante la lectura");
    }

private:
    // False when the rows did not come in order.
    bool Run(std::string_view symbol, double from, double to, TickCollector& collector) {
        sqlite3_reset(stmt_);
        int rc = sqlite3_bind_pointer(stmt_, 1, &collector, CollectorType, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text(stmt_, 2, symbol.data(), static_cast<int>(symbol.size()), SQLITE_TRANSIENT);
        if (rc == SQLITE_OK) rc = sqlite3_bind_double(stmt_, 3, from);
        if (rc == SQLITE_OK) rc = sqlite3_bind_double(stmt_, 4, to);
        if (rc != SQLITE_OK) throw SqliteError::Of(db_.Handle(), rc);
        rc = sqlite3_step(stmt_);
        std::optional<SqliteError> failure;
        if (rc != SQLITE_ROW && !collector.error && !collector.unordered && !collector.overflow)
            failure.emplace(SqliteError::Of(db_.Handle(), rc));
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        if (collector.error) std::rethrow_exception(collector.error);
        if (failure) throw *failure;
        return !collector.unordered;
    }

    SqliteDatabase& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

std::optional<double> FirstOrLastTime(SqliteDatabase& db, const char* sql, std::string_view symbol, double from,
                                      double to) {
    SqliteStatement query(db, sql);
    BindRange(query, symbol, from, to);
    if (!query.Step()) return std::nullopt;
    return query.Number(0);
}

std::optional<double> ScalarTime(SqlitePool& pool, const char* sql, std::string_view symbol) {
    SqlitePool::Lease db = pool.Acquire();
    SqliteStatement query(*db, sql);
    query.Bind("$symbol", symbol);
    if (!query.Step()) return std::nullopt;
    return query.Number(0);
}

// Asks the system to back a large buffer, not yet touched, with huge pages: a million ticks fill
// 56 MB, and faulting them in 4 KiB pages costs more than reading them.
void AdviseHugePages(void* data, std::size_t bytes) noexcept {
    constexpr std::uintptr_t Huge = std::uintptr_t{1} << 21;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + Huge - 1) & ~(Huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(Huge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The ticks of consecutive slices [bounds[i], bounds[i+1]) read in parallel, one reader a slice:
// each counts its slice, the result is made once to the total size, then each fills its part in
// place, both steps inside one read transaction so that they see the same rows.
std::vector<Tick> LoadSlices(SqlitePool& pool, std::string_view symbol, const std::vector<double>& bounds) {
    const std::size_t n = bounds.size() - 1;
    std::vector<std::int64_t> counts(n, 0);
    std::vector<std::exception_ptr> errors(n);
    std::vector<Tick> result;
    std::latch counted(static_cast<std::ptrdiff_t>(n));
    std::promise<bool> goPromise;
    const std::shared_future<bool> go = goPromise.get_future().share();
    std::vector<std::size_t> offsets(n + 1, 0);

    const auto read = [&](std::size_t i, std::shared_future<bool> go) {
        std::optional<SqlitePool::Lease> lease;
        std::optional<SqliteTransaction> snapshot;
        try {
            lease.emplace(pool.Acquire());
            snapshot.emplace(**lease);
            SqliteStatement count(**lease, SelectCount);
            BindRange(count, symbol, bounds[i], bounds[i + 1]);
            if (count.Step()) counts[i] = count.Int64(0);
        } catch (...) {
            errors[i] = std::current_exception();
        }
        counted.count_down();
        if (!go.get() || errors[i]) return;
        try {
            TickScan(**lease).Fill(symbol, bounds[i], bounds[i + 1], result.data() + offsets[i],
                                   result.data() + offsets[i + 1]);
            snapshot->Commit();
        } catch (...) {
            errors[i] = std::current_exception();
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(n);
    try {
        for (std::size_t i = 0; i < n; ++i) threads.emplace_back(read, i, go);
    } catch (...) {
        // Threads that could not start never count down: count for them, and stop the others.
        for (std::size_t i = threads.size(); i < n; ++i) counted.count_down();
        goPromise.set_value(false);
        for (std::thread& t : threads) t.join();
        throw;
    }
    counted.wait();
    bool failed = false;
    for (std::size_t i = 0; i < n; ++i) {
        failed = failed || errors[i];
        offsets[i + 1] = offsets[i] + static_cast<std::size_t>(counts[i]);
    }
    if (!failed) {
        try {
            result.reserve(offsets[n]);
            AdviseHugePages(result.data(), offsets[n] * sizeof(Tick));
            result.resize(offsets[n]);
        } catch (...) {
            errors[0] = std::current_exception();
            failed = true;
        }
    }
    goPromise.set_value(!failed);
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
    return result;
}

int ParallelReaders() {
    const unsigned n = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(n, 1u, static_cast<unsigned>(TickStore::MaxParallelReaders)));
}

// Copies the source's main database into the destination's, BackupPagesPerStep pages at a time
// with the share copied after each step, trying again after a busy or locked source.
void BackupWithRetry(SqliteDatabase& destination, SqliteDatabase& source, const TickStore::BackupProgress& progress) {
    for (int attempt = 1;; ++attempt) {
        sqlite3_backup* backup = sqlite3_backup_init(destination.Handle(), "main", source.Handle(), "main");
        if (!backup) throw SqliteError::Of(destination.Handle(), sqlite3_errcode(destination.Handle()));
        int step = SQLITE_OK;
        do {
            step = sqlite3_backup_step(backup, BackupPagesPerStep);
            if (progress && (step == SQLITE_OK || step == SQLITE_DONE)) {
                const int total = sqlite3_backup_pagecount(backup);
                progress(total > 0 ? static_cast<double>(total - sqlite3_backup_remaining(backup)) / total : 1.0);
            }
        } while (step == SQLITE_OK);
        const int finish = sqlite3_backup_finish(backup);
        const int rc = step == SQLITE_DONE ? finish : step;
        if (rc == SQLITE_OK || rc == SQLITE_DONE) return;
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && attempt < BackupAttempts) {
            std::this_thread::sleep_for(BackupRetryDelay);
            continue;
        }
        throw SqliteError::Of(destination.Handle(), rc);
    }
}

// Moves a file to a name that must not exist yet.
void MoveWithoutOverwriting(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system without the exclusive rename: a hard link fails as well when the target exists.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return;
        }
        error = errno;
    }
    throw fs::filesystem_error("No se pudo mover la copia de seguridad", from, to,
                               std::error_code(error, std::generic_category()));
}

}  // namespace

// Every connection writes with normal synchronisation: under the write-ahead log a crash of the
// process cannot lose a committed transaction (only a power loss can). Its page cache is small
// (512 KiB): reads are range scans that visit a page once, a recorder's batch touches a few dozen
// pages, and the readers of a parallel read do not each fill a large cache first.
TickStore::TickStore(fs::path path)
    : path_(std::move(path)),
      pool_(std::make_unique<SqlitePool>(path_, CommandTimeout, "PRAGMA synchronous=NORMAL; PRAGMA cache_size=-512",
                                         MaxPooledConnections)) {
    SqlitePool::Lease db = pool_->Acquire();
    bool empty = false;
    {
        SqliteStatement pages(*db, "PRAGMA page_count");
        empty = pages.Step() && pages.Int64(0) == 0;
    }
    // Only once the statement above is done: while it reads, the page size is fixed.
    if (empty) db->Exec("PRAGMA page_size=" + std::to_string(NewFilePageSize));
    db->Exec("PRAGMA journal_mode=WAL");
    db->Exec(CreateTicksTable);
}

TickStore::~TickStore() = default;

std::int64_t TickStore::ReserveSequence(std::int64_t count) {
    const std::int64_t nowMicros =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count() *
        1000;
    std::lock_guard lock(sequenceMutex_);
    const std::int64_t first = std::max(nowMicros, lastSequence_ + 1);
    lastSequence_ = first + count - 1;
    return first;
}

void TickStore::Save(std::string_view symbol, std::span<const Tick> ticks) {
    if (ticks.empty()) return;
    SqlitePool::Lease lease = pool_->Acquire();
    SqliteDatabase& db = *lease;
    SqliteTransaction transaction(db);
    const std::int64_t firstSequence = ReserveSequence(static_cast<std::int64_t>(ticks.size()));
    const std::size_t full = ticks.size() / RowsPerInsert * RowsPerInsert;
    if (full > 0) {
        SqliteStatement insert(db, InsertSql(RowsPerInsert));
        insert.Bind(1, symbol);
        for (std::size_t at = 0; at < full; at += RowsPerInsert)
            InsertRows(insert, ticks.subspan(at, RowsPerInsert), firstSequence + static_cast<std::int64_t>(at));
    }
    if (full < ticks.size()) {
        SqliteStatement insert(db, InsertSql(static_cast<int>(ticks.size() - full)));
        insert.Bind(1, symbol);
        InsertRows(insert, ticks.subspan(full), firstSequence + static_cast<std::int64_t>(full));
    }
    transaction.Commit();
}

TickStore::Imported TickStore::Import(const fs::path& file, std::stop_token stop, const ImportProgress& progress) {
    // A batch's rows that pass, in order, each with its number among the equal rows of the export
    // (its copy); those beyond the equal trades the store holds go in.
    constexpr const char* CreateIncoming =
        "CREATE TEMP TABLE IF NOT EXISTS import_rows (symbol TEXT NOT NULL, ts REAL NOT NULL, ord INTEGER NOT NULL, "
        "copy INTEGER NOT NULL, price REAL NOT NULL, size REAL NOT NULL, bid REAL, ask REAL)";
    constexpr const char* InsertIncoming =
        "INSERT INTO temp.import_rows (symbol, ts, ord, copy, price, size, bid, ask) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
    constexpr const char* ImportTicks =
        "INSERT INTO main.ticks (symbol, ts, seq, price, size, bid, ask) "
        "SELECT x.symbol, x.ts, ?1 + x.ord, x.price, x.size, x.bid, x.ask FROM temp.import_rows x WHERE x.copy > "
        "(SELECT COUNT(*) FROM main.ticks m WHERE m.symbol = x.symbol AND m.ts = x.ts AND m.price = x.price "
        "AND m.size = x.size) ORDER BY x.ord";
    using core::market::FeedClock;
    using core::market::TickPlausibility;

    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        throw core::common::Error(fmt::format("«{}» no existe o no es un fichero", file.string()));
    const auto notTicks = [&file] {
        return core::common::Error(fmt::format("«{}» no es un fichero de ticks de VeltranoCharts ({})",
                                               file.filename().string(),
                                               StorageFailureReason(std::current_exception())));
    };
    // The export is read on a connection of its own, one statement from the first row to the
    // last, while the batches are written on one of the store's.
    std::optional<SqliteDatabase> source;
    std::optional<SqliteStatement> read;
    bool checked = false;
    try {
        source.emplace(file, SqliteDatabase::Mode::ReadWriteCreate, CommandTimeout);
        try {
            SqliteStatement marked(*source, fmt::format("SELECT (SELECT rows FROM {} LIMIT 1) = (SELECT COUNT(*) FROM "
                                                        "ticks)",
                                                        CheckedTable));
            checked = marked.Step() && marked.Int64(0) == 1;
        } catch (...) {
        }
        read.emplace(*source, "SELECT symbol, ts, price, size, bid, ask FROM ticks ORDER BY symbol, ts, seq");
    } catch (...) {
        throw notTicks();
    }

    SqlitePool::Lease lease = pool_->Acquire();
    SqliteDatabase& db = *lease;
    struct Restore {
        SqliteDatabase& Db;
        ~Restore() {
            try {
                Db.Exec("DROP TABLE IF EXISTS temp.import_rows");
                Db.Exec("PRAGMA synchronous=NORMAL");
            } catch (...) {
            }
        }
    } restore{db};
    db.Exec("PRAGMA synchronous=FULL");
    db.Exec(CreateIncoming);

    Imported result;
    const auto leaveOut = [&result](const std::string& symbol, const Tick& t) {
        if (++result.LeftOut > Imported::RowsNamed) return;
        // A time the clock can show as a date is shown so; one beyond it as its seconds.
        const bool dated = t.Timestamp >= 0 && t.Timestamp < 9e9;
        result.LeftOutRows.push_back(fmt::format(
            "{}, hora {}, precio {}, tamaño {}", symbol.empty() ? "(sin símbolo)" : "«" + symbol + "»",
            dated ? core::common::FormatLocalTime(t.Timestamp, core::common::LocalTimeFormat::LogStamp)
                  : fmt::format("{} s", t.Timestamp),
            t.Price, t.Size));
    };

    // The symbol whose rows are being read, with its checks and the copies of its trades of the
    // second being passed (the rows that pass come in time order).
    struct Symbol {
        std::string Name;
        std::optional<TickPlausibility> Check;
        double Second = std::numeric_limits<double>::quiet_NaN();
        std::map<std::pair<double, double>, std::int64_t> Copies;  // (price, size) of that second
    } current;
    // Rows of an export that passed the live checks when recorded wait for no feed time: the feed's
    // time is as far beyond the computer's clock as a clock may be off.
    const TickPlausibility::Clock feedTime = [checked] {
        const double computer =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        return checked ? computer + FeedClock::MaxLeadSeconds : computer;
    };
    std::vector<Tick> chunk;  // the rows of the current symbol read in this batch
    chunk.reserve(std::min<std::size_t>(ImportBatchRows, 4096));
    std::size_t rowsRead = 0, staged = 0;
    std::optional<SqliteTransaction> batch;
    std::optional<SqliteStatement> insert;
    const auto stage = [&](const Tick& t) {
        if (!(t.Timestamp == current.Second)) {
            current.Second = t.Timestamp;
            current.Copies.clear();
        }
        if (!batch) {
            batch.emplace(db);
            db.Exec("DELETE FROM temp.import_rows");
            insert.emplace(db, InsertIncoming);
        }
        insert->Bind(1, std::string_view(current.Name));
        insert->Bind(2, t.Timestamp);
        insert->Bind(3, static_cast<std::int64_t>(staged++));
        insert->Bind(4, ++current.Copies[{t.Price, t.Size}]);
        insert->Bind(5, t.Price);
        insert->Bind(6, t.Size);
        insert->Bind(7, t.Bid);
        insert->Bind(8, t.Ask);
        insert->Run();
    };
    const auto refuse = [&](const Tick& t) { leaveOut(current.Name, t); };
    // The chunk through the checks of its symbol; at its end, what they still hold.
    const auto check = [&](bool symbolEnds) {
        if (current.Name.empty()) {
            for (const Tick& t : chunk) leaveOut(current.Name, t);
        } else {
            if (!current.Check) {
                current.Check.emplace(feedTime);
                current.Check->SeedWithMedian(chunk);
            }
            for (const Tick& t : chunk) current.Check->Offer(t, stage, refuse);
            if (symbolEnds) {
                if (checked) current.Check->Settle(stage, refuse, refuse);
                else current.Check->Settle(stage, [&](const Tick&) { ++result.NotYet; }, refuse);
            }
        }
        chunk.clear();
    };
    // The staged rows into the store, on the disk before the next batch is read.
    const auto write = [&] {
        if (batch) {
            insert.reset();
            SqliteStatement bringIn(db, ImportTicks);
            bringIn.Bind(1, ReserveSequence(std::max<std::int64_t>(static_cast<std::int64_t>(staged), 1)));
            bringIn.Run();
            result.Added += static_cast<std::size_t>(db.Changes());
            batch->Commit();
            batch.reset();
            staged = 0;
        }
        if (progress) progress(rowsRead);
    };

    std::size_t inBatch = 0;
    bool more = true;
    while (more) {
        try {
            more = read->Step();
        } catch (...) {
            throw notTicks();
        }
        std::string name;
        if (more && !read->IsNull(0)) name = std::string(read->Text(0));
        if (!more || name != current.Name) {
            if (!chunk.empty() || current.Check) check(true);
            current = Symbol{};
            current.Name = std::move(name);
        }
        if (more) {
            Tick& t = chunk.emplace_back();
            t.Timestamp = read->Double(1);
            t.Price = read->Double(2);
            t.Size = read->Double(3);
            if (!read->IsNull(4)) t.Bid = read->Double(4);
            if (!read->IsNull(5)) t.Ask = read->Double(5);
            ++rowsRead;
            ++inBatch;
        }
        if (inBatch == ImportBatchRows || !more) {
            if (!chunk.empty()) check(false);
            write();
            inBatch = 0;
            if (more && stop.stop_requested()) {
                result.Stopped = true;
                break;
            }
        }
    }
    return result;
}

std::vector<Tick> TickStore::Load(std::string_view symbol, double from, double to) const {
    if (!(from < to)) return {};
    SqlitePool::Lease lease = pool_->Acquire();
    const std::optional<double> first = FirstOrLastTime(*lease, SelectFirstTime, symbol, from, to);
    if (!first) return {};
    const double last = FirstOrLastTime(*lease, SelectLastTime, symbol, from, to).value_or(*first);
    const int readers = ParallelReaders();
    if (!(last - *first >= ParallelReadSeconds) || readers < 2) {
        std::vector<Tick> all;
        TickScan(*lease).Append(symbol, from, to, all);
        return all;
    }
    std::vector<double> bounds{from};
    for (int i = 1; i < readers; ++i) bounds.push_back(*first + (last - *first) * i / readers);
    bounds.push_back(to);
    return LoadSlices(*pool_, symbol, bounds);
}

void TickStore::Stream(std::string_view symbol, double from, double to, const ChunkSink& sink) const {
    if (!(from < to)) return;
    SqlitePool::Lease lease = pool_->Acquire();
    SqliteDatabase& db = *lease;
    const std::optional<double> first = FirstOrLastTime(db, SelectFirstTime, symbol, from, to);
    if (!first) return;
    const double last = FirstOrLastTime(db, SelectLastTime, symbol, from, to).value_or(*first);
    const double span = last - *first;
    const int readers = ParallelReaders();
    if (!(span >= ParallelReadSeconds) || readers < 2) {
        ReadRange(db, symbol, from, to, ChunkTicks, sink);
        return;
    }

    // Slices [b_i, b_i+1) over the span, the outer bounds being the asked ones, read by `readers`
    // threads each on its own connection. A reader takes the next slice as soon as it is free, as
    // long as fewer than `window` slices are in memory, so that a slice heavier than the others
    // holds up only the hand-over, not the reading; the buffer of a slice handed over is reused,
    // its memory already faulted in.
    const int slices = std::max(readers, static_cast<int>(std::ceil(span / MaxSliceSeconds)));
    const int window = 2 * readers;
    const auto bound = [&](int i) {
        if (i == 0) return from;
        if (i == slices) return to;
        return *first + span * static_cast<double>(i) / slices;
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable sliceRead;  // a slice is read, or a reader failed
        std::condition_variable room;       // a slice was handed over, or the readers stop
        std::vector<std::vector<Tick>> read;
        std::vector<char> ready;
        std::vector<std::vector<Tick>> spare;
        int next = 0;
        int returned = 0;
        bool stop = false;
        std::exception_ptr error;
    } shared;
    shared.read.resize(static_cast<std::size_t>(slices));
    shared.ready.resize(static_cast<std::size_t>(slices), 0);

    const auto readSlices = [&] {
        try {
            std::optional<SqlitePool::Lease> connection;
            std::optional<TickScan> scan;
            for (;;) {
                int i = 0;
                std::vector<Tick> ticks;
                {
                    std::unique_lock lock(shared.mutex);
                    shared.room.wait(lock, [&] {
                        return shared.stop || shared.next == slices || shared.next < shared.returned + window;
                    });
                    if (shared.stop || shared.next == slices) return;
                    i = shared.next++;
                    if (!shared.spare.empty()) {
                        ticks = std::move(shared.spare.back());
                        shared.spare.pop_back();
                    }
                }
                if (!scan) {
                    connection.emplace(pool_->Acquire());
                    scan.emplace(**connection);
                }
                ticks.clear();
                ticks.reserve(ChunkTicks);
                scan->Append(symbol, bound(i), bound(i + 1), ticks);
                {
                    std::lock_guard lock(shared.mutex);
                    shared.read[static_cast<std::size_t>(i)] = std::move(ticks);
                    shared.ready[static_cast<std::size_t>(i)] = 1;
                }
                shared.sliceRead.notify_one();
            }
        } catch (...) {
            {
                std::lock_guard lock(shared.mutex);
                if (!shared.error) shared.error = std::current_exception();
                shared.stop = true;
            }
            shared.sliceRead.notify_one();
            shared.room.notify_all();
        }
    };

    // Stops and joins the readers however the hand-over ends.
    struct Readers {
        Shared& shared;
        std::vector<std::thread> threads;
        ~Readers() {
            {
                std::lock_guard lock(shared.mutex);
                shared.stop = true;
            }
            shared.room.notify_all();
            for (std::thread& t : threads) t.join();
        }
    } running{shared, {}};
    running.threads.reserve(static_cast<std::size_t>(readers));
    for (int t = 0; t < readers; ++t) running.threads.emplace_back(readSlices);

    for (int i = 0; i < slices; ++i) {
        std::vector<Tick> ticks;
        {
            std::unique_lock lock(shared.mutex);
            shared.sliceRead.wait(lock, [&] { return shared.ready[static_cast<std::size_t>(i)] || shared.error; });
            if (shared.error) std::rethrow_exception(shared.error);
            ticks = std::move(shared.read[static_cast<std::size_t>(i)]);
        }
        if (!ticks.empty()) sink(ticks);
        {
            std::lock_guard lock(shared.mutex);
            shared.spare.push_back(std::move(ticks));
            shared.returned = i + 1;
        }
        shared.room.notify_one();
    }
}

std::optional<double> TickStore::EarliestTime(std::string_view symbol) const {
    return ScalarTime(*pool_, SelectEarliest, symbol);
}

std::optional<double> TickStore::LatestTime(std::string_view symbol) const {
    return ScalarTime(*pool_, SelectLatest, symbol);
}

std::vector<TickStore::Gap> TickStore::Gaps(std::string_view symbol, double since, double minimum) const {
    SqlitePool::Lease db = pool_->Acquire();
    SqliteStatement query(*db, SelectGaps);
    query.Bind("$symbol", symbol);
    query.Bind("$since", since);
    query.Bind("$minimum", minimum);
    std::vector<Gap> gaps;
    while (query.Step()) gaps.emplace_back(query.Double(0), query.Double(1));
    return gaps;
}

std::vector<FootprintCandle> TickStore::ToCandles(std::span<const Tick> ticks, const core::market::Timeframe& timeframe,
                                                  double tickSize) {
    core::market::FootprintAggregator aggregator(tickSize, timeframe);
    for (const Tick& tick : ticks) aggregator.AddTick(tick);
    return aggregator.Candles();
}

std::vector<FootprintCandle> TickStore::BuildCandles(std::string_view symbol, double from, double to,
                                                     const core::market::Timeframe& timeframe, double tickSize,
                                                     std::int64_t* ticksRead, const SettledSink& settled) const {
    core::market::FootprintAggregator aggregator(tickSize, timeframe);
    std::int64_t count = 0;
    // Ticks come in time order, and a tick before the last candle is refused: every candle but
    // the last is settled.
    std::size_t handedOver = 0;
    Stream(symbol, from, to, [&](std::vector<Tick>& ticks) {
        for (const Tick& tick : ticks) aggregator.AddTick(tick);
        count += static_cast<std::int64_t>(ticks.size());
        const std::vector<FootprintCandle>& candles = aggregator.Candles();
        if (settled && candles.size() > handedOver + 1) {
            settled(std::span<const FootprintCandle>(candles).subspan(handedOver, candles.size() - 1 - handedOver));
            handedOver = candles.size() - 1;
        }
    });
    if (ticksRead) *ticksRead = count;
    return aggregator.Candles();
}

bool TickStore::CreateBackupOnce(const fs::path& path, const fs::path& backupPath, const BackupProgress& progress) {
    if (!fs::exists(path) || fs::exists(backupPath)) return false;
    SqliteDatabase source(path, SqliteDatabase::Mode::ReadOnly, std::chrono::milliseconds(0));
    fs::path temporary = backupPath;
    temporary += ".tmp";
    try {
        {
            SqliteDatabase destination(temporary, SqliteDatabase::Mode::ReadWriteCreate, std::chrono::milliseconds(0));
            BackupWithRetry(destination, source, progress);
        }
        MoveWithoutOverwriting(temporary, backupPath);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    return true;
}

FootprintCandleCache* TickStore::FootprintCache() {
    std::call_once(cacheOnce_, [this] {
        const fs::path file = path_.parent_path() / std::string(FootprintCandleCache::FileName);
        try {
            try {
                DatabaseFiles::RefuseIfNotARegularFile(file);
                cache_ = std::make_unique<FootprintCandleCache>(file);
            } catch (...) {
                // A damaged cache is set aside (the user is told) and rebuilt from the ticks.
                const std::exception_ptr error = std::current_exception();
                if (!DatabaseFiles::IsDamage(error)) throw;
                const fs::path aside = DatabaseFiles::SetAside(file);
                core::common::AppLog::Warning("La caché de velas footprint estaba dañada; se aparta como \"" +
                                                  aside.filename().string() + "\" y se empieza otra",
                                              error);
                cache_ = std::make_unique<FootprintCandleCache>(file);
            }
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (!IsStorageFailure(error)) throw;
            core::common::AppLog::Warning(
                "No se pudo abrir la caché de velas footprint; las velas se reconstruyen desde los ticks", error);
        }
    });
    return cache_.get();
}

}  // namespace vc::storage
