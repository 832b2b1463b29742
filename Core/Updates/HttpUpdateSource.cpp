/*
 * Fetches update manifests and installers over HTTP from a platform folder below a base address.
 * Both requests pass the same address check before anything is sent. Reading the manifest treats
 * the expected failures as no update, while staging an installer reports them by exception and
 * accepts the file only after its SHA-256 check.
 */
#include "Core/Updates/HttpUpdateSource.h"

#include <exception>

#include <fmt/format.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/HttpClient.h"
#include "Core/Common/Text.h"
#include "Core/Common/UriText.h"
#include "Core/Updates/InstallerCopyException.h"
#include "Core/Updates/StagedArchive.h"
#include "Core/Updates/UpdateChannels.h"
#include "Core/Updates/UpdateFormatError.h"
#include "Core/Updates/UpdatePlatforms.h"

namespace vc::core::updates {

namespace {

constexpr std::string_view DownloadMismatch =
    "El instalador descargado no coincide con el publicado. Reintenta en unos minutos.";

// Cuts the path first, so that an @ inside it is not taken for the end of the user part;
// user@localhost:8080/a gives localhost. A bracketed IPv6 host keeps its brackets, as its colons
// do not mark a port. Without the closing bracket the result is empty, which matches no allowed
// host.
std::string HostOf(std::string_view address) {
    const std::size_t scheme = address.find("://");
    std::string_view rest = scheme == std::string_view::npos ? address : address.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    if (rest.starts_with("[")) return std::string(rest.substr(0, rest.find(']') + 1));
    return std::string(rest.substr(0, rest.find(':')));
}

}  // namespace

HttpUpdateSource::HttpUpdateSource(std::shared_ptr<common::HttpClient> client, std::string_view baseAddress,
                                   std::string_view channel, std::optional<std::string_view> platformFolder,
                                   std::chrono::milliseconds manifestLimit)
    : client_(std::move(client)),
      platformAddress_(UpdatePlatforms::UrlIn(baseAddress, platformFolder.value_or(UpdatePlatforms::CurrentFolder))),
      channel_(UpdateChannels::Normalize(channel)),
      manifestLimit_(manifestLimit) {}

// Plain http is accepted only for this same machine. The digits-and-dots test keeps out a host
// name that merely begins with 127., such as 127.example.
bool HttpUpdateSource::IsAllowedAddress(std::string_view address) {
    const std::string lower = common::Text::ToLowerAscii(address);
    if (lower.starts_with("https://")) return true;
    if (!lower.starts_with("http://")) return false;
    const std::string host = HostOf(lower);
    const bool loopbackAddress = host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos;
    return host == "localhost" || host == "[::1]" || loopbackAddress;
}

std::optional<UpdateManifest> HttpUpdateSource::ReadManifest() {
    const std::string address = platformAddress_ + "/" + channel_ + "/" + std::string(UpdateManifest::FileName);
    if (!IsAllowedAddress(address)) {
        // Logs the host alone, not the whole address.
        common::AppLog::Warning(fmt::format("Actualizaciones: la dirección {} no es https; no se lee", HostOf(address)));
        return std::nullopt;
    }
    try {
        common::HttpRequest request;
        request.Url = address;
        request.Timeout = manifestLimit_;
        const common::HttpResponse response = client_->Send(request);
        // An error status, a failed or timed-out request and a malformed manifest all give an
        // empty result; other exceptions reach the caller.
        if (!response.IsSuccess()) return std::nullopt;
        return UpdateManifest::Parse(response.Body);
    } catch (const common::HttpError&) {
        return std::nullopt;
    } catch (const common::OperationCanceledError&) {
        return std::nullopt;
    } catch (const UpdateFormatError&) {
        return std::nullopt;
    }
}

std::filesystem::path HttpUpdateSource::StageInstaller(const UpdateManifest& manifest,
                                                       const std::filesystem::path& stagingFolder,
                                                       const Progress& progress, std::stop_token stop) {
    // Outside the try block, so a folder that cannot be created surfaces as a filesystem error and
    // not as a failed download.
    std::filesystem::create_directories(stagingFolder);
    const std::filesystem::path target = stagingFolder / manifest.InstallerFileName;
    const std::string address =
        platformAddress_ + "/releases/" + common::UriText::EscapeData(manifest.InstallerFileName);
    try {
        if (!IsAllowedAddress(address))
            throw common::HttpError(fmt::format("la dirección {} no es https", HostOf(address)));
        Download(address, target, progress, stop);
        return StagedArchive::Verify(target, manifest.InstallerSha256, DownloadMismatch);
    } catch (const common::OperationCanceledError&) {
        // Removes what a cancelled download left behind, then lets the cancellation through
        // unwrapped, so the caller can tell it from a failure.
        StagedArchive::TryDelete(target);
        throw;
    } catch (const InstallerCopyException&) {
        // Must stand before the general handler, which would wrap the message a second time.
        throw;
    } catch (const std::exception& e) {
        StagedArchive::TryDelete(target);
        // The original exception stays nested inside, so its cause can still be read.
        std::throw_with_nested(InstallerCopyException(std::string("No se pudo descargar el instalador: ") + e.what()));
    }
}

void HttpUpdateSource::Download(const std::string& address, const std::filesystem::path& target,
                                const Progress& progress, std::stop_token stop) {
    // The manifest's time limit is not passed on here; the stop token is what lets the caller end
    // a long transfer.
    client_->GetToFile(address, target, progress, std::move(stop));
}

}  // namespace vc::core::updates
