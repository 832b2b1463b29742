// The greeks window over the greeks service and its feed to the fake gateway: the exposure,
// scenario and position rows, the masked amounts and the state file.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QScreen>

#include "App/Connections/IbkrConnection.h"
#include "App/Greeks/GreeksWindow.h"
#include "App/Greeks/GreeksWindowState.h"
#include "App/Greeks/OptionsGreeksService.h"
#include "Core/Common/AmountPrivacy.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FileText.h"
#include "Support/Pictures.h"
#include "Support/RunAwaitable.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"
#include "Support/Saved.h"

namespace greeks_window_test {

using namespace std::chrono_literals;
using vc::app::connections::IbkrConnection;
using vc::app::greeks::GreeksWindow;
using vc::app::greeks::GreeksWindowState;
using vc::app::greeks::OptionsGreeksService;
using vc::test::FakeContract;
using vc::test::FakeContractDetails;
using vc::test::FakePosition;
using vc::test::FakeRequest;
using vc::test::FakeTwsFrames;
using vc::test::FakeTwsGateway;
using vc::test::RunUntil;

namespace {

// Builds an option contract that differs from the others by id, strike and right. The expiry in
// 2099 keeps it from expiring while the tests are in use.
FakeContract Spx(int conId, double strike, const std::string& right) {
    FakeContract c;
    c.ConId = conId;
    c.Symbol = "SPX";
    c.SecType = "OPT";
    c.LastTradeDateOrContractMonth = "20991217";
    c.Strike = strike;
    c.Right = right;
    c.Multiplier = "100";
    c.Exchange = "CBOE";
    c.LocalSymbol = "SPX 991217" + right;
    return c;
}

TEST(GreeksWindowTest, RowsWithAndWithoutGreeks) {
    FakeTwsGateway fake;
    const FakeContract call = Spx(11, 5000, "C"), put = Spx(12, 4800, "P");
    FakeContractDetails details;
    details.Contract = call;
    fake.SetContractDetails({details});  // the put's details never come: it stays without greeks
    fake.SetPositions({FakePosition{"DU111111", call, "-2", 10}, FakePosition{"DU111111", put, "1", 10}});
    // Replies to requests of type 1 only, and sends back the id found in the request's third field
    // so that the answer can be matched to the request it belongs to.
    fake.OnRequest([](FakeTwsGateway::Connection& c, const FakeRequest& r) {
        if (r.Id() == 1)  // delta 0.30 at 5,000
            c.Send(FakeTwsFrames::TickOptionComputation(std::stoi(r.Fields[2]), 13, 0, 0.2, 0.3, 40, 0, 0.001, 2, -1.5,
                                                        5000));
    });
    IbkrConnection connection(std::nullopt, IbkrConnection::Options{20ms, 1h, 2s});
    ASSERT_EQ(vc::test::RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 1000, "", "CME"})),
              std::nullopt);
    OptionsGreeksService service(connection, 30ms);
    const vc::test::TempFolder folder;
    GreeksWindow window(service, folder.Path());
    window.show();
    // Adding the two flags and comparing with 1 means that exactly one position has greeks.
    // Waiting only for two positions could go on before the call's values arrive.
    ASSERT_TRUE(RunUntil([&] {
        return service.Positions().size() == 2 && service.Positions()[0].Greeks.has_value() +
                                                          service.Positions()[1].Greeks.has_value() == 1;
    }));
    // Fills the tables from the service's present state at once, without waiting for the window's
    // own update.
    window.Rebuild();
    // Table 0 holds the exposure, 1 the scenarios and 2 the positions. Row 0 is the header in
    // each, so the data starts at index 1.
    const auto exposure = window.TableTexts(0);
    ASSERT_EQ(exposure.size(), 2u);
    // The put is reported as lacking data and stays out of the sums, yet the next cell still
    // counts both positions. The figures after it therefore come from the call alone.
    EXPECT_EQ(exposure[1][0], "SPX (1 sin datos)");
    EXPECT_EQ(exposure[1][1], "2");
    EXPECT_EQ(exposure[1][2], "-60,0");          // −2 × 100 × 0.30
    EXPECT_EQ(exposure[1][3], "-300.000");       // × 5,000
    const auto positions = window.TableTexts(2);
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[1][4], "…");  // the put (4,800) first
    EXPECT_EQ(positions[2][3], "0,300");
    const auto scenarios = window.TableTexts(1);
    // A header and nine price moves. The unchanged price sits in the middle, at row 5, and must
    // give a result of zero; the ends are five percent down and up.
    ASSERT_EQ(scenarios.size(), 10u);
    EXPECT_EQ(scenarios[5][0], "0 %");
    EXPECT_EQ(scenarios[5][2], "0");
    EXPECT_EQ(scenarios[1][0], "-5 %");
    EXPECT_EQ(scenarios[9][0], "+5 %");
    RunUntil([] { return false; }, 100ms);  // the new rows show on the next turn of the loop
    vc::test::KeepPicture(window.grab().toImage(), "greeks_window.png");

    vc::core::common::AmountPrivacy::Set(true);  // the window rebuilds on the switch
    // The rebuild happens in the event loop, so the masked text has to be waited for. The size is
    // tested first because a table holding just its header has no row 1 to read.
    EXPECT_TRUE(RunUntil([&] { return window.TableTexts(0).size() > 1 && window.TableTexts(0)[1][3] == "••••"; }, 20s));
    EXPECT_EQ(window.TableTexts(0)[1][2], "-60,0");  // units stay
    EXPECT_EQ(window.TableTexts(1)[1][1], "••••");
    // The switch is shared by the whole process, so it is turned off again before other tests read
    // amounts.
    vc::core::common::AmountPrivacy::Set(false);
    window.close();
    // Closing the window must also stop the service that it was showing.
    EXPECT_FALSE(service.Running());
}

