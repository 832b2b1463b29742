// The TLS WebSocket transport against the loopback fake gateway: which server certificates pass,
// which addresses are refused, whole messages from fragments, both closing handshakes, and a
// message too large for the limit.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/system/system_error.hpp>

#include "Core/Common/Errors.h"
#include "Rithmic/RithmicCertificates.h"
#include "Rithmic/RithmicException.h"
#include "Rithmic/RithmicFields.h"
#include "Rithmic/RithmicFraming.h"
#include "Rithmic/RithmicTrustedCertificates.h"
#include "Rithmic/Rti/last_trade.pb.h"
#include "Rithmic/Rti/request_login.pb.h"
#include "Rithmic/WebSocketTransportFactory.h"
#include "Support/CapturedLog.h"
#include "Support/Eventually.h"
#include "Support/FakeRithmic/LoopbackRithmic.h"
#include "Support/FileText.h"
#include "Support/RunOnPool.h"
#include "Support/TempFolder.h"

namespace web_socket_transport_test {

using vc::rithmic::IRithmicTransport;
using vc::rithmic::RithmicCertificates;
using vc::rithmic::RithmicException;
using vc::rithmic::RithmicFraming;
using vc::rithmic::RithmicTrustedCertificates;
using vc::rithmic::WebSocketTransport;
using vc::rithmic::WebSocketTransportFactory;
using vc::test::FakeRithmicGateway;
using vc::test::LoopbackRithmic;
using vc::test::RunOnPool;
using vc::test::TestCertificates;

namespace {

// For tests that choose their own trusted roots; those needing a logged-in connection use the
// loopback's factory instead.
std::shared_ptr<IRithmicTransport> Transport(std::shared_ptr<const RithmicTrustedCertificates> trusted) {
    return WebSocketTransportFactory(std::move(trusted)).Create();
}

// Connects and logs in as a ticker plant would, so that the gateway streams to the connection.
std::shared_ptr<IRithmicTransport> LoggedIn(LoopbackRithmic& loopback) {
    auto transport = loopback.Factory()->Create();
    RunOnPool(transport->ConnectAsync(loopback.Gateway.Url(), {}));
    rti::RequestLogin login;
    login.set_template_id(10);
    login.add_user_msg("k");
    login.set_system_name("Rithmic Test");
    login.set_infra_type(rti::RequestLogin::TICKER_PLANT);
    // SendAsync takes a span, which owns nothing, so the bytes are held here until the send has
    // finished.
    const std::vector<std::uint8_t> frame = RithmicFraming::Encode(login);
    RunOnPool(transport->SendAsync(frame, {}));
    // Taking the login reply here leaves the next ReceiveAsync to the frame a test sends for
    // itself.
    const auto reply = RunOnPool(transport->ReceiveAsync({}));
    // A missing reply fails the check before it is dereferenced.
    EXPECT_TRUE(reply && vc::rithmic::RithmicFields::TemplateId(*RithmicFraming::Decode(*reply)) == 11);
    return transport;
}

// Only the price varies, so a second call with the same price gives an equal message to compare
// received bytes with.
rti::LastTrade Trade(double price) {
    rti::LastTrade trade;
    trade.set_template_id(150);
    trade.set_symbol("ESZ5");
    trade.set_trade_price(price);
    trade.set_trade_size(2);
    return trade;
}

TEST(WebSocketTransportTest, ServerCertificatesPassOnlyWithTheirRootInTheBundleAndTheirName) {
    const auto authority = TestCertificates::MakeAuthority("Autoridad privada");
    const auto stranger = TestCertificates::MakeAuthority("Otra autoridad");
    FakeRithmicGateway localhost(TestCertificates::MakeServer(authority, {"localhost"}));
    FakeRithmicGateway otherName(TestCertificates::MakeServer(authority, {"otro.example"}));
    // The bundle starts with a UTF-8 byte order mark and holds the needed root second, so the
    // count of 2 shows that the mark spoils nothing and that reading goes on past the first
    // certificate.
    const auto bundle = RithmicTrustedCertificates::FromPem("\xEF\xBB\xBF" + stranger.CertificatePem + authority.CertificatePem);
    ASSERT_EQ(bundle->Count(), 2);

    struct Case {
        const char* Name;
        FakeRithmicGateway* Gateway;
        std::shared_ptr<const RithmicTrustedCertificates> Trusted;
        bool Accepted;
    };
    // The first three cases keep the gateway and vary the bundle; the last keeps the bundle that
    // was accepted and varies the server's name, so only the name can cause that refusal.
    const Case cases[] = {
        {"sin paquete, raíz privada", &localhost, RithmicTrustedCertificates::Empty(), false},
        {"raíz en el paquete", &localhost, bundle, true},
        {"otra raíz en el paquete", &localhost, RithmicTrustedCertificates::FromPem(stranger.CertificatePem), false},
        {"nombre de servidor equivocado", &otherName, bundle, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto transport = Transport(c.Trusted);
        if (c.Accepted) {
            EXPECT_NO_THROW(RunOnPool(transport->ConnectAsync(c.Gateway->Url(), {})));
        } else {
            // A refused certificate surfaces as a system_error from connecting itself, before any
            // frame could be sent.
            EXPECT_THROW(RunOnPool(transport->ConnectAsync(c.Gateway->Url(), {})), boost::system::system_error);
        }
        // Runs after refused connections too, so disposing must also work on a transport that
        // never opened.
        RunOnPool(transport->DisposeAsync());
    }
}

TEST(WebSocketTransportTest, TheBundleBesideTheProgramIsReadAndAMissingOneIsEmpty) {
    vc::test::TempFolder folder;
    const auto authority = TestCertificates::MakeAuthority("Autoridad");
    // The second block has proper markers but a body that is not base64; a count of 1 shows it is
    // passed over without losing the certificate before it.
    vc::test::WriteAll(folder / "bundle.pem", authority.CertificatePem + "-----BEGIN CERTIFICATE-----\nno es base64\n-----END CERTIFICATE-----\n");
    EXPECT_EQ(RithmicCertificates::Load(folder / "bundle.pem")->Count(), 1);
    // A missing file must give a bundle that can be asked for its count, neither null nor an
    // exception.
    EXPECT_EQ(RithmicCertificates::Load(folder / "falta.pem")->Count(), 0);
    // Only the file name is compared, since the folder depends on where the program runs.
    EXPECT_EQ(RithmicCertificates::BundlePath().filename(), "rithmic_ssl_cert_auth_params.pem");
}

TEST(WebSocketTransportTest, AddressesOtherThanWssAreRefused) {
    struct Case {
        const char* Address;
        const char* Message;
    };
    // Another scheme gets the first message; no scheme, an empty host or a port above 65535 gets
    // the second, which repeats the address.
    const Case cases[] = {
        {"ws://localhost:1", "La dirección del servidor de Rithmic debe empezar por wss://"},
        {"https://localhost", "La dirección del servidor de Rithmic debe empezar por wss://"},
        {"localhost:443", "La dirección del servidor de Rithmic no es válida: localhost:443"},
        {"wss://:443", "La dirección del servidor de Rithmic no es válida: wss://:443"},
        {"wss://localhost:99999", "La dirección del servidor de Rithmic no es válida: wss://localhost:99999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Address);
        auto transport = Transport(RithmicTrustedCertificates::Empty());
        try {
            RunOnPool(transport->ConnectAsync(c.Address, {}));
            // Without this, a connection that succeeds would pass the test unnoticed.
            ADD_FAILURE() << "conectó";
        } catch (const RithmicException& e) {
            // Made a string so that the text is compared and not two pointers.
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
    }
}

TEST(WebSocketTransportTest, AMessageSentInFragmentsArrivesWhole) {
    LoopbackRithmic loopback;
    auto transport = LoggedIn(loopback);
    loopback.Gateway.SendFragmented(1, Trade(4500.25), 3);
    const auto frame = RunOnPool(transport->ReceiveAsync({}));
    ASSERT_TRUE(frame);
    // Comparing with the whole encoded frame shows that no piece was lost, repeated or delivered
    // on its own.
    EXPECT_EQ(*frame, RithmicFraming::Encode(Trade(4500.25)));
    RunOnPool(transport->DisposeAsync());
}

TEST(WebSocketTransportTest, TheGatewaysCloseEndsReceivingAndOursSaysNormalClosure) {
    LoopbackRithmic loopback;
    auto byGateway = LoggedIn(loopback);
    loopback.Gateway.CloseSessions(1);
    // An orderly close by the other side is an empty result and not an exception, unlike the
    // oversized message further down.
    EXPECT_EQ(RunOnPool(byGateway->ReceiveAsync({})), std::nullopt);
    RunOnPool(byGateway->CloseAsync());  // already closed: nothing
    RunOnPool(byGateway->DisposeAsync());

    // A new login is needed because the gateway has ended the first connection.
    auto byUs = LoggedIn(loopback);
    RunOnPool(byUs->CloseAsync());
    // The gateway notes the close on its own time, so the test waits for it to appear before
    // reading it.
    EXPECT_TRUE(vc::test::Eventually([&] { return !loopback.Gateway.ClientCloses().empty(); }));
    // 1000 is WebSocket's code for a normal closure.
    EXPECT_EQ(loopback.Gateway.ClientCloses().front(), std::make_pair(1000, std::string("Closing Connection")));
    RunOnPool(byUs->DisposeAsync());
    // Disposing twice must be harmless.
    RunOnPool(byUs->DisposeAsync());
    // After disposal receiving throws, so a caller can tell it from the empty result of a closed
    // connection.
    EXPECT_THROW(RunOnPool(byUs->ReceiveAsync({})), vc::core::common::ObjectDisposedError);

    // Closing a transport that never connected must do nothing.
    auto never = loopback.Factory()->Create();
    EXPECT_NO_THROW(RunOnPool(never->CloseAsync()));
}

TEST(WebSocketTransportTest, AMessageAboveTheLimitEndsTheConnection) {
    vc::test::CapturedLog log;
    LoopbackRithmic loopback;
    auto transport = LoggedIn(loopback);
    // One byte over the limit is the smallest message that must be refused.
    loopback.Gateway.SendRaw(1, std::vector<std::uint8_t>(WebSocketTransport::MaxMessageBytes + 1, 0x41));
    // The caller gets an error here, so the cut connection does not look like an orderly end; the
    // log gives the reason.
    EXPECT_THROW(RunOnPool(transport->ReceiveAsync({})), boost::system::system_error);
    EXPECT_TRUE(log.Contains("Rithmic envió un mensaje de más de 16 MiB: se cierra la conexión"));
    RunOnPool(transport->DisposeAsync());
}

TEST(WebSocketTransportTest, ACancelledReceiveLeavesTheConnectionUsable) {
    LoopbackRithmic loopback;
    auto transport = LoggedIn(loopback);
    std::stop_source stop;
    // Spawned directly because RunOnPool returns only with the result, which would leave no moment
    // to request the stop.
    auto waiting = boost::asio::co_spawn(vc::core::common::WorkerPool::Shared(), transport->ReceiveAsync(stop.get_token()),
                                         boost::asio::use_future);
    // The stop may come before or after the receive starts waiting; both must end in the same
    // exception.
    stop.request_stop();
    // get also waits for the coroutine to end, so the next receive does not overlap this one.
    EXPECT_THROW(waiting.get(), vc::core::common::OperationCanceledError);
    // Sent only after the cancelled receive has ended, so that receive cannot have swallowed the
    // trade.
    loopback.Gateway.Send(1, Trade(4501));
    const auto frame = RunOnPool(transport->ReceiveAsync({}));
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, RithmicFraming::Encode(Trade(4501)));
    RunOnPool(transport->DisposeAsync());
}

}  // namespace

}  // namespace web_socket_transport_test
