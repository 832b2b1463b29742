// The client over a real socket to the loopback fake gateway.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Core/Common/Errors.h"
#include "Ibkr/TwsClient.h"
#include "Ibkr/TwsOrders.h"
#include "RecordingTwsHandler.h"
#include "Support/FakeTws/FakeTwsGateway.h"

using namespace vc::ibkr;
using vc::core::common::InvalidOperationError;
using vc::test::ClientReader;
using vc::test::FakeFields;
using vc::test::FakeTwsFrames;
using vc::test::FakeTwsGateway;
using vc::test::RecordingTwsHandler;

namespace {

using Lines = std::vector<std::string>;

TEST(TwsClientTest, HandshakeStartsTheApi) {
    FakeTwsGateway fake;
    RecordingTwsHandler h;
    TwsClient client(h);
    ASSERT_TRUE(client.Connect("127.0.0.1", fake.Port(), 17));
    ClientReader reader(client, h);
    // The last line of the greeting, matched by its beginning. Once it is in the log the earlier
    // ones are too, and the whole log can be compared.
    ASSERT_TRUE(h.WaitForLine("Error -1 1709283600000 2158"));
    EXPECT_EQ(h.Log(), (Lines{"NextValidId 1", "ManagedAccounts DU111111",
                              "Error -1 1709283600000 2104 [Market data farm connection is OK:usfarm] []",
                              "Error -1 1709283600000 2106 [HMDS data farm connection is OK:ushmds] []",
                              "Error -1 1709283600000 2158 [Sec-def data farm connection is OK:secdefnj] []"}));
    // The range offered to the gateway starts at 100, wider than what the client accepts; the next
    // test shows 197 as the real lower limit.
    EXPECT_EQ(fake.Handshakes(), Lines{"v100..200"});
    const auto start = fake.RequestsWithId(71);
    ASSERT_EQ(start.size(), 1u);
    // The third field is the client id given to Connect.
    EXPECT_EQ(start[0].Fields, (FakeFields{"71", "2", "17", ""}));
    EXPECT_EQ(client.ServerVersion(), 200);
    EXPECT_EQ(client.ConnectionTime(), "20240301 10:00:00 EST");
}

TEST(TwsClientTest, AcceptsVersions197To200Only) {
    // 196 and 201 lie just outside the accepted range, while 150 lies inside the offered v100..200
    // and is refused all the same.
    for (int version : {196, 197, 198, 199, 200, 201, 150}) {
        FakeTwsGateway fake({.ServerVersion = version});
        RecordingTwsHandler h;
        TwsClient client(h);
        ASSERT_TRUE(client.Connect("127.0.0.1", fake.Port(), 17));
        ClientReader reader(client, h);
        if (version >= 197 && version <= 200) {
            ASSERT_TRUE(h.WaitForLine("NextValidId 1")) << version;
            EXPECT_EQ(client.ServerVersion(), version);
            continue;
        }
        // The closing is logged after the error, so waiting for it makes the exact comparison
        // below complete.
        ASSERT_TRUE(h.WaitForLine("ConnectionClosed")) << version;
        EXPECT_EQ(h.Log(), (Lines{fmt::format("Error -1 0 502 [El IB Gateway habla la versión {} del API y esta "
                                              "aplicación necesita de la 197 a la 200: actualiza TWS o IB Gateway] []",
                                              version),
                                  "ConnectionClosed"}));
        EXPECT_FALSE(client.IsConnected());
        EXPECT_EQ(client.ServerVersion(), 0);
        // The version is judged before the API is started, so a refused gateway never gets the
        // start request.
        EXPECT_TRUE(fake.RequestsWithId(71).empty()) << version;
    }
}

TEST(TwsClientTest, ARefusedPortFailsTheConnect) {
    const int port = FakeTwsGateway::RefusedPort();
    RecordingTwsHandler h;
    TwsClient client(h);
    // A refused port is a false return and not an exception, and the reason goes to the handler.
    EXPECT_FALSE(client.Connect("127.0.0.1", port, 17));
    EXPECT_FALSE(client.IsConnected());
    // No reader runs here and nothing is waited for: the error has to be logged before Connect
    // returns.
    EXPECT_EQ(h.Log(), Lines{fmt::format("Error -1 0 502 [No se pudo conectar con el IB Gateway en 127.0.0.1:{}: "
                                         "nadie escucha en ese puerto (¿está abierto el Gateway o TWS con el API "
                                         "activado?)] []",
                                         port)});
    // A client takes one Connect, even a failed one; trying again needs a new TwsClient.
    EXPECT_THROW(client.Connect("127.0.0.1", port, 17), InvalidOperationError);
}

TEST(TwsClientTest, RequestsNeedAStartedApi) {
    // This gateway takes the socket but never answers the handshake, which keeps the client
    // between connected and started.
    FakeTwsGateway fake({.Silent = true});
    RecordingTwsHandler h;
    TwsClient client(h);
    EXPECT_THROW(client.ReqPositions(), InvalidOperationError);  // never connected
    // True means only that the socket is open; requests are still refused until the handshake has
    // been answered.
    ASSERT_TRUE(client.Connect("127.0.0.1", fake.Port(), 17));
    try {
        client.ReqCurrentTimeInMillis();  // connected, but the gateway never answered the handshake
        FAIL();
    } catch (const InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "Sin conexión con el IB Gateway");
    }
    client.Disconnect();
    // The second call does nothing, so the closing is told once. With no reader running, it is
    // Disconnect that tells it.
    client.Disconnect();
    EXPECT_EQ(h.Log(), Lines{"ConnectionClosed"});
}

