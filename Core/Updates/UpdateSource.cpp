/*
 * Reads the manifest from the release folder and copies the installer it names into a staging
 * folder. StageInstaller copies in chunks, reporting progress and looking at the stop token for
 * each one, then passes the finished copy to StagedArchive::Verify with the manifest's checksum.
 * Failures of the copy or the check leave as InstallerCopyException with the cause nested inside,
 * while a cancelled copy keeps its own exception type.
 */
#include "Core/Updates/UpdateSource.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <vector>

#include <fmt/format.h>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/Errors.h"
#include "Core/Updates/InstallerCopyException.h"
#include "Core/Updates/StagedArchive.h"
#include "Core/Updates/UpdateFormatError.h"

namespace vc::core::updates {

namespace fs = std::filesystem;

std::string UpdateSource::UnavailableMessage() const {
    return fmt::format("No se pudo leer la carpeta de actualizaciones ({}). Comprueba que está disponible.",
                       folder_.string());
}

std::optional<UpdateManifest> UpdateSource::ReadManifest() {
    try {
        return UpdateManifest::Parse(common::AtomicFile::ReadText(folder_ / std::string(UpdateManifest::FileName)));
    } catch (const common::Error&) {
        // A file that cannot be read and one that raises a common::Error in Parse give the same
        // empty result, so callers cannot tell them apart.
        return std::nullopt;
    }
}

fs::path UpdateSource::StageInstaller(const UpdateManifest& manifest, const fs::path& stagingFolder,
                                      const Progress& progress, std::stop_token stop) {
    const fs::path source = folder_ / manifest.InstallerFileName;
    fs::create_directories(stagingFolder);
    const fs::path target = stagingFolder / manifest.InstallerFileName;
    // Call this only inside a catch handler: throw_with_nested attaches the exception being
    // handled at that moment as the cause.
    const auto fail = [](const std::string& why) {
        std::throw_with_nested(InstallerCopyException("No se pudo copiar el instalador: " + why));
    };
    try {
        std::error_code sizeError;
        const std::int64_t total = static_cast<std::int64_t>(fs::file_size(source, sizeError));
        if (sizeError)
            throw common::Error(fmt::format("no se pudo leer \"{}\": {}", source.string(), sizeError.message()));
        std::ifstream in(source, std::ios::binary);
        if (!in) throw common::Error(fmt::format("no se pudo abrir \"{}\": {}", source.string(), std::strerror(errno)));
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out) throw common::Error(fmt::format("no se pudo crear \"{}\": {}", target.string(), std::strerror(errno)));
        std::vector<char> buffer(CopyChunk);
        std::int64_t done = 0;
        for (;;) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const std::streamsize n = in.gcount();
            // The last short read also sets the fail and end flags, so only bad() counts as an
            // error here and gcount tells what arrived. A file of 2500000 bytes comes as two
            // chunks of 1048576 and one of 402848; the next read gives 0 and ends the loop.
            if (in.bad()) throw common::Error(fmt::format("no se pudo leer \"{}\"", source.string()));
            if (n <= 0) break;
            if (stop.stop_requested()) throw common::OperationCanceledError();
            out.write(buffer.data(), n);
            if (!out) throw common::Error(fmt::format("no se pudo escribir \"{}\"", target.string()));
            done += n;
            if (progress) progress(done, total);
        }
        // Buffered bytes may reach the disk only on close, so the stream is tested once more
        // afterwards to catch a late write failure.
        out.close();
        if (!out) throw common::Error(fmt::format("no se pudo escribir \"{}\"", target.string()));
    } catch (const common::OperationCanceledError&) {
        // This handler must stand before the general one, which would otherwise turn a
        // cancellation into a copy failure.
        throw;
    } catch (const std::exception& e) {
        fail(e.what());
    }
    const std::string mismatch = fmt::format(
        "El instalador copiado no coincide con el publicado ({} aun puede estar sincronizando). Reintenta en unos minutos.",
        folder_.string());
    try {
        return StagedArchive::Verify(target, manifest.InstallerSha256, mismatch);
    } catch (const InstallerCopyException&) {
        // Already the right type, so it passes unchanged and its message does not get the prefix
        // twice.
        throw;
    } catch (const std::exception& e) {
        fail(e.what());
    }
    return target;
}

}  // namespace vc::core::updates
