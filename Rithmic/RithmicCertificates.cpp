/*
 * Finds and loads an extra certificate bundle kept beside the program, and uses it for a second
 * verification when OpenSSL's first one fails. A missing or unreadable bundle gives the empty set
 * instead of an error.
 */
#include "Rithmic/RithmicCertificates.h"

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "Core/Common/AppLog.h"

namespace vc::rithmic {

std::filesystem::path RithmicCertificates::BundlePath() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // If the link cannot be read, the bundle is looked for in the current directory.
    return (error ? std::filesystem::current_path(error) : program.parent_path()) / BundleFileName;
}

std::shared_ptr<const RithmicTrustedCertificates> RithmicCertificates::Trusted() {
    // Loaded once, on the first call; a bundle changed later is not seen until the program
    // restarts.
    static const std::shared_ptr<const RithmicTrustedCertificates> trusted = Load(BundlePath());
    return trusted;
}

std::shared_ptr<const RithmicTrustedCertificates> RithmicCertificates::Load(const std::filesystem::path& bundle) {
    std::error_code error;
    if (!std::filesystem::exists(bundle, error)) return RithmicTrustedCertificates::Empty();
    std::ifstream in(bundle, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        core::common::AppLog::Warning("No se pudieron leer los certificados de Rithmic de " + bundle.string());
        return RithmicTrustedCertificates::Empty();
    }
    return RithmicTrustedCertificates::FromPem(text);
}

bool RithmicCertificates::Validate(x509_store_ctx_st* context, const RithmicTrustedCertificates& trusted) {
    if (X509_verify_cert(context) == 1) return true;
    X509* certificate = X509_STORE_CTX_get0_cert(context);
    // A host name mismatch is final, since other roots cannot cure it.
    if (!certificate || X509_STORE_CTX_get_error(context) == X509_V_ERR_HOSTNAME_MISMATCH) return false;

    // Only the trusted set as roots; the connection's settings (expected host, purpose) carried over.
    X509_STORE* store = trusted.NewStore();
    // The retry needs its own context, because the caller's is bound to the first store and
    // already used.
    X509_STORE_CTX* again = X509_STORE_CTX_new();
    bool accepted = false;
    if (store && again && X509_STORE_CTX_init(again, store, certificate, X509_STORE_CTX_get0_untrusted(context)) == 1 &&
        X509_VERIFY_PARAM_set1(X509_STORE_CTX_get0_param(again), X509_STORE_CTX_get0_param(context)) == 1) {
        accepted = X509_verify_cert(again) == 1;
    }
    // Both calls accept null, so this also cleans up after a failed allocation. The certificate is
    // borrowed from the caller's context and is not freed.
    X509_STORE_CTX_free(again);
    X509_STORE_free(store);
    // Clears the first attempt's error, which would otherwise remain in the caller's context.
    if (accepted) X509_STORE_CTX_set_error(context, X509_V_OK);
    return accepted;
}

}  // namespace vc::rithmic
