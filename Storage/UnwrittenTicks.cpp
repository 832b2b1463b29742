/*
 * Holds, in memory, trades whose write to their store failed, until they are written, exported,
 * discarded or pushed out by the size limit. Keep appends batches at the back, so the front is the
 * oldest; WriteToStores, Export and Discard take them away. Two locks guard this: operation_ lets
 * one such change run at a time, and mutex_ covers the fields just long enough to read or alter
 * them, so the counts and the reason stay readable during slow disk work. Where both are taken,
 * operation_ comes first; the reverse order could deadlock.
 */
#include "Storage/UnwrittenTicks.h"

#include <algorithm>
#include <chrono>
#include <span>

#include <fmt/format.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/LocalTime.h"
#include "Storage/SqliteDatabase.h"
#include "Storage/SqliteStatement.h"
#include "Storage/StorageFailure.h"
#include "Storage/TickStore.h"

namespace vc::storage {

namespace fs = std::filesystem;
using core::common::AppLog;
using core::market::Tick;

namespace {

// Each Save is one transaction, so this bounds how much a failed one undoes and has to be
// repeated.
constexpr std::size_t WriteBatchTicks = 5000;

// Removes the file of a database with its journals; quiet.
void RemoveDatabaseFiles(const fs::path& path) {
    // The error_code overload does not throw, and a file that does not exist is no error, so this
    // can run inside a catch block.
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path.string() + suffix, ec);
}

}  // namespace

UnwrittenTicks& UnwrittenTicks::Process() {
    // Never destroyed: a recorder's thread may still hand over while the process ends.
    static auto* process = new UnwrittenTicks;
    return *process;
}

std::size_t UnwrittenTicks::Count() const {
    // One lock for both numbers, so the sum never mixes a new count with an old one.
    std::lock_guard lock(mutex_);
    return keptCount_ + holding_;
}

std::size_t UnwrittenTicks::Kept() const {
    std::lock_guard lock(mutex_);
    return keptCount_;
}

std::string UnwrittenTicks::Reason() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock; a reference could change while the caller reads it.
    return reason_;
}

void UnwrittenTicks::Holding(std::size_t before, std::size_t held, const std::exception_ptr& why) {
    std::string reason;
    if (why) reason = StorageFailureReason(why);
    std::lock_guard lock(mutex_);
    // Replaces the recorder's last report within the sum of them all: with 50 held, before 20 and
    // held 35 give 65. The min keeps the unsigned subtraction from wrapping below zero.
    holding_ = holding_ - std::min(before, holding_) + held;
    if (!reason.empty()) reason_ = std::move(reason);
}

void UnwrittenTicks::Keep(std::shared_ptr<TickStore> store, std::string symbol, std::vector<Tick> ticks,
                          const std::exception_ptr& why) {
    // With no ticks nothing changes, not even the reason.
    if (ticks.empty()) return;
    std::string reason;
    if (why) reason = StorageFailureReason(why);
    std::size_t dropped = 0;
    {
        // Waits for a running write or export, which read kept_ without mutex_; an append could
        // move the batches under them.
        std::lock_guard operation(operation_);
        std::lock_guard lock(mutex_);
        keptCount_ += ticks.size();
        kept_.push_back({std::move(store), std::move(symbol), std::move(ticks)});
        if (!reason.empty()) reason_ = std::move(reason);
        // Cuts from the front, across batches if need be: 2,000 over the limit with an oldest
        // batch of 1,500 removes that batch whole, then 500 ticks of the next.
        while (keptCount_ > MaxKept) {
            std::vector<Tick>& oldest = kept_.front().Ticks;
            const std::size_t cut = std::min(oldest.size(), keptCount_ - MaxKept);
            if (cut == oldest.size()) kept_.erase(kept_.begin());
            else oldest.erase(oldest.begin(), oldest.begin() + static_cast<std::ptrdiff_t>(cut));
            keptCount_ -= cut;
            dropped += cut;
        }
    }
    if (dropped > 0)
        AppLog::Error(fmt::format("Ticks sin grabar: se descartan los {} más antiguos (más de {} guardados en memoria)",
                                  dropped, MaxKept));
}

std::size_t UnwrittenTicks::WriteToStores() {
    // Only operations change the kept batches: they are read here without the data lock.
    std::lock_guard operation(operation_);
    const std::vector<Batch>& batches = kept_;
    // The batches written whole, and how far into the first one that failed.
    std::size_t whole = 0, partly = 0;
    std::exception_ptr failure;
    for (const Batch& batch : batches) {
        try {
            // A batch of 12,000 goes in as 5,000, 5,000 and 2,000. If the third Save fails, partly
            // stays at 10,000, since a failed Save leaves nothing behind.
            while (partly < batch.Ticks.size()) {
                const std::size_t count = std::min(WriteBatchTicks, batch.Ticks.size() - partly);
                batch.Store->Save(batch.Symbol, std::span<const Tick>(batch.Ticks).subspan(partly, count));
                partly += count;
            }
        } catch (...) {
            failure = std::current_exception();
            break;
        }
        ++whole;
        // Reset so that after the loop partly counts only into the batch that failed, and is 0
        // when none did.
        partly = 0;
    }
    std::size_t written = 0;
    // Summed before the erase below, because batches refers to kept_ itself.
    for (std::size_t i = 0; i < whole; ++i) written += batches[i].Ticks.size();
    written += partly;
    std::string reason = failure ? StorageFailureReason(failure) : std::string();
    std::size_t left = 0;
    {
        std::lock_guard lock(mutex_);
        kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(whole));
        // Nonzero only after a failure, so a failed batch exists and, with the whole ones gone, is
        // now the front. Cutting its written part keeps a later call from saving those ticks
        // twice.
        if (partly > 0) {
            std::vector<Tick>& first = kept_.front().Ticks;
            first.erase(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(partly));
        }
        keptCount_ -= written;
        // A success leaves the earlier reason in place.
        if (failure) reason_ = reason;
        left = keptCount_;
    }
    if (written > 0) AppLog::Info(fmt::format("Ticks sin grabar: se han grabado {} en su almacén", written));
    if (failure)
        AppLog::Warning(fmt::format("Ticks sin grabar: {} siguen sin poder grabarse ({})", left, reason), failure);
    return left;
}

