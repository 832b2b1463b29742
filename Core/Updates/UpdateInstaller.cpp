/*
 * Installs a release beside the existing ones and switches to it through a symbolic link. Prepare
 * checks the archive's hash, unpacks it into a partial folder and renames that folder once the
 * program is found in it. Activate then moves the link and prunes older releases, and
 * LaunchAfterExit starts a shell that waits for a process to end and runs the program the link
 * names. The calls belong in that order, since each works on what the one before left on disk. The
 * methods share only root_.
 */
#include "Core/Updates/UpdateInstaller.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "Core/Common/DataFolder.h"
#include "Core/Common/Text.h"
#include "Core/Updates/UpdateInstallError.h"
#include "Core/Updates/UpdateManifest.h"

extern char** environ;

namespace vc::core::updates {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Refuse(const std::string& why) { throw UpdateInstallError("No se pudo instalar la actualización: " + why); }

struct ArchiveDeleter {
    void operator()(archive* a) const noexcept { archive_read_free(a); }
};

// The entry's name as a relative path inside the folder: no absolute name, no "..", no empty one.
fs::path SafeRelative(std::string_view name) {
    if (name.empty() || name.front() == '/') Refuse(fmt::format("el archivo contiene un nombre absoluto \"{}\"", name));
    fs::path relative;
    std::size_t start = 0;
    // Empty and "." parts are dropped, so "./bin//app" becomes "bin/app" and "./" becomes an empty
    // path, which Unpack skips. A ".." is refused wherever it stands, even in "a/../b", which
    // would stay inside the folder.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") Refuse(fmt::format("el archivo sale de su carpeta con \"{}\"", name));
        if (!part.empty() && part != ".") relative /= std::string(part);
        start = end + 1;
    }
    return relative;
}

void WriteEntry(archive* a, const fs::path& file, mode_t mode) {
    // O_EXCL makes a name that occurs twice in the archive fail instead of overwriting the first
    // file. The file stays private to the user until its content is complete.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) Refuse(fmt::format("no se pudo crear \"{}\": {}", file.string(), std::strerror(errno)));
    const auto closer = std::unique_ptr<int, void (*)(int*)>(new int(fd), [](int* p) {
        ::close(*p);
        delete p;
    });
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) Refuse(fmt::format("el archivo está dañado: {}", archive_error_string(a)));
        // A sparse file's blocks can leave gaps between them, so the position is taken from the
        // block's offset and not from the last write.
        if (::lseek(fd, offset, SEEK_SET) < 0) Refuse(fmt::format("no se pudo escribir \"{}\"", file.string()));
        const char* data = static_cast<const char*>(block);
        while (size > 0) {
            // write may take fewer bytes than asked or be interrupted by a signal; the loop goes
            // on with the rest of the block.
            const ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Refuse(fmt::format("no se pudo escribir \"{}\": {}", file.string(), std::strerror(errno)));
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    // Set through the descriptor because the mode given to open is reduced by the umask, while
    // fchmod applies it as it is.
    if (::fchmod(fd, mode) != 0) Refuse(fmt::format("no se pudo dar permisos a \"{}\"", file.string()));
}

