/*
 * Guards downloads with an environment switch and reads a response body under a size limit.
 */
#include "Core/Gamma/GammaDownloads.h"

#include <fmt/format.h>

#include <cstdlib>

#include "Core/Common/Errors.h"
#include "Core/Common/HttpClient.h"

namespace vc::core::gamma {

bool GammaDownloads::Offline() {
    const char* value = std::getenv(std::string(OfflineEnvironmentVariable).c_str());
    // Any non-empty value switches downloads off, even "0".
    return value && *value;
}

void GammaDownloads::ThrowIfOffline() {
    if (Offline()) throw common::InvalidOperationError("descargas desactivadas");
}

std::string GammaDownloads::ReadText(common::HttpClient& client, const common::HttpRequest& request,
                                     std::size_t maxBytes) {
    std::string body;
    bool tooLong = false;
    common::HttpResponse response;
    try {
        response = client.Send(request, {}, [&](std::string_view piece) {
            // The size is checked before appending, so the body never exceeds maxBytes. Returning
            // false stops the transfer, and the flag tells this stop apart from a cancellation
            // that came from elsewhere, which is rethrown.
            if (body.size() + piece.size() > maxBytes) {
                tooLong = true;
                return false;
            }
            body.append(piece);
            return true;
        });
    } catch (const common::OperationCanceledError&) {
        if (!tooLong) throw;
    }
    // The limit is tested before the status because a stopped transfer may leave the response
    // unfilled.
    if (tooLong)
        throw common::HttpError(fmt::format("la respuesta supera el límite de {} MiB", maxBytes >> 20));
    if (!response.IsSuccess()) throw common::HttpError(fmt::format("el servidor respondió con el estado {}", response.Status));
    return body;
}

}  // namespace vc::core::gamma
