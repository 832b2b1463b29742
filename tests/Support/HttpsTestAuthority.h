#pragma once
// A throw-away certificate authority that the program's HTTP clients trust while it lives (its
// certificate in a file of a temporary folder), and the server certificates it signs for the
// loopback HTTPS servers of the tests.

#include <string>
#include <vector>

#include "Core/Common/HttpClient.h"
#include "Support/FakeRithmic/TestCertificates.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

namespace vc::test {

class HttpsTestAuthority {
public:
    HttpsTestAuthority() : authority_(TestCertificates::MakeAuthority("Autoridad de pruebas HTTPS")) {
        WriteAll(folder_ / "authority.pem", authority_.CertificatePem);
        core::common::TrustAlsoAuthorities(folder_ / "authority.pem");
    }
    ~HttpsTestAuthority() { core::common::TrustAlsoAuthorities({}); }

    HttpsTestAuthority(const HttpsTestAuthority&) = delete;
    HttpsTestAuthority& operator=(const HttpsTestAuthority&) = delete;

    TestCertificate Server(const std::vector<std::string>& hostNames = {"127.0.0.1"}) const {
        return TestCertificates::MakeServer(authority_, hostNames);
    }

private:
    TempFolder folder_;
    TestCertificate authority_;
};

}  // namespace vc::test