TEST(TwsClientTest, ScriptedAccountOrdersAndExecutions) {
    FakeTwsGateway fake;
    vc::test::FakeContract mes;
    mes.ConId = 495512563;
    mes.Symbol = "MES";
    mes.LocalSymbol = "MESM4";
    fake.SetPositions({{"DU111111", mes, "2", 25061.25}});
    vc::test::FakeOrder order;
    order.OrderId = 7;
    order.Contract = mes;
    // The fake holds the price as wire text; the check on OpenOrders below expects it back as the
    // number 5000.25.
    order.LmtPrice = "5000.25";
    order.OrderRef = "QZV";
    order.ClientId = 17;
    order.PermId = 123456;
    fake.SetOpenOrders({order});
    vc::test::FakeExecution fill;
    fill.OrderId = 7;
    fill.Contract = mes;
    fill.ExecId = "0001";
    fill.Time = "20240301-14:30:05";
    fill.Price = 5000.25;
    fake.SetExecutions({fill});
    // The status is scripted by hand as an extra reply to request 16, the one ReqAllOpenOrders
    // sends.
    fake.OnRequest([](FakeTwsGateway::Connection& c, const vc::test::FakeRequest& r) {
        if (r.Id() == 16) c.Send(FakeTwsFrames::OrderStatus(7, "Submitted", "0", "1", 0, 123456, 0, 0, 17));
    });
    RecordingTwsHandler h;
    TwsClient client(h);
    ASSERT_TRUE(client.Connect("127.0.0.1", fake.Port(), 17));
    ClientReader reader(client, h);
    // Requests throw until the API has started, and this line shows that it has.
    ASSERT_TRUE(h.WaitForLine("NextValidId"));
    client.ReqPositions();
    client.ReqAllOpenOrders();
    client.ReqExecutions(900000001, TwsExecutionFilter{});
    // The executions are asked for last and replies share one socket, so their end mark stands for
    // the positions and orders before them.
    ASSERT_TRUE(h.WaitForLine("ExecDetailsEnd"));
    EXPECT_EQ(h.Lines("Position"), Lines{"Position DU111111 495512563 MES MESM4 2 25061.25"});
    EXPECT_EQ(h.Lines("PositionEnd"), Lines{"PositionEnd"});
    EXPECT_EQ(h.Lines("OpenOrder"), Lines{"OpenOrder 7 Submitted"});
    EXPECT_EQ(h.OpenOrders()[0].Order.LmtPrice, 5000.25);
    EXPECT_EQ(h.Lines("OrderStatus"), Lines{"OrderStatus 7 Submitted 0 1 0 123456 0 0 17 [] 0"});
    EXPECT_EQ(h.Lines("OpenOrderEnd"), Lines{"OpenOrderEnd"});
    EXPECT_EQ(h.Lines("ExecDetails"), Lines{"ExecDetails 900000001 0001"});
    // An empty filter still sends all its fields: blank texts go as empty strings, and 2147483647
    // is the largest 32-bit int.
    EXPECT_EQ(fake.RequestsWithId(7)[0].Fields,
              (FakeFields{"7", "3", "900000001", "0", "", "", "", "", "", "", "2147483647", "0"}));
}

