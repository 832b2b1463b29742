// Trading panels on Interactive Brokers whose contract the gateway cannot resolve, while the
// gateway's link to the broker flaps: however many panels trade it, the contract is looked up once,
// again once the link has held, and then only when the wait after the failure is over; the failure
// is told once, on every panel's line.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "App/Connections/IbkrConnection.h"
#include "App/Trading/TradingPanel.h"
#include "Core/Market/Instruments.h"
#include "Ibkr/TwsGateway.h"
#include "Support/AgreeingPanelHooks.h"
#include "Support/CapturedLog.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/ManualClock.h"
#include "Support/ProbingIbkrOptions.h"
#include "Support/PumpUiAndIo.h"
#include "Support/RunAwaitable.h"

namespace trading_panel_ib_lookup_test {

using vc::app::connections::IbkrConnection;
using vc::app::trading::TradingPanel;
using vc::core::panel::TradingPanelModel;

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST(TradingPanelIbLookupTest, AContractTheGatewayCannotResolveIsLookedUpOncePerHeldRestorationAndBackedOff) {
    const vc::test::CapturedLog log;
    vc::test::FakeTwsGateway fake;
    vc::test::FakeContractDetails es;  // the chart's contract only: its micro (cross trading) is unknown
    es.Contract = {712, "ES", "FUT", "21000618", 0, "", "50", "CME", "", "USD", "ESM0", "ES"};
    fake.SetContractDetails({es});
    IbkrConnection connection(std::nullopt, vc::test::ProbingIbkrOptions());
    ASSERT_EQ(vc::test::RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 4441, "", "CME"})),
              std::nullopt);
    boost::asio::io_context io;
    const auto until = [&io](auto condition) { return vc::test::PumpUiAndIoUntil(io, condition); };
    const auto clock = std::make_shared<vc::test::ManualClock>();
    // Two panels on the connection, as a window's main panel and a side pane's, or two windows'.
    std::vector<std::unique_ptr<TradingPanel>> panels;
    for (int i = 0; i < 2; ++i) {
        vc::app::trading::TradingPanelInputs in;
        in.Ibkr = &connection;
        in.Ui = io.get_executor();
        in.Hooks = vc::test::AgreeingPanelHooks();
        in.Clock = clock;
        panels.push_back(std::make_unique<TradingPanel>(std::move(in)));
        panels.back()->Model().SetInstrument(vc::core::market::Instruments::Get("ES"));
        panels.back()->Selector()->setCurrentIndex(panels.back()->Selector()->findText(QStringLiteral("IBKR")));
    }
    TradingPanel& panel = *panels.front();
    TradingPanelModel& model = panel.Model();
    const auto lookups = [&] { return fake.RequestsWithId(9).size(); };
    const std::string failure = "IBKR no devolvió contratos para MES en CME";
    const auto told = [&] {
        return std::all_of(panels.begin(), panels.end(),
                           [&](const auto& p) { return p->MessageLine()->text().toStdString() == failure; });
    };
    ASSERT_TRUE(until([&] { return told(); })) << panels.back()->MessageLine()->text().toStdString();
    ASSERT_EQ(lookups(), 1u);

    // The link flaps: every notice changes the connection, none asks for the contract.
    const auto held = [&] { return connection.Gateway()->SettledRestorations(); };
    const std::uint64_t heldBefore = held();
    for (int i = 0; i < 100; ++i) {
        fake.SendError(-1, 1100, "Connectivity between IB and Trader Workstation has been lost.");
        fake.SendError(-1, 1102, "Connectivity between IB and Trader Workstation has been restored - data maintained.");
        vc::test::PumpUiAndIo(io);
    }
    // Once it has held: one look-up, which fails as before (one more for each restoration a slow
    // machine let hold between two flaps).
    ASSERT_TRUE(until([&] { return held() > heldBefore && lookups() >= 2; }));
    ASSERT_TRUE(until([&] { return fake.RequestsWithId(61).size() >= 2; })) << "positions asked again";
    // The latency probes go on changing the connection meanwhile.
    const std::size_t probes = fake.RequestsWithId(105).size();
    ASSERT_TRUE(until([&] { return fake.RequestsWithId(105).size() >= probes + 5; }));
    const std::size_t restored = static_cast<std::size_t>(held() - heldBefore);
    EXPECT_LE(restored, 10u) << "most flaps did not hold";
    EXPECT_EQ(lookups(), 1u + restored);
    EXPECT_TRUE(told()) << panel.MessageLine()->text().toStdString();
    EXPECT_EQ(model.Session(), nullptr);

    // The wait after the failures is over: one more look-up, on the panel's second or the next change.
    clock->Advance(TradingPanelModel::IbRetryLongest);
    ASSERT_TRUE(until([&] { return lookups() == 2u + restored; }));
    const std::size_t later = fake.RequestsWithId(105).size();
    ASSERT_TRUE(until([&] { return fake.RequestsWithId(105).size() >= later + 5; }));
    EXPECT_EQ(lookups(), 2u + restored);
    EXPECT_TRUE(told());
    EXPECT_EQ(Count(log.Text(), "Panel de operativa: " + failure), 1u) << log.Text();

    // The gateway learns the contract: the next try opens the session, and the other panel then
    // looks it up for its own.
    vc::test::FakeContractDetails mes;
    mes.Contract = {711, "MES", "FUT", "21000618", 0, "", "5", "CME", "", "USD", "MESM0", "MES"};
    fake.SetContractDetails({es, mes});
    clock->Advance(TradingPanelModel::IbRetryLongest);
    ASSERT_TRUE(until([&] {
        return std::all_of(panels.begin(), panels.end(), [](const auto& p) { return p->Model().Session() != nullptr; });
    })) << panel.MessageLine()->text().toStdString();
    EXPECT_EQ(lookups(), 4u + restored);
    EXPECT_EQ(model.SessionLabel(), "MESM0");
    // Both sessions have closed before the panels' context and the connection go: a close left
    // waiting would resume on a context no longer there.
    std::size_t closed = 0;
    for (const auto& p : panels)
        boost::asio::co_spawn(io, p->ShutDownAsync(), [&closed](std::exception_ptr) { ++closed; });
    EXPECT_TRUE(until([&] { return closed == panels.size(); }));
}

}  // namespace trading_panel_ib_lookup_test
