/*
 * Finds the trades that were set aside in files, brings them into the store, and keeps a record of
 * those lost for good. Places yields the folders to look in; Find opens the exports there and
 * sorts them by age; BringIn passes one to TickStore::Import and deletes it when nothing in it is
 * left to bring. NoteLoss and Losses write and read one file name format, so they must change
 * together. The folders themselves hold all the state between calls.
 */
#include "Storage/TickExports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include <fmt/format.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/LocalTime.h"
#include "Storage/SqliteDatabase.h"
#include "Storage/SqliteStatement.h"
#include "Storage/StorageFailure.h"
#include "Storage/TickStore.h"
#include "Storage/UnwrittenTicks.h"

namespace vc::storage {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds ReadTimeout{2000};

// The path as compared: absolute, without "." and "..".
std::string Normal(const fs::path& path) {
    // Works on the text alone, so the folder need not exist and links are not resolved:
    // "/data/./a/../b" becomes "/data/b".
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal().string();
}

// The entry itself (not what a link points at), when it is the user's own.
std::optional<struct stat> Own(const fs::path& path) {
    struct stat entry = {};
    if (::lstat(path.c_str(), &entry) != 0 || entry.st_uid != ::geteuid()) return std::nullopt;
    return entry;
}

// A folder of the user's own, closed to others (not a link to one).
bool PrivateFolder(const fs::path& path) {
    const std::optional<struct stat> entry = Own(path);
    // The mask 077 covers the permission bits of the group and of others: 0700 passes, 0750 leaves
    // 050 and fails.
    return entry && S_ISDIR(entry->st_mode) && (entry->st_mode & 077) == 0;
}

// An absolute folder named by the variable, the user's own; with `privateOnly`, closed to others.
std::optional<fs::path> OwnFolderOf(const char* variable, bool privateOnly) {
    const char* value = std::getenv(variable);
    if (!value || !*value || !fs::path(value).is_absolute()) return std::nullopt;
    const std::optional<struct stat> entry = Own(value);
    if (!entry || !S_ISDIR(entry->st_mode) || (privateOnly && (entry->st_mode & 077) != 0)) return std::nullopt;
    return fs::path(value);
}

std::chrono::system_clock::time_point WrittenAt(const fs::path& file) {
    std::error_code ec;
    const fs::file_time_type time = fs::last_write_time(file, ec);
    // An unreadable time becomes the clock's epoch, so the file sorts as if it were the oldest.
    if (ec) return {};
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(time));
}

// The entries of the folder whose names start with the prefix, each the user's own regular file.
std::vector<fs::path> OwnFilesIn(const fs::path& folder, std::string_view prefix) {
    std::vector<fs::path> files;
    std::error_code ec;
    // A missing folder gives an empty list, and an error midway ends the loop with the files found
    // so far.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path path = it->path();
        if (!path.filename().string().starts_with(prefix)) continue;
        if (const std::optional<struct stat> entry = Own(path); entry && S_ISREG(entry->st_mode)) files.push_back(path);
    }
    return files;
}

// The data folder an export names; empty for one that names none (made by an older version, or
// by the user's own choice in the exit's box).
std::string OriginOf(SqliteDatabase& db) {
    // Preparing a SELECT on a missing table is an error in SQLite, so the table is looked for
    // first; otherwise Find would take an export without it for a damaged one.
    SqliteStatement table(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'origin'");
    if (!table.Step() || table.Int64(0) == 0) return {};
    SqliteStatement origin(db, "SELECT data_folder FROM origin LIMIT 1");
    return origin.Step() ? Normal(fs::path(std::string(origin.Text(0)))) : std::string();
}

}  // namespace

std::vector<TickExports::Place> TickExports::Places(const fs::path& dataFolder, bool make) {
    std::vector<Place> places;
    const auto add = [&](const fs::path& folder, bool shared) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) return;
        // Of two equal folders the first stays, with its flag. For the data folder "/home/u/data",
        // the parent "/home/u" goes in as not shared and an equal HOME is then skipped, so exports
        // there that name no data folder still count.
        const std::string normal = Normal(folder);
        for (const Place& place : places)
            if (Normal(place.Folder) == normal) return;
        places.push_back({folder, shared});
    };
    add(dataFolder.parent_path(), false);
    if (const auto home = OwnFolderOf("HOME", false)) add(*home, true);
    if (const auto runtime = OwnFolderOf("XDG_RUNTIME_DIR", true)) add(*runtime, true);
    const char* tmp = std::getenv("TMPDIR");
    const fs::path temporary = tmp && *tmp && fs::path(tmp).is_absolute() ? fs::path(tmp) : fs::path("/tmp");
    const std::string name = fmt::format("VeltranoCharts-{}", ::geteuid());
    const fs::path own = temporary / name;
    // The result is ignored: the folder may exist already, and PrivateFolder then judges whatever
    // stands under that name.
    if (make) ::mkdir(own.c_str(), 0700);
    const bool usual = PrivateFolder(own);
    if (usual) add(own, true);
    // One private folder is enough for writing. A search goes on to the fresh names too, since an
    // earlier run may have left exports there while the usual name was taken.
    if (usual && make) return places;
    // Where the usual name is taken by someone else (another user's folder, a file or a link put
    // there), folders of the user's own made under a fresh name, "<name>-XXXXXX": those of earlier
    // runs are looked in, and one is made when an export needs a place and there is none.
    const std::string fresh = name + "-";
    bool any = false;
    std::error_code ec;
    for (fs::directory_iterator it(temporary, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path path = it->path();
        if (!path.filename().string().starts_with(fresh) || !PrivateFolder(path)) continue;
        add(path, true);
        any = true;
    }
    if (usual || any || !make) return places;
    std::string pattern = (temporary / (fresh + "XXXXXX")).string();
    // mkdtemp makes the folder with mode 0700 and writes the chosen name over the X's, so
    // afterwards pattern is the real path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        core::common::AppLog::Warning(fmt::format("«{}» no es una carpeta propia y privada, y no se pudo hacer otra en "
                                                  "«{}»: {}",
                                                  own.string(), temporary.string(), std::strerror(errno)));
        return places;
    }
    core::common::AppLog::Warning(fmt::format("«{}» no es una carpeta propia y privada (otro usuario ha puesto ahí "
                                              "algo suyo): se usa en su lugar «{}»",
                                              own.string(), pattern));
    add(pattern, true);
    return places;
}