fs::path UnwrittenTicks::Export(const fs::path& folder, const fs::path& origin) {
    std::lock_guard operation(operation_);
    const std::vector<Batch>& batches = kept_;
    std::size_t count = 0;
    for (const Batch& batch : batches) count += batch.Ticks.size();
    if (count == 0) return {};

    const std::string stamp = core::common::FormatLocalTime(std::chrono::system_clock::now(),
                                                            core::common::LocalTimeFormat::Compact);
    std::error_code ec;
    fs::path target = folder / fmt::format("{}{}.sqlite", ExportPrefix, stamp);
    // The temporary name is tested too, so an existing ".tmp" file is not opened and added to.
    for (int n = 2; fs::exists(target, ec) || fs::exists(target.string() + ".tmp", ec); ++n)
        target = folder / fmt::format("{}{}-{}.sqlite", ExportPrefix, stamp, n);
    const fs::path temporary = target.string() + ".tmp";
    try {
        if (!fs::is_directory(folder, ec)) throw core::common::Error("la carpeta no existe");
        {
            // The store ends with its block, before the file is opened again: SQLite can leave
            // write-ahead-log mode only when no other connection has the database open.
            TickStore store(temporary);
            for (const Batch& batch : batches)
                for (std::size_t at = 0; at < batch.Ticks.size(); at += WriteBatchTicks)
                    store.Save(batch.Symbol, std::span<const Tick>(batch.Ticks)
                                                 .subspan(at, std::min(WriteBatchTicks, batch.Ticks.size() - at)));
        }
        // One file that stands alone: the log folded in, and every trade in it.
        SqliteDatabase db(temporary, SqliteDatabase::Mode::ReadWriteCreate, TickStore::CommandTimeout);
        db.Exec("PRAGMA journal_mode=DELETE");
        // Every trade kept here passed the checks of live trades when it was recorded.
        db.Exec(fmt::format("CREATE TABLE {} (rows INTEGER NOT NULL)", TickStore::CheckedTable));
        {
            SqliteStatement checked(db, fmt::format("INSERT INTO {} (rows) VALUES (?1)", TickStore::CheckedTable));
            checked.Bind(1, static_cast<std::int64_t>(count));
            checked.Run();
        }
        if (!origin.empty()) {
            db.Exec("CREATE TABLE origin (data_folder TEXT NOT NULL)");
            SqliteStatement insert(db, "INSERT INTO origin (data_folder) VALUES (?1)");
            insert.Bind(1, std::string_view(origin.string()));
            insert.Run();
        }
        SqliteStatement rows(db, "SELECT COUNT(*) FROM ticks");
        // Save ignores a tick whose key is already stored, without an error; the count turns such
        // a loss into a failure while the trades are still kept.
        if (!rows.Step() || static_cast<std::size_t>(rows.Int64(0)) != count)
            throw core::common::Error("el fichero no quedó completo");
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The database objects were destroyed on leaving the try block, before their files are
        // removed here.
        RemoveDatabaseFiles(temporary);
        throw core::common::Error(fmt::format("No se pudieron exportar los ticks a «{}»: {}", folder.string(),
                                              StorageFailureReason(error)));
    }
    // Same folder, so the final name appears only once the file is complete.
    fs::rename(temporary, target, ec);
    if (ec) {
        RemoveDatabaseFiles(temporary);
        throw core::common::Error(
            fmt::format("No se pudieron exportar los ticks a «{}»: {}", folder.string(), ec.message()));
    }
    {
        // Emptied only after the rename succeeded. operation_ has been held since the count, so no
        // batch missing from the file can be cleared here.
        std::lock_guard lock(mutex_);
        kept_.clear();
        keptCount_ = 0;
    }
    AppLog::Warning(fmt::format("Ticks sin grabar: {} exportados a \"{}\"", count, target.string()));
    return target;
}

// Waits for a running write or export, then drops what it left. `lost` only selects the log entry;
// trades still held by running recorders are not touched.
std::size_t UnwrittenTicks::Discard(bool lost) {
    std::lock_guard operation(operation_);
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        count = keptCount_;
        kept_.clear();
        keptCount_ = 0;
    }
    if (count > 0 && lost) AppLog::Error(fmt::format("Ticks sin grabar: se pierden {}: no se pudieron grabar ni exportar", count));
    else if (count > 0) AppLog::Warning(fmt::format("Ticks sin grabar: se descartan {} a petición del usuario", count));
    return count;
}

}  // namespace vc::storage