TEST(GreeksWindowTest, StateFile) {
    const vc::test::TempFolder folder;
    const auto file = folder.Path() / "greeks_window.json";
    GreeksWindowState::Write(file, {10, 20, 900, 700, true});
    EXPECT_EQ(vc::test::ReadSaved(file), R"({"X":10,"Y":20,"Width":900,"Height":700,"Topmost":true})");
    EXPECT_EQ(GreeksWindowState::Read(file), (GreeksWindowState{10, 20, 900, 700, true}));
    // Fields missing from the file read as zero or false, and the file still counts as readable.
    vc::test::WriteAll(file, R"({"Width":100})");
    EXPECT_EQ(GreeksWindowState::Read(file), (GreeksWindowState{0, 0, 100, 0, false}));
    // Cut-off text, an array in place of an object and a string in place of a number each make the
    // whole state unreadable, instead of giving a partly filled one.
    for (const char* bad : {"{", "[1]", R"({"Width":"x"})"}) {
        vc::test::WriteAll(file, bad);
        EXPECT_EQ(GreeksWindowState::Read(file), std::nullopt) << bad;
    }
    // Saved sizes open within the minimum and the screen's working area; a number JSON cannot
    // hold leaves the default size.
    IbkrConnection connection(std::nullopt, IbkrConnection::Options{20ms, 1h, 2s});
    OptionsGreeksService service(connection);
    // A temporary window is made just to learn which screen new windows open on. Its working area
    // is the upper bound for the cases below.
    const QSize screen = GreeksWindow(service, folder.Path()).screen()->availableGeometry().size();
    const QSize least(GreeksWindow::MinimumWidth, GreeksWindow::MinimumHeight);
    struct SizeCase {
        const char* File;
        QSize Expected;
    };
    // The limits have to be applied before the numbers become ints: 4294967296 is 2^32 and would
    // wrap to 0, and -2147483649 is one below the smallest 32-bit int. The value 1e999 is too
    // large for a double and NaN is not JSON, so both cases open at 820 by 640.
    for (const SizeCase& c : {SizeCase{R"({"Width":100,"Height":100,"Topmost":false})", least},
                              SizeCase{R"({"Width":1e300,"Height":4294967296})", screen},
                              SizeCase{R"({"Width":-1e300,"Height":-2147483649})", least},
                              SizeCase{R"({"Width":1e999,"Height":1e999})", QSize(820, 640)},
                              SizeCase{R"({"Width":NaN,"Height":NaN})", QSize(820, 640)}}) {
        // Waits for that write to finish, since it goes to the same file and could otherwise
        // replace the text of this case before the window reads it.
        vc::test::AllSaved();  // the last window's place, written when it went
        vc::test::WriteAll(file, c.File);
        GreeksWindow window(service, folder.Path());
        EXPECT_EQ(window.size(), c.Expected) << c.File;
    }
}

}  // namespace

}  // namespace greeks_window_test
