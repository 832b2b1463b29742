#pragma once
// Interactive Brokers trading sessions over a real link to the fake gateway and its order desk:
// the fake, one connection's fan-out and its current link (rebuilt as the connection service
// rebuilds it), and what the sessions report, gathered from their actors' threads.

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Core/Brokers/Ib/IbOrderFanOut.h"
#include "Core/Brokers/Ib/IbTradingSession.h"
#include "Ibkr/TwsGateway.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FakeTws/FakeTwsOrderDesk.h"

namespace vc::test::ib_loopback {

using core::brokers::ExecutionReport;
using core::brokers::IbOrderFanOut;
using core::brokers::IbTradingSession;
using ibkr::TwsConnectionState;
using ibkr::TwsGateway;

inline constexpr int EsConId = 495512563;

inline FakeContract EsContract() {
    FakeContract c;
    c.ConId = EsConId;
    c.Symbol = "ES";
    c.LocalSymbol = "ESZ6";
    c.Multiplier = "50";
    return c;
}

inline core::market::Instrument EsInstrument() {
    core::market::Instrument es;
    es.Symbol = "ES";
    es.TickSize = 0.25;
    es.PointValue = 50;
    return es;
}

// The fake with its order desk, one connection's fan-out, and its current link.
struct Routing {
    FakeTwsGateway fake;
    FakeTwsOrderDesk desk{fake, EsContract()};
    std::shared_ptr<IbOrderFanOut> fanOut = std::make_shared<IbOrderFanOut>();
    std::shared_ptr<TwsGateway> link;

    Routing() { Reconnect(); }

    // A new link on the same fan-out (the connection service's reconnection), once it has heard the
    // positions it asks for when it connects: no answer of it is still on the way to a new session.
    void Reconnect() {
        if (link) link->Disconnect();
        link = std::make_shared<TwsGateway>(
            ibkr::TwsConnectionSettings{"127.0.0.1", fake.Port(), 7, "DU111111", "CME"});
        link->SetRouterSink([f = fanOut](const TwsGateway::RouterWork& work) { f->Post(work); });
        auto listed = std::make_shared<std::atomic<bool>>(false);
        boost::signals2::scoped_connection heard = link->PositionsLoaded.connect([listed] { *listed = true; });
        link->Connect();
        EXPECT_TRUE(Eventually([&] { return link->State() == TwsConnectionState::Connected && *listed; }));
    }

    std::unique_ptr<IbTradingSession> Create() {
        return std::make_unique<IbTradingSession>(link, fanOut, "DU111111", 7, EsConId, EsInstrument());
    }
    std::unique_ptr<IbTradingSession> Open() {
        auto session = Create();
        link->RefreshPositions();
        return session;
    }

    std::vector<FakeRequest> Requests(int id) const { return fake.RequestsWithId(id); }
    // placeOrder requests for this order id, as (quantity text).
    std::vector<std::string> PlacedQuantities(int orderId) const {
        std::vector<std::string> q;
        for (const FakeRequest& r : Requests(3))
            if (r.Fields.size() > 17 && r.Fields[1] == std::to_string(orderId)) q.push_back(r.Fields[17]);
        return q;
    }
    bool CancelRequested(int orderId) const {
        const auto cancels = Requests(4);
        return std::any_of(cancels.begin(), cancels.end(),
                           [&](const FakeRequest& r) { return r.Fields.at(1) == std::to_string(orderId); });
    }
};

// What a session reported, gathered from its actor's thread.
struct Reports {
    std::mutex mutex;
    std::vector<ExecutionReport> list;
    explicit Reports(IbTradingSession& s) {
        s.ExecutionReported([this](const ExecutionReport& r) {
            std::lock_guard lock(mutex);
            list.push_back(r);
        });
    }
    std::vector<std::string> Ids() {
        std::lock_guard lock(mutex);
        std::vector<std::string> ids;
        for (const auto& r : list) ids.push_back(r.ExecId);
        return ids;
    }
};

inline std::size_t WorkingCount(IbTradingSession& s) { return s.Latest() ? s.Latest()->Orders->size() : 0; }

// Every request written before this one has reached the fake once it answers.
inline bool Flush(Routing& r) {
    const std::size_t asked = r.Requests(61).size();
    r.link->RefreshPositions();
    return Eventually([&] { return r.Requests(61).size() > asked; });
}

// What the sessions on the fan-out (`sessions` of them) had queued has run, everything written on
// the link by then has been answered, and what the answers gave the sessions has run on their
// actors: a mark through the fan-out, a contract look-up behind their requests on the one socket,
// and a mark behind its end.
inline bool Heard(Routing& r, int sessions) {
    const auto drained = [&] {
        auto ran = std::make_shared<std::atomic<int>>(0);
        r.fanOut->Post([ran](core::brokers::IbOrderRouter&) { ++*ran; });
        return Eventually([&] { return ran->load() >= sessions; });
    };
    if (!drained()) return false;
    static std::atomic<int> lastRequest{70000};
    const int request = ++lastRequest;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    boost::signals2::scoped_connection heard =
        r.link->ContractDetailsEnded.connect([ended, request](std::int32_t id) {
            if (id == request) *ended = true;
        });
    ibkr::TwsContract contract;
    contract.ConId = EsConId;
    r.link->RequestContractDetails(request, contract);
    return Eventually([&] { return ended->load(); }) && drained();
}

inline std::size_t CancelsOf(const Routing& r, int orderId) {
    const auto cancels = r.Requests(4);
    return static_cast<std::size_t>(std::count_if(cancels.begin(), cancels.end(), [&](const FakeRequest& q) {
        return q.Fields.at(1) == std::to_string(orderId);
    }));
}


// What a session reported refused, gathered from its actor's thread.
struct Refusals {
    std::mutex mutex;
    std::vector<std::string> list;
    boost::signals2::scoped_connection heard;
    explicit Refusals(IbTradingSession& s)
        : heard(s.OrderRejected([this](const std::string& text) {
              std::lock_guard lock(mutex);
              list.push_back(text);
          })) {}
    std::vector<std::string> Texts() {
        std::lock_guard lock(mutex);
        return list;
    }
};

// The market order working at the desk (0 when none).
inline int WorkingMarketOrder(const Routing& r) {
    for (const FakeOrder& o : r.desk.Working())
        if (o.OrderType == "MKT") return o.OrderId;
    return 0;
}

}  // namespace vc::test::ib_loopback