TEST(TwsClientTest, OneByteAtATimeAndFiftyInOneWriteDecodeAlike) {
    FakeTwsGateway fake;
    RecordingTwsHandler h;
    TwsClient client(h);
    ASSERT_TRUE(client.Connect("127.0.0.1", fake.Port(), 17));
    ClientReader reader(client, h);
    ASSERT_TRUE(h.WaitForLine("Error -1 1709283600000 2158"));
    // The greeting is already in the log, so the lines of this test are counted from here.
    const std::size_t before = h.Log().size();
    // The frame's length and its body both arrive in pieces, so the reader has to keep a partial
    // frame between reads.
    fake.SendByteByByteToAll(FakeTwsFrames::TickByTickAllLast(7, 1709303405, 5012.25, "3"));
    // The opposite case: many frames may come out of one read, and each has to be decoded without
    // waiting for more bytes. Raw sending adds no length, hence Frame around each message.
    std::string fifty;
    for (int i = 0; i < 50; ++i)
        fifty += FakeTwsFrames::Frame(FakeTwsFrames::TickByTickAllLast(7, 1709303405, 5012.25, "3"));
    fake.SendRawToAll(fifty);
    // One message sent byte by byte and fifty sent together make 51.
    ASSERT_TRUE(h.WaitFor([&](const Lines& log) { return log.size() >= before + 51; }));
    const Lines log = h.Log();
    for (std::size_t i = before; i < log.size(); ++i)
        EXPECT_EQ(log[i], "TickByTickAllLast 7 2 1709303405 5012.25 3 00 [CME] []") << i;
    // The wait above accepts more than 51 lines, so the exact count is checked here to catch a
    // message decoded twice.
    EXPECT_EQ(log.size(), before + 51);
}

TEST(TwsClientTest, ABadNumberLosesOneMessageAndAnOversizedLengthEndsTheLink) {
    FakeTwsGateway fake;
    RecordingTwsHandler h;
    TwsClient client(h);
    ASSERT_TRUE(client.Connect("127.0.0.1", fake.Port(), 17));
    ClientReader reader(client, h);
    ASSERT_TRUE(h.WaitForLine("Error -1 1709283600000 2158"));
    // The price holds a letter l. Counting the message id as field 1 makes it field 5, as the
    // error says. The good frame behind it goes in the same write.
    fake.SendRawToAll(FakeTwsFrames::Frame({"99", "7", "2", "1709303405", "50l2", "3", "0", "CME", ""}) +
                      FakeTwsFrames::Frame(FakeTwsFrames::NextValidId(5)));
    // The bad frame's length was sound, so the reader knows where the next one begins and carries
    // on.
    ASSERT_TRUE(h.WaitForLine("NextValidId 5"));
    EXPECT_EQ(h.Lines("ReadError"), Lines{"ReadError mensaje 99: el campo 5 ('50l2') no es un número"});
    // Four 0xff bytes stand where a length belongs, 4294967295 if read as unsigned. The count 9
    // covers those four and the five letters after them. Past a length that can't be true there is
    // no frame boundary to resume from, so the link ends.
    fake.SendRawToAll(
        std::string("\xff\xff\xff\xff"
                    "ruido",
                    9));
    ASSERT_TRUE(h.WaitForLine("ReadError el Gateway anuncia"));
    EXPECT_TRUE(h.WaitForLine("ConnectionClosed"));
    EXPECT_FALSE(client.IsConnected());
}

TEST(TwsClientTest, ADroppedSocketClosesTheConnectionOnce) {
    FakeTwsGateway fake;
    RecordingTwsHandler h;
    TwsClient client(h);
    ASSERT_TRUE(client.Connect("127.0.0.1", fake.Port(), 17));
    {
        // The inner scope destroys the reader before the closings are counted at the end of the
        // test.
        ClientReader reader(client, h);
        ASSERT_TRUE(h.WaitForLine("NextValidId"));
        fake.DropClients();
        ASSERT_TRUE(h.WaitForLine("ConnectionClosed"));
        EXPECT_FALSE(client.IsConnected());
        // After a drop, requests fail as they do before connecting, without any call to
        // Disconnect.
        EXPECT_THROW(client.ReqPositions(), InvalidOperationError);
    }
    EXPECT_EQ(h.Lines("ConnectionClosed").size(), 1u);
}

