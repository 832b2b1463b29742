#pragma once
// Throw-away certificates for loopback TLS tests, made with OpenSSL when asked: an authority that
// signs server certificates for the host names a test chooses. Keys are P-256, valid a day.

#include <string>
#include <vector>

namespace vc::test {

struct TestCertificate {
    std::string CertificatePem;
    std::string KeyPem;
};

class TestCertificates {
public:
    // A self-signed certificate authority.
    static TestCertificate MakeAuthority(const std::string& commonName);
    // A server certificate for `hostNames` (subject alternative names: addresses as IP entries),
    // signed by `authority`.
    static TestCertificate MakeServer(const TestCertificate& authority, const std::vector<std::string>& hostNames);
};

}  // namespace vc::test