TickExports::Found TickExports::Find(const fs::path& dataFolder) {
    Found found;
    const std::string mine = Normal(dataFolder);
    for (const Place& place : Places(dataFolder, false)) {
        for (const fs::path& file : OwnFilesIn(place.Folder, UnwrittenTicks::ExportPrefix)) {
            // Skips what SQLite may leave beside an export: the extension of "x.sqlite-journal" is
            // ".sqlite-journal".
            if (file.extension() != ".sqlite") continue;
            try {
                SqliteDatabase db(file, SqliteDatabase::Mode::ReadOnly, ReadTimeout);
                const std::string origin = OriginOf(db);
                // An export that names a data folder must name this one, in whatever place it
                // lies. One that names none is taken beside the data folder and passed over in a
                // shared place.
                if (origin.empty() ? place.Shared : origin != mine) continue;  // another data folder's
                Export entry{file, 0, {}, WrittenAt(file)};
                SqliteStatement count(db, "SELECT COUNT(*) FROM ticks");
                if (count.Step()) entry.Count = static_cast<std::size_t>(count.Int64(0));
                SqliteStatement symbols(db, "SELECT DISTINCT symbol FROM ticks ORDER BY symbol");
                while (symbols.Step()) entry.Symbols.emplace_back(symbols.Text(0));
                found.Exports.push_back(std::move(entry));
            } catch (...) {
                if (place.Shared) continue;  // nothing says it is this data folder's
                found.Damaged.push_back({file, StorageFailureReason(std::current_exception())});
            }
        }
    }
    std::stable_sort(found.Exports.begin(), found.Exports.end(),
                     [](const Export& a, const Export& b) { return a.Written < b.Written; });
    return found;
}

TickStore::Imported TickExports::BringIn(const fs::path& file, TickStore& store, std::stop_token stop,
                                         const TickStore::ImportProgress& progress) {
    TickStore::Imported added = store.Import(file, std::move(stop), progress);
    // A later run does not double the trades written now: Import adds a row only beyond the equal
    // trades the store already holds.
    if (added.Stopped || added.NotYet > 0) return added;
    std::error_code ec;
    // The next call sets ec afresh, so a journal that is missing or stays behind raises no error.
    fs::remove(file.string() + "-journal", ec);
    if (!fs::remove(file, ec) && ec)
        throw core::common::Error(fmt::format("Los ticks de «{}» ya están en «{}», pero el fichero no se pudo borrar: {}",
                                              file.string(), TickStore::FileName, ec.message()));
    return added;
}

bool TickExports::NoteLoss(const fs::path& dataFolder, std::size_t count) {
    const std::string name = fmt::format(
        "{}{}-{}", LossPrefix,
        core::common::FormatLocalTime(std::chrono::system_clock::now(), core::common::LocalTimeFormat::Compact), count);
    for (const fs::path& folder : {dataFolder, dataFolder.parent_path()}) {
        // A second loss of the same count in the same second gets a number: for 42 trades the
        // names end in "-42" and "-42-2". After 99 taken names the next folder is tried.
        for (int n = 1; n < 100; ++n) {
            const fs::path note = folder / (n == 1 ? name : fmt::format("{}-{}", name, n));
            // O_EXCL checks and claims the name in one step, so two threads or processes noting
            // the same count at once get a note each.
            const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::close(fd);
                return true;
            }
            // Any other error, such as a missing or read-only folder, would meet the next number
            // as well, so the next folder is tried.
            if (errno != EEXIST) break;
        }
    }
    return false;
}

std::vector<TickExports::Loss> TickExports::Losses(const fs::path& dataFolder) {
    std::vector<Loss> losses;
    for (const fs::path& folder : {dataFolder, dataFolder.parent_path()}) {
        for (const fs::path& note : OwnFilesIn(folder, LossPrefix)) {
            // "<prefix>yyyyMMdd-HHmmss-<count>", then "-<n>" for a second note of one second.
            const std::string rest = note.filename().string().substr(LossPrefix.size());
            // Eight digits of date, a dash and six of time: 8 + 1 + 6 = 15.
            constexpr std::size_t StampLength = 15;
            if (rest.size() < StampLength + 2 || rest[StampLength] != '-') continue;
            std::size_t count = 0, digits = 0;
            // Stops at the first character that is no digit, so "42-2" gives 42 and the note's
            // number stays out of the count.
            for (std::size_t i = StampLength + 1; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i, ++digits)
                count = count * 10 + static_cast<std::size_t>(rest[i] - '0');
            // Drops long runs of digits, whose sum may have wrapped; what passes is at most
            // 999,999,999.
            if (digits == 0 || digits > 9) continue;
            losses.push_back({note, count, WrittenAt(note)});
        }
    }
    std::stable_sort(losses.begin(), losses.end(), [](const Loss& a, const Loss& b) { return a.When < b.When; });
    return losses;
}

}  // namespace vc::storage
