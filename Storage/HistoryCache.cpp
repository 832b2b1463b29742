/*
 * Stores history bars in one SQLite table and, in a second, how far back the bars of each series
 * of symbol, contract and timeframe are complete. The constructor prepares both tables, and the
 * other methods rely on them, connecting anew and binding the series they work on. Store writes
 * bars and coverage as one unit. The object itself holds only the path, so the state shared
 * between calls lies in the database.
 */
#include "Storage/HistoryCache.h"

#include <algorithm>

#include "Storage/SqliteDatabase.h"
#include "Storage/SqliteStatement.h"
#include "Storage/SqliteTransaction.h"

namespace vc::storage {

namespace fs = std::filesystem;
using core::market::FootprintCandle;

namespace {

// The key allows one bar per series and open time. WITHOUT ROWID stores the rows in key order, so
// the bars of a series lie together by time and SelectBars can read them as one range.
constexpr const char* CreateBars =
    "CREATE TABLE IF NOT EXISTS bars (symbol TEXT NOT NULL, contract TEXT NOT NULL, timeframe TEXT NOT NULL, "
    "open_time REAL NOT NULL, open REAL NOT NULL, high REAL NOT NULL, low REAL NOT NULL, close REAL NOT NULL, "
    "volume REAL NOT NULL DEFAULT 0, PRIMARY KEY (symbol, contract, timeframe, open_time)) WITHOUT ROWID";
constexpr const char* CreateCoverage =
    "CREATE TABLE IF NOT EXISTS coverage (symbol TEXT NOT NULL, contract TEXT NOT NULL, timeframe TEXT NOT NULL, "
    "covered_from REAL NOT NULL, PRIMARY KEY (symbol, contract, timeframe)) WITHOUT ROWID";
constexpr const char* SelectCoveredFrom =
    "SELECT covered_from FROM coverage WHERE symbol = $symbol AND contract = $contract AND timeframe = $timeframe";
// An aggregate returns one row even when the series has no bars. Its value is then NULL, which
// NumberOf turns into an absent result.
constexpr const char* SelectNewest =
    "SELECT MAX(open_time) FROM bars WHERE symbol = $symbol AND contract = $contract AND timeframe = $timeframe";
constexpr const char* SelectBars =
    "SELECT open_time, open, high, low, close, volume FROM bars WHERE symbol = $symbol AND contract = $contract AND "
    "timeframe = $timeframe AND open_time >= $since ORDER BY open_time";
// The values go by position, so their order must match the columns of CreateBars.
constexpr const char* InsertBar =
    "INSERT OR REPLACE INTO bars VALUES ($symbol, $contract, $timeframe, $openTime, $open, $high, $low, $close, "
    "$volume)";
// Coverage only moves back in time: with 1000 stored, a coveredFrom of 2000 leaves 1000 and one of
// 500 sets 500.
constexpr const char* UpsertCoverage =
    "INSERT INTO coverage VALUES ($symbol, $contract, $timeframe, $coveredFrom)\n"
    "ON CONFLICT(symbol, contract, timeframe) DO UPDATE SET covered_from = MIN(covered_from, excluded.covered_from)";
constexpr const char* SelectLatestContract =
    "SELECT contract FROM bars WHERE symbol = $symbol ORDER BY open_time DESC LIMIT 1";

SqliteDatabase ConnectCache(const fs::path& path) {
    return SqliteDatabase(path, SqliteDatabase::Mode::ReadWriteCreate, HistoryCache::CommandTimeout);
}

// The statement must name all three parameters, since binding a name it lacks throws.
void BindSeries(SqliteStatement& statement, std::string_view symbol, std::string_view contract,
                std::string_view timeframeCode) {
    statement.Bind("$symbol", symbol);
    statement.Bind("$contract", contract);
    statement.Bind("$timeframe", timeframeCode);
}

// The single value of a query when it is a number; absent for NULL or no row.
std::optional<double> NumberOf(SqliteStatement& query) {
    if (!query.Step()) return std::nullopt;
    return query.Number(0);
}

bool HasVolumeColumn(SqliteDatabase& db) {
    SqliteStatement info(db, "PRAGMA table_info(bars)");
    while (info.Step())
        if (info.Text(1) == "volume") return true;
    return false;
}

double NowSeconds() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count()) /
           1000;
}

}  // namespace

HistoryCache::HistoryCache(fs::path path) : path_(std::move(path)) {
    if (path_.has_parent_path()) fs::create_directories(path_.parent_path());
    SqliteDatabase db = ConnectCache(path_);
    db.Exec(CreateBars);
    db.Exec(CreateCoverage);
    // CREATE TABLE IF NOT EXISTS leaves an older bars table as it is, so its columns have to be
    // checked separately.
    if (!HasVolumeColumn(db)) {
        // Bars from before volumes were kept: all history is downloaded afresh.
        db.Exec("DROP TABLE bars");
        // Coverage left behind would claim complete history for series that no longer have bars.
        db.Exec("DELETE FROM coverage");
        db.Exec(CreateBars);
    }
}

std::optional<double> HistoryCache::CoveredFrom(std::string_view symbol, std::string_view contract,
                                                std::string_view timeframeCode) {
    SqliteDatabase db = ConnectCache(path_);
    SqliteStatement query(db, SelectCoveredFrom);
    BindSeries(query, symbol, contract, timeframeCode);
    return NumberOf(query);
}

