#pragma once
// A fake gateway on 127.0.0.1 with a throw-away authority and a server certificate for
// "localhost", and what a client needs to reach it: transports trusting that authority, the
// credentials of a valid system and short timings.

#include <chrono>
#include <memory>
#include <string>

#include "Core/Connections/Connection.h"
#include "Rithmic/IRithmicTransportFactory.h"
#include "Rithmic/RithmicCredentials.h"
#include "Rithmic/RithmicTiming.h"
#include "Rithmic/RithmicTrustedCertificates.h"
#include "Rithmic/WebSocketTransportFactory.h"
#include "Support/FakeRithmic/FakeRithmicGateway.h"
#include "Support/FakeRithmic/TestCertificates.h"

namespace vc::test {

class LoopbackRithmic {
public:
    static constexpr const char* Password = "s3cr3t-Pa55";

    LoopbackRithmic()
        : Authority(TestCertificates::MakeAuthority("Autoridad de prueba")),
          Gateway(TestCertificates::MakeServer(Authority, {"localhost"})),
          factory_(std::make_shared<rithmic::WebSocketTransportFactory>(
              rithmic::RithmicTrustedCertificates::FromPem(Authority.CertificatePem))) {}

    // Every plant connects through transports that trust the test's authority.
    rithmic::RithmicTransportChooser Chooser() const {
        return [factory = factory_](int) -> std::shared_ptr<rithmic::IRithmicTransportFactory> { return factory; };
    }
    std::shared_ptr<rithmic::IRithmicTransportFactory> Factory() const { return factory_; }

    rithmic::RithmicCredentials Credentials(std::string system = "Rithmic Test") const {
        return {Gateway.Url(), std::move(system), "usuario", Password, "VeltranoCharts", "1.0"};
    }

    // A saved Rithmic profile "Demo" of the gateway, with the same user and password.
    core::connections::Connection Profile() const {
        core::connections::Connection profile;
        profile.Name = "Demo";
        profile.Kind = core::connections::ConnectionKind::Rithmic;
        profile.RithmicUrl = Gateway.Url();
        profile.RithmicSystem = "Rithmic Test";
        profile.RithmicUser = "usuario";
        profile.Password = Password;
        return profile;
    }

    static rithmic::RithmicTiming ShortTiming() {
        using namespace std::chrono_literals;
        rithmic::RithmicTiming timing;
        timing.RequestTimeout = 3s;
        timing.LoginTimeout = 3s;
        timing.ReconnectStep = 20ms;
        timing.ReconnectMaxDelay = 100ms;
        return timing;
    }

    TestCertificate Authority;
    FakeRithmicGateway Gateway;

private:
    std::shared_ptr<rithmic::IRithmicTransportFactory> factory_;
};

}  // namespace vc::test