// Requests from eight threads at once: every frame reaches the gateway whole.
TEST(TwsClientTest, FramesFromEightThreadsArriveWhole) {
    // The searches below carry 20000 characters or more, far above this buffer, so a write may be
    // taken in parts. Those are the moments when bytes of another thread could slip into a frame.
    FakeTwsGateway fake({.ReceiveBufferBytes = 4096});
    RecordingTwsHandler h;
    TwsClient client(h);
    ASSERT_TRUE(client.Connect("127.0.0.1", fake.Port(), 17));
    ClientReader reader(client, h);
    ASSERT_TRUE(h.WaitForLine("NextValidId"));
    constexpr int Threads = 8, PerThread = 90;
    // Every varying field is worked out from the id, so the receiving side can recompute it. Id
    // 1001 gives a BUY of 1 at 5250.25 in group OCA-1001.
    const auto ticket = [](int id) {
        return vc::core::brokers::IbOrderTicket{id,
                                                495512563,
                                                id % 2 ? "BUY" : "SELL",
                                                "LMT",
                                                id % 7 + 1,
                                                5000 + id * 0.25,
                                                0,
                                                "QZV:t" + std::to_string(id),
                                                "DAY",
                                                true,
                                                "OCA-" + std::to_string(id),
                                                2,
                                                ""};
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                // Each thread has its own block of 90 ids, 1000 to 1719 over all: thread 2 at step
                // 6 uses 1186.
                const int id = 1000 + t * PerThread + i;
                if (i % 3 == 0)
                    client.ReqMatchingSymbols(id, std::string(20000 + i, 'a' + t));
                else
                    client.PlaceOrder(id, TwsOrders::ContractFor(495512563, "CME"),
                                      TwsOrders::ToTwsOrder(ticket(id), "DU111111"));
            }
        });
    for (auto& th : threads) th.join();
    // Joined threads have sent everything, but the gateway may still be reading. The extra 1 is
    // the request that started the API: 721 in all.
    ASSERT_TRUE(fake.WaitFor([&](const auto& requests) { return requests.size() >= 1 + Threads * PerThread; }));
    int orders = 0, searches = 0;
    for (const vc::test::FakeRequest& r : fake.Requests()) {
        if (r.Id() == 3) {
            ++orders;
            // A torn or merged frame would have another number of fields. This asserts because the
            // checks below index as far as 118.
            ASSERT_EQ(r.Fields.size(), 119u);
            const int id = std::stoi(r.Fields[1]);
            EXPECT_EQ(r.Fields[17], std::to_string(id % 7 + 1));
            EXPECT_EQ(r.Fields[19], FakeTwsFrames::Num(5000 + id * 0.25));
            EXPECT_EQ(r.Fields[22], "OCA-" + std::to_string(id));
            EXPECT_EQ(r.Fields[26], "QZV:t" + std::to_string(id));
            // The last field is checked too, so damage at the tail of the frame shows.
            EXPECT_EQ(r.Fields[118], "0");
        } else if (r.Id() == 81) {
            ++searches;
            ASSERT_EQ(r.Fields.size(), 3u);
            const int id = std::stoi(r.Fields[1]);
            // Undoes the id formula: 1186 gives thread 2 and step 6, so the text must be 20006
            // times the letter c.
            const int t = (id - 1000) / PerThread, i = (id - 1000) % PerThread;
            EXPECT_EQ(r.Fields[2], std::string(20000 + i, 'a' + t));
        }
    }
    // Together with the wait this shows that none of the 720 requests was lost or came through
    // under another message id.
    EXPECT_EQ(orders + searches, Threads * PerThread);
    // Steps 0, 3, up to 87 make 30 searches a thread, 240 in all. The division is right only while
    // PerThread is a multiple of 3.
    EXPECT_EQ(searches, Threads * PerThread / 3);
}

}  // namespace