std::optional<double> HistoryCache::NewestOpenTime(std::string_view symbol, std::string_view contract,
                                                   std::string_view timeframeCode) {
    SqliteDatabase db = ConnectCache(path_);
    SqliteStatement query(db, SelectNewest);
    BindSeries(query, symbol, contract, timeframeCode);
    return NumberOf(query);
}

std::vector<FootprintCandle> HistoryCache::Load(std::string_view symbol, std::string_view contract,
                                                std::string_view timeframeCode, double since, double tickSize) {
    SqliteDatabase db = ConnectCache(path_);
    SqliteStatement query(db, SelectBars);
    BindSeries(query, symbol, contract, timeframeCode);
    query.Bind("$since", since);
    std::vector<FootprintCandle> candles;
    while (query.Step()) {
        // The tick size is not stored; the caller's value goes into every candle.
        FootprintCandle& candle = candles.emplace_back(query.Double(0), query.Double(1), query.Double(2),
                                                       query.Double(3), query.Double(4), tickSize);
        candle.SetBarVolume(query.Double(5));
    }
    return candles;
}

int HistoryCache::Store(std::string_view symbol, std::string_view contract, const core::market::Timeframe& timeframe,
                        std::span<const FootprintCandle> candles, double coveredFrom, std::optional<double> now) {
    const double at = now ? *now : NowSeconds();
    SqliteDatabase db = ConnectCache(path_);
    // Locals are destroyed in reverse order, so an exception finalizes the statements, then rolls
    // back, then closes the connection. The transaction must stay declared after db for this to
    // hold.
    SqliteTransaction transaction(db);
    SqliteStatement insert(db, InsertBar);
    BindSeries(insert, symbol, contract, timeframe.Code);
    int written = 0;
    for (const FootprintCandle& candle : candles) {
        // A bar is closed once its whole span has passed: opened at 600 with 60 seconds, it is
        // skipped at 659 and written at 660. The negated test also skips a candle whose open time
        // is NaN.
        if (!(at >= candle.OpenTime() + timeframe.Seconds)) continue;
        insert.Bind("$openTime", candle.OpenTime());
        insert.Bind("$open", candle.Open());
        insert.Bind("$high", candle.High());
        insert.Bind("$low", candle.Low());
        insert.Bind("$close", candle.Close());
        insert.Bind("$volume", std::max(candle.BarVolume(), candle.TotalVolume()));
        // Run resets the statement but keeps its bindings, so the series bound above the loop
        // holds for each bar.
        insert.Run();
        ++written;
    }
    SqliteStatement coverage(db, UpsertCoverage);
    BindSeries(coverage, symbol, contract, timeframe.Code);
    coverage.Bind("$coveredFrom", coveredFrom);
    coverage.Run();
    // Until this succeeds, leaving the function rolls back bars and coverage alike, so coverage is
    // not lowered for bars that failed to be written.
    transaction.Commit();
    return written;
}

std::optional<std::string> HistoryCache::LatestContract(std::string_view symbol) {
    SqliteDatabase db = ConnectCache(path_);
    SqliteStatement query(db, SelectLatestContract);
    query.Bind("$symbol", symbol);
    if (!query.Step() || query.IsNull(0)) return std::nullopt;
    // Text is a view into the current row, so it is copied before the statement is finalized.
    return std::string(query.Text(0));
}

int HistoryCache::ForgetSymbol(std::string_view symbol) {
    SqliteDatabase db = ConnectCache(path_);
    SqliteStatement bars(db, "DELETE FROM bars WHERE symbol = $symbol");
    bars.Bind("$symbol", symbol);
    bars.Run();
    // Read before the next DELETE, which would replace the count with that of the coverage rows.
    const int deleted = db.Changes();
    SqliteStatement coverage(db, "DELETE FROM coverage WHERE symbol = $symbol");
    coverage.Bind("$symbol", symbol);
    coverage.Run();
    return deleted;
}

int HistoryCache::ForgetTimeframe(std::string_view symbol, std::string_view timeframeCode) {
    SqliteDatabase db = ConnectCache(path_);
    SqliteStatement bars(db, "DELETE FROM bars WHERE symbol = $symbol AND timeframe = $timeframe");
    bars.Bind("$symbol", symbol);
    bars.Bind("$timeframe", timeframeCode);
    bars.Run();
    const int deleted = db.Changes();
    SqliteStatement coverage(db, "DELETE FROM coverage WHERE symbol = $symbol AND timeframe = $timeframe");
    coverage.Bind("$symbol", symbol);
    coverage.Bind("$timeframe", timeframeCode);
    coverage.Run();
    return deleted;
}

int HistoryCache::Clear() {
    SqliteDatabase db = ConnectCache(path_);
    int count = 0;
    {
        // The block finalizes the query, which stops at its first row; a statement still active
        // would make the VACUUM below fail.
        SqliteStatement query(db, "SELECT COUNT(*) FROM bars");
        if (query.Step()) count = static_cast<int>(query.Int64(0));
    }
    db.Exec("DELETE FROM bars");
    db.Exec("DELETE FROM coverage");
    // VACUUM cannot run inside a transaction, so these statements run without one.
    db.Exec("VACUUM");
    return count;
}

}  // namespace vc::storage
