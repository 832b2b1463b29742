/*
 * Makes P-256 keys and short-lived X.509 certificates in memory with OpenSSL and hands them out as
 * PEM text. An authority signs itself; a server certificate is issued from an authority's PEM,
 * which is parsed back into a certificate and key first. Both paths run in the same order:
 * generate the key, fill in the basic fields, add extensions, sign, then serialize. Signing comes
 * last because the signature covers everything set before it. Failures that are checked surface as
 * std::runtime_error, while the owning pointers release the OpenSSL objects.
 */
#include "Support/FakeRithmic/TestCertificates.h"

#include <atomic>
#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace vc::test {

namespace {

// The free function is a template argument, so the deleter holds no state and needs no pointer
// passed at construction.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("OpenSSL: ") + what);
}

std::string Text(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // Copies the bytes, because the pointer refers to the BIO's own buffer and dies with it.
    return std::string(data, static_cast<std::size_t>(size));
}

std::string PemOf(X509* certificate) {
    Bio bio(BIO_new(BIO_s_mem()));
    Check(PEM_write_bio_X509(bio.get(), certificate) == 1, "PEM_write_bio_X509");
    return Text(bio.get());
}

std::string PemOf(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    // With no cipher or passphrase the key is written unencrypted, so ReadKey can load it without
    // a password.
    Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "PEM_write_bio_PrivateKey");
    return Text(bio.get());
}

Certificate ReadCertificate(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Certificate certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    Check(certificate != nullptr, "PEM_read_bio_X509");
    return certificate;
}

Key ReadKey(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    Check(key != nullptr, "PEM_read_bio_PrivateKey");
    return key;
}

// Builds the extension from OpenSSL's configuration syntax. The context supplies the subject's
// public key for "hash" and the issuer's key identifier for "keyid", so the key must already be
// set.
void AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    Check(extension != nullptr, "X509V3_EXT_conf_nid");
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores a copy, so this one still has to be freed here.
    X509_EXTENSION_free(extension);
}

// A certificate for `key` named `commonName`, issued by `issuer` (itself when null).
Certificate NewCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer) {
    static std::atomic<long> serial{1000};
    Certificate certificate(X509_new());
    X509* c = certificate.get();
    // Versions count from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(c, 2);
    // The atomic pre-increment gives each certificate in the process its own serial, starting at
    // 1001.
    ASN1_INTEGER_set(X509_get_serialNumber(c), ++serial);
    // Valid from one hour ago, which tolerates small clock differences, until 24 hours from now.
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // The issuer name is copied, so a self-issued certificate needs its CN entry added before
    // this.
    X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
    return certificate;
}

}  // namespace

TestCertificate TestCertificates::MakeAuthority(const std::string& commonName) {
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "EVP_EC_gen");
    Certificate certificate = NewCertificate(key.get(), commonName, nullptr);
    X509* c = certificate.get();
    AddExtension(c, c, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Must precede the authority key identifier: this certificate is its own issuer, and
    // "keyid:always" fails if the issuer has no subject key identifier to take.
    AddExtension(c, c, NID_subject_key_identifier, "hash");
    AddExtension(c, c, NID_authority_key_identifier, "keyid:always");
    Check(X509_sign(c, key.get(), EVP_sha256()) > 0, "X509_sign");
    return {PemOf(c), PemOf(key.get())};
}

TestCertificate TestCertificates::MakeServer(const TestCertificate& authority, const std::vector<std::string>& hostNames) {
    const Certificate issuer = ReadCertificate(authority.CertificatePem);
    const Key issuerKey = ReadKey(authority.KeyPem);
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "EVP_EC_gen");
    Certificate certificate = NewCertificate(key.get(), hostNames.empty() ? "server" : hostNames.front(), issuer.get());
    X509* c = certificate.get();
    std::string names;
    for (const std::string& host : hostNames) {
        // An address (digits and dots, or an IPv6 form) goes in as one, a name as a name.
        const bool address = host.find_first_not_of("0123456789.") == std::string::npos || host.find(':') != std::string::npos;
        names += (names.empty() ? "" : ",") + std::string(address ? "IP:" : "DNS:") + host;
    }
    AddExtension(c, issuer.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(c, issuer.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(c, issuer.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(c, issuer.get(), NID_subject_key_identifier, "hash");
    AddExtension(c, issuer.get(), NID_authority_key_identifier, "keyid:always");
    // With no host names the certificate is named "server" and carries no alternative names.
    if (!names.empty()) AddExtension(c, issuer.get(), NID_subject_alt_name, names);
    // Signed with the authority's key, not the server's own, so that it chains to the authority.
    Check(X509_sign(c, issuerKey.get(), EVP_sha256()) > 0, "X509_sign");
    return {PemOf(c), PemOf(key.get())};
}

}  // namespace vc::test