// Unpacks a gzip-compressed tar archive into the (empty) folder.
void Unpack(const fs::path& archivePath, const fs::path& folder) {
    std::unique_ptr<archive, ArchiveDeleter> a(archive_read_new());
    if (!a) Refuse("no se pudo preparar la lectura del archivo");
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
    if (archive_read_open_filename(a.get(), archivePath.c_str(), 65536) != ARCHIVE_OK)
        Refuse(fmt::format("no se pudo abrir el archivo: {}", archive_error_string(a.get())));
    // Folder modes are collected here and applied after the last entry, because a folder without
    // write permission would refuse the files that follow it.
    std::vector<std::pair<fs::path, mode_t>> folders;
    for (bool first = true;; first = false) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) Refuse(fmt::format("no es un archivo tar.gz válido: {}", archive_error_string(a.get())));
        // The filter is known only after the first header has been read. libarchive also reads an
        // uncompressed tar with this setup, hence the explicit check.
        if (first && archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_GZIP) Refuse("el archivo no está comprimido con gzip");
        const char* rawName = archive_entry_pathname(entry);
        const fs::path relative = SafeRelative(rawName ? rawName : "");
        // The mask drops the set-user-id, set-group-id and sticky bits: 04755 becomes 0755.
        const mode_t mode = archive_entry_perm(entry) & 0777;
        const auto type = archive_entry_filetype(entry);
        // A hard link is recognised by its link target, as its type may be that of a regular file.
        // With no links in the tree, an earlier entry cannot lead a later one out of the folder.
        if (archive_entry_hardlink(entry) || type == AE_IFLNK)
            Refuse(fmt::format("el archivo contiene un enlace \"{}\"", rawName));
        if (relative.empty()) continue;  // "./"
        const fs::path target = folder / relative;
        if (type == AE_IFDIR) {
            fs::create_directories(target);
            folders.emplace_back(target, mode);
        } else if (type == AE_IFREG) {
            fs::create_directories(target.parent_path());
            WriteEntry(a.get(), target, mode);
        } else {
            Refuse(fmt::format("el archivo contiene un tipo de fichero no admitido \"{}\"", rawName));
        }
    }
    // Goes backwards so that subfolders listed after their parent are set before it. The owner
    // keeps full access whatever the archive says (0555 becomes 0755), which the later rename and
    // removal of the release rely on.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) ::chmod(it->first.c_str(), it->second | S_IRWXU);
}

// The version text as a folder name: without build metadata; a valid version has no "/" then.
std::string FolderNameOf(std::string_view version) {
    if (!UpdateManifest::Split(version)) Refuse(fmt::format("la versión \"{}\" no es válida", version));
    // "1.2.0-beta.1+45" gives "1.2.0-beta.1", so versions that differ only in build metadata share
    // one folder and the later one replaces the earlier.
    std::string name(version.substr(0, version.find('+')));
    if (!common::DataFolder::IsPlainFileName(name)) Refuse(fmt::format("la versión \"{}\" no es válida", version));
    return name;
}

}  // namespace

std::optional<fs::path> UpdateInstaller::RootOf(const fs::path& programPath) {
    // For "/opt/app/versions/1.2.0/veltranocharts" the version folder's parent is "versions" and
    // the root is "/opt/app". A path that goes through "current" does not match, so the program
    // path must have its links resolved.
    const fs::path versionFolder = programPath.parent_path();
    if (versionFolder.parent_path().filename() != VersionsFolder) return std::nullopt;
    const fs::path root = versionFolder.parent_path().parent_path();
    std::error_code ec;
    if (!fs::is_symlink(root / std::string(CurrentLink), ec)) return std::nullopt;
    return root;
}

fs::path UpdateInstaller::RunningProgram() {
    std::error_code ec;
    // On Linux this link names the program file itself, with symbolic links already resolved; the
    // result is empty when it cannot be read.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

fs::path UpdateInstaller::DefaultStagingFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    fs::path base;
    // An empty or relative XDG_CACHE_HOME is ignored, as the XDG convention asks. Without HOME the
    // base falls back to ".cache" under the working directory.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home && *home ? home : ".") / ".cache";
    }
    return base / std::string(common::DataFolder::FolderName) / "update";
}

