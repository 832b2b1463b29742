/*
 * Replaces whole files through a temporary, and reads them back under a size limit. WriteText runs
 * WriteTemporary, which leaves a synced and closed temporary, and then Commit, which renames it
 * over the target. A failed step removes its temporary before raising, so the target keeps its old
 * content. The temporary's name follows from the target and the naming alone, so writes of one
 * target must not overlap.
 */
#include "Core/Common/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "Core/Common/Errors.h"
#include "Core/Common/FileNotices.h"
#include "Core/Common/LocalTime.h"

namespace fs = std::filesystem;

namespace vc::core::common {

namespace {

std::string Reason(int err) { return std::system_category().message(err); }

// A single write may take only part of the text, so it goes on from where the last one stopped; a
// call interrupted by a signal is repeated.
void WriteAll(int fd, std::string_view text, const fs::path& path) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            throw Error(fmt::format("No se pudo escribir \"{}\": {}", path.string(), Reason(err)));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

std::atomic<AtomicFile::WriteCheck> writeCheck{nullptr};

// Syncs the folder entry, so that the rename itself survives a power loss. Failures are ignored
// because the target has already been replaced by then. A bare file name has an empty parent,
// which means the current folder.
void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

void AtomicFile::SetWriteCheck(WriteCheck check) noexcept { writeCheck.store(check); }

fs::path AtomicFile::TempPathFor(const fs::path& target, TempNaming naming) {
    if (naming == TempNaming::ReplaceExtension) {
        fs::path p = target;
        p.replace_extension(".tmp");
        return p;
    }
    return fs::path(target.string() + ".tmp");
}

fs::path AtomicFile::OriginalCopyPathFor(const fs::path& target) { return fs::path(target.string() + ".bak-original"); }

fs::path AtomicFile::WriteTemporary(const fs::path& target, std::string_view text, const AtomicWriteOptions& options) {
    // Runs before any folder or file is made, so a refused write leaves nothing behind.
    if (const WriteCheck check = writeCheck.load()) check(target);
    std::error_code ec;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec)
            throw Error(fmt::format("No se pudo crear la carpeta \"{}\": {}", target.parent_path().string(), ec.message()));
    }
    const fs::path temp = TempPathFor(target, options.Naming);
    // O_TRUNC lets a temporary left by an interrupted run be reused.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int err = errno;
        throw Error(fmt::format("No se pudo crear \"{}\": {}", temp.string(), Reason(err)));
    }
    try {
        WriteAll(fd, text, temp);
        // The data must reach the disk before Commit renames it; otherwise a crash could leave the
        // target's name on incomplete content.
        if (::fsync(fd) != 0) {
            const int err = errno;
            throw Error(fmt::format("No se pudo guardar \"{}\" en disco: {}", temp.string(), Reason(err)));
        }
    } catch (...) {
        ::close(fd);
        fs::remove(temp, ec);
        throw;
    }
    // Kept outside the try block, whose handler would close the descriptor a second time. errno is
    // saved first because removing the file may change it.
    if (::close(fd) != 0) {
        const int err = errno;
        fs::remove(temp, ec);
        throw Error(fmt::format("No se pudo cerrar \"{}\": {}", temp.string(), Reason(err)));
    }
    return temp;
}

void AtomicFile::KeepOriginalCopyOf(const fs::path& target) {
    std::error_code ec;
    if (!fs::exists(target, ec)) return;
    const fs::path original = OriginalCopyPathFor(target);
    // An existing copy is never refreshed, so it keeps the content from before the first rewrite,
    // not from before the latest one.
    if (fs::exists(original, ec)) return;
    fs::copy_file(target, original, fs::copy_options::skip_existing, ec);
    if (ec) throw Error(fmt::format("No se pudo guardar la copia original \"{}\": {}", original.string(), ec.message()));
}

