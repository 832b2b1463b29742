/*
 * Parses PEM text into an immutable set of X.509 certificates and builds OpenSSL stores from it.
 * FromPem cuts the text into blocks, and those that parse go into Impl, which owns them and frees
 * them along with the set. Text without a usable block gives an empty set, not a null pointer.
 */
#include "Rithmic/RithmicTrustedCertificates.h"

#include <string>
#include <vector>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "Core/Common/AppLog.h"

namespace vc::rithmic {

struct RithmicTrustedCertificates::Impl {
    std::vector<X509*> Certificates;

    ~Impl() {
        for (X509* certificate : Certificates) X509_free(certificate);
    }
};

RithmicTrustedCertificates::RithmicTrustedCertificates(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

RithmicTrustedCertificates::~RithmicTrustedCertificates() = default;

std::shared_ptr<const RithmicTrustedCertificates> RithmicTrustedCertificates::FromPem(std::string_view pem) {
    constexpr std::string_view Bom = "\xEF\xBB\xBF";
    constexpr std::string_view Begin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view End = "-----END CERTIFICATE-----";
    if (pem.substr(0, Bom.size()) == Bom) pem.remove_prefix(Bom.size());

    auto impl = std::make_unique<Impl>();
    int index = 0;
    for (std::size_t at = pem.find(Begin); at != std::string_view::npos; at = pem.find(Begin, at)) {
        const std::size_t end = pem.find(End, at);
        if (end == std::string_view::npos) {
            // index counts the blocks completed so far, so the cut-off one is index + 1: after two
            // whole blocks the message names number 3.
            core::common::AppLog::Warning("Certificado " + std::to_string(index + 1) +
                                          " de Rithmic incompleto (sin su final): se omite");
            break;
        }
        const std::string_view block = pem.substr(at, end + End.size() - at);
        // Moving past the end marker before parsing means a bad block costs only itself: the
        // search resumes behind it.
        at = end + End.size();
        ++index;
        // The BIO reads the caller's text in place, without a copy; BIO_free accepts the null of a
        // failed allocation.
        BIO* bio = BIO_new_mem_buf(block.data(), static_cast<int>(block.size()));
        X509* certificate = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(bio);
        if (certificate) impl->Certificates.push_back(certificate);
        else core::common::AppLog::Warning("Certificado " + std::to_string(index) + " de Rithmic no válido: se omite");
    }
    return std::shared_ptr<const RithmicTrustedCertificates>(new RithmicTrustedCertificates(std::move(impl)));
}

std::shared_ptr<const RithmicTrustedCertificates> RithmicTrustedCertificates::Empty() {
    static const std::shared_ptr<const RithmicTrustedCertificates> empty(
        new RithmicTrustedCertificates(std::make_unique<Impl>()));
    return empty;
}

int RithmicTrustedCertificates::Count() const noexcept { return static_cast<int>(impl_->Certificates.size()); }

x509_store_st* RithmicTrustedCertificates::NewStore() const {
    X509_STORE* store = X509_STORE_new();
    if (!store) return nullptr;
    // The store takes its own reference to each certificate, so it may outlive this set.
    for (X509* certificate : impl_->Certificates) X509_STORE_add_cert(store, certificate);
    return store;
}

}  // namespace vc::rithmic