fs::path UpdateInstaller::Prepare(const fs::path& archivePath, std::string_view sha256, std::string_view version) const {
    const std::string name = FolderNameOf(version);
    std::string actual;
    try {
        // Hashing fails with other exception types; they are turned into UpdateInstallError here,
        // before anything under the root is touched.
        actual = UpdateManifest::Sha256Of(archivePath);
    } catch (const std::exception& e) {
        Refuse(e.what());
    }
    if (!common::Text::EqualsIgnoreCase(actual, sha256)) Refuse("el instalador cambió después de copiarlo");

    const fs::path versions = root_ / std::string(VersionsFolder);
    const fs::path partial = versions / (name + ".partial");
    const fs::path finished = versions / name;
    std::error_code ec;
    // Leftovers of an interrupted run must go first, since WriteEntry refuses files that already
    // exist.
    fs::remove_all(partial, ec);
    try {
        fs::create_directories(partial);
        ::chmod(partial.c_str(), 0755);
        Unpack(archivePath, partial);
        const fs::path program = partial / std::string(ProgramName);
        struct stat info {};
        // lstat does not follow links, so the program itself must be a regular file, and its owner
        // must be allowed to execute it.
        if (::lstat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IXUSR) == 0)
            Refuse(fmt::format("el archivo no contiene el programa \"{}\"", ProgramName));
        // A folder cannot be renamed over a non-empty one, so an earlier copy of this version is
        // removed, but only after the new one passed its checks. Both names lie in "versions",
        // which lets the rename take the whole tree in one step.
        fs::remove_all(finished);
        fs::rename(partial, finished);
    } catch (const UpdateInstallError&) {
        // Handled apart from the other exceptions because the message already has Refuse's prefix,
        // which would otherwise appear twice.
        fs::remove_all(partial, ec);
        throw;
    } catch (const std::exception& e) {
        fs::remove_all(partial, ec);
        Refuse(e.what());
    }
    return finished;
}

void UpdateInstaller::Activate(const fs::path& versionFolder) const {
    const fs::path versions = root_ / std::string(VersionsFolder);
    const fs::path current = root_ / std::string(CurrentLink);
    std::error_code ec;
    // Must be read before the link moves. Only the last part is kept: "versions/1.1.0" gives
    // "1.1.0"; a link that cannot be read gives an empty name, which matches no folder below.
    const fs::path previous = fs::read_symlink(current, ec).filename();
    const fs::path next = root_ / (std::string(CurrentLink) + ".new");
    // A "current.new" left by an interrupted run would make the creation of the link fail.
    fs::remove(next, ec);
    // The target is relative to the root, so the link still holds if the whole root is moved. The
    // rename replaces the old link in one step, so "current" is not missing in between.
    fs::create_directory_symlink(fs::path(std::string(VersionsFolder)) / versionFolder.filename(), next);
    fs::rename(next, current);
    for (const fs::directory_entry& entry : fs::directory_iterator(versions, ec)) {
        const fs::path name = entry.path().filename();
        // Whatever else lies in "versions" is removed, abandoned ".partial" folders included; a
        // failed removal does not stop the others.
        if (name == versionFolder.filename() || name == previous) continue;
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

pid_t UpdateInstaller::LaunchAfterExit(pid_t waitFor) const {
    // "kill -0" sends no signal and only tests whether the process can be signalled; the shell
    // asks again every 0.2 seconds. The process id and program path arrive as $1 and $2, so spaces
    // or quotes in the path need no escaping.
    const std::string script =
        "while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\" </dev/null >/dev/null 2>&1";
    const std::string pid = std::to_string(waitFor);
    // The path goes through the link and is resolved when the shell reaches exec, so "current"
    // must name the new release by then.
    const std::string program = (root_ / std::string(CurrentLink) / std::string(ProgramName)).string();
    std::vector<char*> argv = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()),
                               const_cast<char*>("veltrano-update"), const_cast<char*>(pid.c_str()),
                               const_cast<char*>(program.c_str()), nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own detaches the shell from this process's terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawn returns the error number itself, so the check below does not use errno.
    const int error = posix_spawn(&child, "/bin/sh", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) Refuse(fmt::format("no se pudo iniciar la versión nueva: {}", std::strerror(error)));
    return child;
}

}  // namespace vc::core::updates
