#pragma once
// The trust rule of the Rithmic WebSocket: a server certificate passes the system's ordinary
// validation (its trust store and the host-name check), or, when that fails, a chain built afresh
// with the trusted set alone as roots (revocation checking off, the current time), the host name
// still checked. The application's trusted set is the PEM bundle beside the program, loaded once
// on first use; an absent bundle is an empty set.

#include <filesystem>
#include <memory>
#include <string_view>

#include "Rithmic/RithmicTrustedCertificates.h"

struct x509_store_ctx_st;

namespace vc::rithmic {

class RithmicCertificates {
public:
    static constexpr std::string_view BundleFileName = "rithmic_ssl_cert_auth_params.pem";

    // The bundle beside the running program.
    static std::filesystem::path BundlePath();
    // The application's trusted set: BundlePath() read once (thread-safe); empty without the file.
    static std::shared_ptr<const RithmicTrustedCertificates> Trusted();
    // The certificates of a bundle file; an empty set when it is missing or unreadable (logged).
    static std::shared_ptr<const RithmicTrustedCertificates> Load(const std::filesystem::path& bundle);

    // The whole-chain check of one TLS handshake: `context` holds the server's certificate and
    // chain and the connection's verification settings (system store, expected host). Accepts when
    // it verifies as it stands, else when it verifies against `trusted` alone.
    static bool Validate(x509_store_ctx_st* context, const RithmicTrustedCertificates& trusted);
};

}  // namespace vc::rithmic
