/*
 * Keeps footprint candles as rows of an SQLite table, with the details of each candle as a JSON
 * payload. Store encodes candles and writes them, Load selects rows and decodes them, and
 * InvalidateFrom deletes those that newer ticks could touch. Objects hold only the path, and each
 * operation connects anew, so no connection is shared between calls.
 */
#include "Storage/FootprintCandleCache.h"

#include "Core/Common/Errors.h"
#include "Core/Common/Numeric.h"
#include "Core/Market/Timeframes.h"
#include "Storage/CandleJson.h"
#include "Storage/SqliteDatabase.h"
#include "Storage/SqliteStatement.h"
#include "Storage/SqliteTransaction.h"

namespace vc::storage {

namespace fs = std::filesystem;
using core::market::FootprintCandle;
using core::market::Timeframe;

namespace {

// The key begins with the three columns Load matches exactly and ends with open_time, so without a
// rowid the wanted rows lie together in time order. Tick size is part of the key, so the same
// candle can exist once per tick size.
constexpr const char* CreateTable =
    "CREATE TABLE IF NOT EXISTS candles (symbol TEXT NOT NULL, timeframe TEXT NOT NULL, tick_size REAL NOT NULL, "
    "open_time REAL NOT NULL, payload TEXT NOT NULL, PRIMARY KEY (symbol, timeframe, tick_size, open_time)) "
    "WITHOUT ROWID";
constexpr const char* SelectCandles =
    "SELECT open_time, payload FROM candles WHERE symbol = $symbol AND timeframe = $timeframe AND "
    "tick_size = $tickSize AND open_time >= $since ORDER BY open_time";
constexpr const char* InsertCandle =
    "INSERT OR REPLACE INTO candles (symbol, timeframe, tick_size, open_time, payload) VALUES ($symbol, $timeframe, "
    "$tickSize, $openTime, $payload)";
// Has no condition on tick_size, so one run covers all tick sizes of the symbol and timeframe.
constexpr const char* DeleteFrom =
    "DELETE FROM candles WHERE symbol = $symbol AND timeframe = $timeframe AND open_time > $limit";

// IsClosed and InvalidateFrom both use this, so the two agree on how long a candle can still take
// ticks.
double AllowanceOf(const Timeframe& timeframe) noexcept {
    return timeframe.Seconds >= Timeframe::SecondsPerDay ? FootprintCandleCache::LongCandleAllowance : 0;
}

SqliteDatabase Connect(const fs::path& path) {
    return SqliteDatabase(path, SqliteDatabase::Mode::ReadWriteCreate, FootprintCandleCache::CommandTimeout);
}

}  // namespace

FootprintCandleCache::FootprintCandleCache(fs::path path) : path_(std::move(path)) {
    // A bare file name has no parent, and create_directories would be handed an empty path.
    if (path_.has_parent_path()) fs::create_directories(path_.parent_path());
    SqliteDatabase db = Connect(path_);
    db.Exec(CreateTable);
}

// A 300-second candle opened at 1000 is closed from 1300 on, the boundary included.
bool FootprintCandleCache::IsClosed(const FootprintCandle& candle, const Timeframe& timeframe, double now) noexcept {
    return now >= candle.OpenTime() + timeframe.Seconds + AllowanceOf(timeframe);
}

std::vector<FootprintCandle> FootprintCandleCache::Load(std::string_view symbol, const Timeframe& timeframe,
                                                        double tickSize, double since) const {
    SqliteDatabase db = Connect(path_);
    SqliteStatement query(db, SelectCandles);
    query.Bind("$symbol", symbol);
    query.Bind("$timeframe", timeframe.Code);
    query.Bind("$tickSize", tickSize);
    query.Bind("$since", since);
    std::vector<FootprintCandle> candles;
    // Column 0 is the open time and column 1 the payload, in the order SelectCandles names them.
    while (query.Step())
        if (auto candle = Decode(query.Text(1), query.Double(0), tickSize)) candles.push_back(std::move(*candle));
    return candles;
}

void FootprintCandleCache::Store(std::string_view symbol, const Timeframe& timeframe,
                                 std::span<const FootprintCandle> candles, double tickSize) {
    if (candles.empty()) return;
    SqliteDatabase db = Connect(path_);
    // One transaction makes the batch all or nothing and spares a separate commit for each row.
    SqliteTransaction transaction(db);
    SqliteStatement insert(db, InsertCandle);
    insert.Bind("$symbol", symbol);
    insert.Bind("$timeframe", timeframe.Code);
    insert.Bind("$tickSize", tickSize);
    // The three bindings above stay the same for the whole batch; the two that vary are looked up
    // once and then bound by index.
    const int openTime = insert.IndexOf("$openTime");
    const int payload = insert.IndexOf("$payload");
    for (const FootprintCandle& candle : candles) {
        insert.Bind(openTime, candle.OpenTime());
        insert.Bind(payload, std::string_view(Encode(candle)));
        insert.Run();
    }
    transaction.Commit();
}

int FootprintCandleCache::InvalidateFrom(std::string_view symbol, double time) {
    SqliteDatabase db = Connect(path_);
    SqliteStatement remove(db, DeleteFrom);
    remove.Bind("$symbol", symbol);
    int deleted = 0;
    for (const Timeframe* timeframe : core::market::Timeframes::Table) {
        remove.Bind("$timeframe", timeframe->Code);
        // With time 1000 and a 300-second timeframe the limit is 700: the candle opened at 700
        // ended before 1000 and stays, while one opened later goes.
        remove.Bind("$limit", time - timeframe->Seconds - AllowanceOf(*timeframe));
        remove.Run();
        deleted += db.Changes();
    }
    return deleted;
}

std::string FootprintCandleCache::Encode(const FootprintCandle& candle) {
    CandleDto dto;
    dto.O = candle.Open();
    dto.H = candle.High();
    dto.L = candle.Low();
    dto.C = candle.Close();
    dto.N = candle.TradeCount();
    dto.S = candle.TradeSizeSum();
    // Both lists are created even when the candle has no entries, so they are written as [] and
    // not as null.
    auto& levels = dto.Levels.emplace();
    levels.reserve(static_cast<std::size_t>(candle.Levels().Count()));
    for (const auto [ticks, level] : candle.Levels())
        levels.push_back({static_cast<double>(ticks), level.BuyVolume, level.SellVolume});
    auto& top = dto.Top.emplace();
    for (const auto& trade : candle.TopTrades())
        top.push_back({static_cast<double>(trade.PriceTicks), trade.Size, trade.IsBuy ? 1.0 : 0.0});
    return CandleJson::Write(dto);
}

// An unreadable payload and a JSON null both give none, which lets Load pass over the row; errors
// other than JsonError propagate.
std::optional<FootprintCandle> FootprintCandleCache::Decode(std::string_view payload, double openTime,
                                                            double tickSize) {
    std::optional<CandleDto> dto;
    try {
        dto = CandleJson::Read(payload);
    } catch (const core::common::JsonError&) {
        return std::nullopt;
    }
    if (!dto) return std::nullopt;
    FootprintCandle candle(openTime, dto->O, dto->H, dto->L, dto->C, tickSize);
    std::vector<FootprintCandle::StoredLevel> levels;
    if (dto->Levels) {
        levels.reserve(dto->Levels->size());
        // The payload holds ticks as doubles, so they are clamped on the way back to integers:
        // 3000000000 becomes 2147483647.
        for (const auto& [ticks, buy, sell] : *dto->Levels)
            levels.push_back({core::common::SaturateToInt32(ticks), buy, sell});
    }
    std::vector<core::market::TopTrade> top;
    if (dto->Top) {
        top.reserve(dto->Top->size());
        for (const auto& [ticks, size, side] : *dto->Top)
            top.emplace_back(core::common::SaturateToInt32(ticks), size, side > 0);
    }
    // Absent lists arrive here as empty ones. The trade count and size sum come from the payload,
    // not from the levels.
    candle.RestoreDetails(levels, dto->N, dto->S, top);
    return candle;
}

}  // namespace vc::storage
