#pragma once
// A set of X.509 certificates that a server's chain may end in when the system's store does not
// know its root. Immutable once made; shared by every connection that validates against it.

#include <memory>
#include <string_view>

struct x509_store_st;

namespace vc::rithmic {

class RithmicTrustedCertificates {
public:
    // Every PEM certificate of the text (UTF-8, a leading byte-order mark allowed); a block that
    // does not parse is skipped and logged.
    static std::shared_ptr<const RithmicTrustedCertificates> FromPem(std::string_view pem);
    static std::shared_ptr<const RithmicTrustedCertificates> Empty();

    ~RithmicTrustedCertificates();
    RithmicTrustedCertificates(const RithmicTrustedCertificates&) = delete;
    RithmicTrustedCertificates& operator=(const RithmicTrustedCertificates&) = delete;

    int Count() const noexcept;

    // A new OpenSSL store holding exactly these certificates as trusted roots; the caller frees it
    // (X509_STORE_free).
    x509_store_st* NewStore() const;

private:
    struct Impl;
    explicit RithmicTrustedCertificates(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vc::rithmic
