#pragma once
// A Rithmic trading account opened on the loopback fake gateway and a session for the fake's
// contract (ESZ5 of ES on CME, tick 0.25, 50 a point), with everything the session raises recorded.
// Shared by the session's test files (one fixture class for the suite).

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Brokers/ExecutionReport.h"
#include "Core/Brokers/TradingSnapshot.h"
#include "Core/Market/Instrument.h"
#include "Rithmic/RithmicFields.h"
#include "Rithmic/RithmicTradingAccount.h"
#include "Rithmic/RithmicTradingSession.h"
#include "Rithmic/Support/FaultyTransport.h"
#include "Support/CapturedLog.h"
#include "Support/Eventually.h"
#include "Support/FakeRithmic/LoopbackRithmic.h"
#include "Support/RunOnPool.h"

namespace vc::test {

class RithmicTradingSessionTest : public ::testing::Test {
protected:
    static constexpr int OrderPlant = 2;
    static constexpr int PnlPlant = 4;

    static core::market::Instrument Es() {
        core::market::Instrument es;
        es.Symbol = "ES";
        es.Exchange = "CME";
        es.TickSize = 0.25;
        es.PointValue = 50;
        return es;
    }

    static rithmic::RithmicSessionTiming FastTiming() {
        rithmic::RithmicSessionTiming timing;
        timing.RefreshDelay = std::chrono::milliseconds(20);
        timing.FlattenConfirm = std::chrono::milliseconds(500);
        return timing;
    }

    // Opens the account (the script may be edited before); its sends can be made to fail (faults).
    void Open() {
        auto factory = std::make_shared<FaultyTransportFactory>(loopback.Factory(), faults);
        account = std::make_shared<rithmic::RithmicTradingAccount>(
            "Demo", loopback.Credentials(), [factory](int) { return factory; }, LoopbackRithmic::ShortTiming(),
            FastTiming());
        RunOnPool(account->OpenAsync());
    }

    // Opens the account when needed and starts a session on ESZ5, recording what it raises.
    std::shared_ptr<rithmic::RithmicTradingSession> Start(core::market::Instrument instrument = Es(),
                                                          std::int32_t maxQuantity = 5) {
        if (!account) Open();
        session = RunOnPool(account->CreateSessionAsync(std::move(instrument), FakeRithmicGateway::Symbol, maxQuantity));
        Record(*session);
        return session;
    }

    void Record(rithmic::RithmicTradingSession& s) {
        recorders.emplace_back(s.SnapshotChanged([this](const core::brokers::TradingSnapshotPtr& snapshot) {
            std::lock_guard lock(mutex);
            snapshots.push_back(snapshot);
        }));
        recorders.emplace_back(s.ExecutionReported([this](const core::brokers::ExecutionReport& report) {
            std::lock_guard lock(mutex);
            executions.push_back(report);
        }));
        recorders.emplace_back(s.OrderRejected([this](const std::string& text) {
            std::lock_guard lock(mutex);
            rejections.push_back(text);
        }));
        recorders.emplace_back(s.Faulted([this](const std::exception_ptr& failure) {
            std::lock_guard lock(mutex);
            failures.push_back(failure);
        }));
    }

    void Arm() { RunOnPool(session->SetArmedAsync(true)); }

    void TearDown() override {
        recorders.clear();
        if (account) RunOnPool(account->DisposeAsync());
    }

    // The requests of one template the order plant (or another plant) received, typed.
    template <class M>
    std::vector<M> Requests(int templateId, int infraType = OrderPlant) const {
        std::vector<M> out;
        for (const auto& message : loopback.Gateway.Received(infraType, templateId))
            out.push_back(static_cast<const M&>(*message));
        return out;
    }
    std::size_t Count(int templateId, int infraType = OrderPlant) const {
        return loopback.Gateway.Received(infraType, templateId).size();
    }

    // The last published snapshot, or null.
    core::brokers::TradingSnapshotPtr LastSnapshot() const {
        std::lock_guard lock(mutex);
        return snapshots.empty() ? nullptr : snapshots.back();
    }
    std::vector<core::brokers::ExecutionReport> Executions() const {
        std::lock_guard lock(mutex);
        return executions;
    }
    std::vector<std::string> Rejections() const {
        std::lock_guard lock(mutex);
        return rejections;
    }
    std::size_t Faults() const {
        std::lock_guard lock(mutex);
        return failures.size();
    }

    // Waits until the latest snapshot satisfies `predicate`.
    template <class Predicate>
    bool SnapshotBecomes(Predicate&& predicate) {
        return Eventually([&] {
            const auto snapshot = session->Latest();
            return snapshot && predicate(*snapshot);
        });
    }
    // Waits until the book lists `count` orders.
    bool BookHolds(std::size_t count) {
        return SnapshotBecomes([&](const core::brokers::TradingSnapshot& s) { return s.Orders->size() == count; });
    }

    // Whether one line of the log is a warning holding `part`.
    bool LoggedWarning(const std::string& part) const {
        const std::string text = log.Text();
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            const std::size_t start = text.rfind('\n', at);
            const std::string_view line(text.data() + (start == std::string::npos ? 0 : start + 1),
                                        at - (start == std::string::npos ? 0 : start + 1));
            if (line.find(" WARNING ") != std::string_view::npos) return true;
        }
        return false;
    }

    CapturedLog log;
    LoopbackRithmic loopback;
    std::shared_ptr<SendFaults> faults = std::make_shared<SendFaults>();
    std::shared_ptr<rithmic::RithmicTradingAccount> account;
    std::shared_ptr<rithmic::RithmicTradingSession> session;
    mutable std::mutex mutex;
    std::vector<core::brokers::TradingSnapshotPtr> snapshots;
    std::vector<core::brokers::ExecutionReport> executions;
    std::vector<std::string> rejections;
    std::vector<std::exception_ptr> failures;  // raised by Faulted
    std::vector<boost::signals2::scoped_connection> recorders;
};

}  // namespace vc::test