void AtomicFile::Commit(const fs::path& temp, const fs::path& target, const AtomicWriteOptions& options) {
    std::error_code ec;
    // Must come before the rename, after which the old content can no longer be reached under the
    // target's name.
    if (options.KeepOriginalCopy) {
        try {
            KeepOriginalCopyOf(target);
        } catch (...) {
            fs::remove(temp, ec);
            throw;
        }
    }
    fs::rename(temp, target, ec);
    if (ec) {
        // The text is taken now because the remove below reuses ec.
        const std::string msg = ec.message();
        fs::remove(temp, ec);
        throw Error(fmt::format("No se pudo reemplazar \"{}\": {}", target.string(), msg));
    }
    SyncFolder(target.parent_path());
}

void AtomicFile::WriteText(const fs::path& target, std::string_view text, const AtomicWriteOptions& options) {
    Commit(WriteTemporary(target, text, options), target, options);
}

std::string AtomicFile::ReadText(const fs::path& path) { return ReadText(path, std::numeric_limits<std::uintmax_t>::max()); }

std::string AtomicFile::ReadText(const fs::path& path, std::uintmax_t maxBytes) {
    // Opened without waiting: a pipe or a device in a file's place (or a stalled one) must not hold
    // the caller; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw Error(fmt::format("No se pudo abrir \"{}\": {}", path.string(), Reason(err)));
    }
    struct stat info = {};
    // info starts zeroed, so a failed fstat is reported as not being a regular file.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool folder = S_ISDIR(info.st_mode);
        ::close(fd);
        throw Error(fmt::format("\"{}\" {}", path.string(),
                                folder ? "es una carpeta, no un fichero" : "no es un fichero normal"));
    }
    // Closes the descriptor and always throws, so nothing after a call to it runs.
    const auto tooLarge = [&](std::uintmax_t size) {
        ::close(fd);
        throw Error(fmt::format("\"{}\" mide {} bytes, más de los {} que puede tener; no se lee", path.string(), size,
                                maxBytes));
    };
    const std::uintmax_t size = static_cast<std::uintmax_t>(std::max<off_t>(info.st_size, 0));
    if (size > maxBytes) tooLarge(size);
    // One read of the size the file has now, then whatever it grew by, up to one byte past the limit.
    const std::uintmax_t cap = maxBytes < std::numeric_limits<std::uintmax_t>::max() ? maxBytes + 1 : maxBytes;
    std::string data;
    // The spare byte lets an unchanged file reach its end without growing the buffer: 4 bytes are
    // read into 5, and the next read returns 0.
    data.resize(static_cast<std::size_t>(size) + 1);
    std::size_t used = 0;
    for (;;) {
        // A full buffer means the file grew. With a limit of 10 and a first size of 4, the buffer
        // goes 5, 10, 11; filling the eleventh byte proves the file too large.
        if (used == data.size()) {
            if (used > maxBytes) tooLarge(used);
            data.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(data.size() * 2, cap)));
        }
        const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            throw Error(fmt::format("No se pudo leer \"{}\": {}", path.string(), Reason(err)));
        }
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (used > maxBytes) throw Error(fmt::format("\"{}\" mide más de los {} bytes que puede tener; no se lee",
                                                 path.string(), maxBytes));
    data.resize(used);
    return data;
}

fs::path AtomicFile::KeepCorruptAside(const fs::path& path, std::chrono::system_clock::time_point now) {
    const std::string stamp = FormatLocalTime(now, LocalTimeFormat::Compact);
    fs::path aside = fs::path(path.string() + ".corrupt-" + stamp);
    std::error_code ec;
    // rename would silently replace an earlier file set aside in the same second, so a free name
    // is sought: the second one ends in "-2", the third in "-3".
    for (int n = 2; fs::exists(aside, ec); ++n) aside = fs::path(fmt::format("{}.corrupt-{}-{}", path.string(), stamp, n));
    fs::rename(path, aside, ec);
    if (ec)
        throw Error(fmt::format("No se pudo apartar el archivo dañado \"{}\": {}", path.string(), ec.message()));
    // Added only once the rename has succeeded, so the notice names a file that was really moved.
    FileNotices::Add(fmt::format("«{}» no se podía leer y se ha guardado aparte como «{}».", path.filename().string(),
                                 aside.filename().string()),
                     {}, NoticeKind::SetAside);
    return aside;
}

}  // namespace vc::core::common
