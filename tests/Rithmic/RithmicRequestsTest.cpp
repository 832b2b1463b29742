// The request core driven through an in-memory transport that carries real frames: a scripted
// gateway answers each request frame, and a read loop decodes what comes back and hands it to the
// core, as the plant's read loop does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/system/system_error.hpp>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "Core/Common/Errors.h"
#include "Rithmic/RithmicException.h"
#include "Rithmic/RithmicFields.h"
#include "Rithmic/RithmicFraming.h"
#include "Rithmic/RithmicRequests.h"
#include "Rithmic/RithmicTemplates.h"
#include "Rithmic/Rti/request_new_order.pb.h"
#include "Rithmic/Rti/response_new_order.pb.h"
#include "Rithmic/Support/MemoryTransport.h"

using namespace std::chrono_literals;
using vc::core::common::OperationCanceledError;
using vc::rithmic::RithmicException;
using vc::rithmic::RithmicFields;
using vc::rithmic::RithmicFraming;
using vc::rithmic::RithmicReplies;
using vc::rithmic::RithmicRequests;
using vc::rithmic::RithmicTemplates;
using vc::rithmic::RithmicTiming;
using vc::test::MemoryTransport;
namespace asio = boost::asio;
namespace gp = google::protobuf;

namespace {

// A message of `templateId` echoing `key` (none: no user_msg) with the reply codes `codes`.
std::shared_ptr<gp::Message> Message(int templateId, const std::vector<std::string>& codes = {},
                                     std::optional<std::string> key = std::nullopt) {
    // New() hands over a heap message that the shared_ptr owns. The id goes in through reflection
    // because only the prototype knows the concrete type here.
    std::shared_ptr<gp::Message> m(RithmicTemplates::Prototype(templateId)->New());
    m->GetReflection()->SetInt32(m.get(), m->GetDescriptor()->FindFieldByName("template_id"), templateId);
    if (key) RithmicFields::SetUserMessage(*m, *key);
    // Each code becomes its own element of the repeated field, so {"3", "cuenta no valida"}
    // travels as two codes. An empty list leaves the field empty, which is how these tests write
    // one part of a longer answer.
    for (const std::string& code : codes) RithmicFields::Repeated(*m, "rp_code")->Add(code);
    return m;
}

// The request whose reply is `replyTemplate` (every reply follows its request's id).
std::unique_ptr<gp::Message> RequestFor(int replyTemplate) {
    // Subtracting one turns the reply id into the request id: 313 gives 312, 203 gives 202.
    std::unique_ptr<gp::Message> m(RithmicTemplates::Prototype(replyTemplate - 1)->New());
    m->GetReflection()->SetInt32(m.get(), m->GetDescriptor()->FindFieldByName("template_id"), replyTemplate - 1);
    return m;
}

// Keeps the order of arrival, so comparing the result checks both how many replies were kept and
// in which order.
std::vector<int> Templates(const RithmicReplies& replies) {
    std::vector<int> ids;
    for (const auto& m : replies) ids.push_back(RithmicFields::TemplateId(*m));
    return ids;
}

// One plant's worth of request machinery over a memory transport, its read loop and a gateway.
class Harness {
public:
    // With `connected` false the core gets no transport, while the send hook and the read loop are
    // still set up on the unused one.
    explicit Harness(RithmicTiming timing = {}, bool connected = true) : requests(timing) {
        if (connected) requests.ExchangeCurrentTransport(transport);
        // The gateway runs inside the transport's send. `Answer` is looked up at each frame, so a
        // test may assign it after construction; while it is empty, or when the frame carries no
        // key, the gateway stays silent.
        transport->OnSend = [this](const std::vector<std::uint8_t>& frame) {
            const std::shared_ptr<gp::Message> request = RithmicFraming::Decode(frame);
            const std::optional<std::string> key = request ? RithmicFields::UserMessage(*request) : std::nullopt;
            if (key && Answer) Answer(*key);
        };
        // The loop makes progress only while something runs `io`. Nobody waits for it, so the
        // destructor has to bring it to its end.
        asio::co_spawn(io, ReadLoop(), asio::detached);
    }

    // The read loop uses members of this object, so it must finish before they go. Closing the
    // inbox lets its receive return empty; restart() is needed because run() on a stopped
    // io_context returns at once.
    ~Harness() {
        transport->CloseInbox();
        io.restart();
        io.run();
    }

    // The gateway's answer to a request carrying `key`; Reply() delivers one message.
    std::function<void(const std::string& key)> Answer;
    void Reply(const gp::Message& message) { transport->Deliver(RithmicFraming::Encode(message)); }

    template <class T>
    T Run(asio::awaitable<T> operation) {
        // The test's own thread drives the io_context, one handler at a time, until the future is
        // ready. run_one() blocks while nothing is due, so a pending time-out is waited for
        // without spinning. A failure of the operation is stored in the future and rethrown by
        // get().
        auto done = asio::co_spawn(io, std::move(operation), asio::use_future);
        while (done.wait_for(0s) != std::future_status::ready) io.run_one();
        // Placed before get(), so it also happens when get() is about to throw, and `raised` is up
        // to date either way.
        io.poll();  // let the read loop take what is still in flight
        return done.get();
    }

    // Sends `request` and marks when its caller resumes.
    asio::awaitable<RithmicReplies> Request(gp::Message& request, int replyTemplate, std::stop_token token = {}) {
        // The request is passed by reference and gets its key written into it, so it must outlive
        // the operation. Run() ensures that by blocking until the end.
        RithmicReplies replies = co_await requests.RequestAsync(request, replyTemplate, token);
        // Reached only when the request completes; a failure leaves the coroutine at the line
        // above. The flag is never reset, so only the first completed request of a Harness is
        // measured.
        callerResumed_ = true;
        co_return replies;
    }

    // True when the key of `request` no longer finds a waiting request.
    bool KeyGone(const gp::Message& request) {
        // The probe is a real final reply: a request still waiting under this key would take it
        // and make the result false. Call this only after the request has ended, since it would
        // otherwise complete it.
        const std::optional<std::string> key = RithmicFields::UserMessage(request);
        // Without this a request that never got a key would pass, because an empty key finds
        // nothing either.
        EXPECT_TRUE(key.has_value());
        return !requests.TryComplete(Message(313, {"0"}, key.value_or("")), 313);
    }

    // Declared first so that it is destroyed last: the transport is built on its executor.
    asio::io_context io;
    std::shared_ptr<MemoryTransport> transport = std::make_shared<MemoryTransport>(io.get_executor());
    RithmicRequests requests;
    std::vector<std::shared_ptr<const gp::Message>> raised;  // what the plant raises to its listeners
    // Counts callers that ran on inside TryComplete, on the read loop's own stack. The scripted
    // cases expect zero, meaning a slow caller cannot hold up the reading of frames.
    int inlineResumes = 0;

private:
    asio::awaitable<void> ReadLoop() {
        while (std::optional<std::vector<std::uint8_t>> frame = co_await transport->ReceiveAsync({})) {
            std::shared_ptr<const gp::Message> message = RithmicFraming::Decode(*frame);
            if (!message) continue;
            // Comparing the flag before and after the call detects an inline resume. It works
            // because the tests that use Request() run `io` on one thread, so nothing else can
            // change the flag in between.
            const bool before = callerResumed_;
            // False means that no waiting request took the message, so it goes to the listeners. A
            // keyed reply of the wrong template still counts as taken: it is dropped by its
            // request and not raised.
            if (!requests.TryComplete(message, RithmicFields::TemplateId(*message))) raised.push_back(message);
            if (!before && callerResumed_) ++inlineResumes;
        }
    }

    bool callerResumed_ = false;
};

// One scripted answer. Without codes it is a part, or a bare reject for template 75; with `Keyed`
// false it carries no user_msg, like a streamed update.
struct Reply {
    int Template;
    std::vector<std::string> Codes = {};
    bool Keyed = true;
};

// The brackets keep the boundaries between parts visible: {"3", "x"} gives "[3][x]" while {"3x"}
// gives "[3x]".
std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += "[" + p + "]";
    return out;
}

}  // namespace

TEST(RithmicRequestsTest, ScriptedRepliesCompleteOrFailTheRequest) {
    // `Result` is compared only when the request completes, `Error` and `Codes` only when it
    // fails; `Raised` is checked in both outcomes.
    struct Case {
        const char* Name;
        int Expected;
        std::vector<Reply> Replies;
        std::vector<int> Result;
        std::string Error = "";
        std::vector<std::string> Codes = {};
        int Raised = 0;
    };
    // The first code decides the end: "0" completes, "7" completes with nothing even after parts,
    // and another code fails. For 203 the closing message is not kept, so four messages give three
    // results; for 313 the closing message is itself the result.
    const Case cases[] = {
        {"a reject", 313, {{75, {"3", "cuenta no valida"}}}, {}, "Rithmic rechazo la peticion: 3, cuenta no valida",
         {"3", "cuenta no valida"}},
        {"a reject without codes", 313, {{75}}, {}, "Rithmic rechazo la peticion: "},
        {"0 on a template whose final reply is data", 313, {{313, {"0"}}}, {313}},
        {"0 after parts of a template whose final reply is not data", 203,
         {{203}, {203}, {203}, {203, {"0"}}}, {203, 203, 203}},
        {"7 after parts", 203, {{203}, {203}, {203, {"7"}}}, {}},
        {"7 on a template whose final reply is data", 313, {{313, {"7"}}}, {}},
        {"an error code with its explanation", 313, {{313, {"5", "sin permiso"}}}, {},
         "Rithmic devolvio un error: 5 | sin permiso", {"5", "sin permiso"}},
        {"a part of another template is dropped", 203, {{207}, {203}, {203, {"0"}}}, {203}},
        {"a final reply of another template completes with the parts so far", 203, {{203}, {101, {"0"}}}, {203}},
        {"a data-final template that is not the one expected is not kept", 11, {{313, {"0"}}}, {}},
        {"a reply after the final one is raised", 313, {{313, {"0"}}, {313, {"0"}}}, {313}, "", {}, 1},
        {"a streamed update without key is raised", 101, {{150, {}, false}, {101, {"0"}}}, {}, "", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Harness plant;
        // The whole script is delivered from within the send hook, so a reply may already be
        // queued while the request is still being written.
        plant.Answer = [&](const std::string& key) {
            for (const Reply& r : c.Replies)
                plant.Reply(*Message(r.Template, r.Codes, r.Keyed ? std::optional<std::string>(key) : std::nullopt));
        };
        std::unique_ptr<gp::Message> request = RequestFor(c.Expected);
        try {
            const RithmicReplies replies = plant.Run(plant.Request(*request, c.Expected));
            // Catches a case that should have failed but completed. The opposite mistake shows in
            // the handler below, where the text of an unexpected failure is compared with an empty
            // `Error`.
            EXPECT_EQ(c.Error, "") << "completed instead of failing";
            EXPECT_EQ(Templates(replies), c.Result);
        } catch (const RithmicException& e) {
            EXPECT_EQ(e.what(), c.Error);
            EXPECT_EQ(Joined(e.Codes()), Joined(c.Codes));
        }
        EXPECT_EQ(plant.raised.size(), static_cast<std::size_t>(c.Raised));
        EXPECT_EQ(plant.inlineResumes, 0);
        EXPECT_TRUE(plant.KeyGone(*request));
    }
}

TEST(RithmicRequestsTest, EachRequestCarriesOneFreshKeyInUserMsg) {
    Harness plant;
    std::vector<std::string> keys;
    plant.Answer = [&](const std::string& key) {
        keys.push_back(key);
        plant.Reply(*Message(313, {"0"}, key));
    };
    rti::RequestNewOrder first, second;
    first.set_template_id(312);
    second.set_template_id(312);
    plant.Run(plant.Request(first, 313));
    plant.Run(plant.Request(second, 313));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_NE(keys[0], keys[1]);
    for (const std::string& key : keys) {
        ASSERT_EQ(key.size(), 36u);
        // The expected form is the usual UUID text: 32 lower-case hexadecimal digits in groups of
        // 8, 4, 4, 4 and 12, plus four hyphens, 36 characters in all.
        for (std::size_t i = 0; i < key.size(); ++i) {
            if (i == 8 || i == 13 || i == 18 || i == 23)
                EXPECT_EQ(key[i], '-');
            else
                EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(key[i])) || (key[i] >= 'a' && key[i] <= 'f')) << key;
        }
    }
    // The key is written into the caller's own request object, once, and is the same one the
    // gateway saw.
    EXPECT_EQ(first.user_msg_size(), 1);
    EXPECT_EQ(first.user_msg(0), keys[0]);
}

TEST(RithmicRequestsTest, ConcurrentRequestsNeverShareAKeyNorTheirReplies) {
    // Fifty orders on three threads; the gateway answers all of them at once, in reverse order,
    // each reply naming the order it answers in basket_id.
    constexpr int count = 50;
    Harness plant;
    std::mutex gatewayMutex;
    std::vector<std::string> keys;
    std::vector<std::shared_ptr<rti::RequestNewOrder>> waiting;
    // Replaces the hook set by the Harness, so `Answer` plays no part here. The whole request is
    // needed because its user_tag goes back in the reply.
    plant.transport->OnSend = [&](const std::vector<std::uint8_t>& frame) {
        const auto request = std::dynamic_pointer_cast<rti::RequestNewOrder>(RithmicFraming::Decode(frame));
        // Any of the three threads may be sending, so the two lists are touched under the lock.
        std::lock_guard lock(gatewayMutex);
        keys.push_back(request->user_msg(0));
        waiting.push_back(request);
        // Nothing is answered until the fiftieth order is in. Answering backwards then means that
        // matching replies by arrival instead of by key would give the first order the basket of
        // the last.
        if (static_cast<int>(waiting.size()) < count) return;
        for (auto it = waiting.rbegin(); it != waiting.rend(); ++it) {
            rti::ResponseNewOrder reply;
            reply.set_template_id(313);
            reply.add_user_msg((*it)->user_msg(0));
            reply.add_rp_code("0");
            reply.set_basket_id((*it)->user_tag());
            plant.Reply(reply);
        }
        waiting.clear();
    };
    // Keeps run() from returning in the threads for lack of work before the orders are spawned.
    auto work = asio::make_work_guard(plant.io);
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) threads.emplace_back([&] { plant.io.run(); });
    // Sized once up front: the running operations hold references to the elements, which a growing
    // vector would move.
    std::vector<rti::RequestNewOrder> orders(count);
    std::vector<std::future<RithmicReplies>> results;
    for (int i = 0; i < count; ++i) {
        orders[i].set_template_id(312);
        orders[i].set_user_tag("orden-" + std::to_string(i));
        // Calls the core directly instead of Request(), whose resume flag is a plain bool and not
        // meant for three threads.
        results.push_back(asio::co_spawn(plant.io, plant.requests.RequestAsync(orders[i], 313, {}), asio::use_future));
    }
    for (int i = 0; i < count; ++i) {
        const RithmicReplies replies = results[i].get();
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(dynamic_cast<const rti::ResponseNewOrder&>(*replies[0]).basket_id(), "orden-" + std::to_string(i));
    }
    // The guard goes first, then the inbox closes so the read loop ends; only then can run()
    // return and the joins finish. After the joins `keys` and `raised` can be read without a lock.
    work.reset();
    plant.transport->CloseInbox();
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), static_cast<std::size_t>(count));
    EXPECT_TRUE(plant.raised.empty());
}

TEST(RithmicRequestsTest, NoFinalReplyWithinTheTimeoutFailsWithTheTemplate) {
    RithmicTiming timing;
    timing.RequestTimeout = 50ms;
    Harness plant(timing);
    plant.Answer = [&](const std::string& key) { plant.Reply(*Message(313, {}, key)); };  // a part, never the end
    rti::RequestNewOrder order;
    order.set_template_id(312);
    try {
        plant.Run(plant.Request(order, 313));
        ADD_FAILURE() << "no time-out";
    } catch (const RithmicException& e) {
        EXPECT_STREQ(e.what(), "Rithmic no respondio a tiempo (plantilla 313)");
        EXPECT_TRUE(e.Codes().empty());
    }
    EXPECT_TRUE(plant.KeyGone(order));

    // A reply that arrives after the time-out finds no request and is raised.
    plant.Reply(*Message(313, {"0"}, order.user_msg(0)));
    // Nothing is being awaited any more, so the read loop is run by hand. The count is one because
    // the earlier part was taken by its request.
    plant.io.poll();
    EXPECT_EQ(plant.raised.size(), 1u);
}

TEST(RithmicRequestsTest, TheCallersCancellationStaysACancellation) {
    Harness plant;
    std::stop_source caller;
    plant.Answer = [&](const std::string&) { caller.request_stop(); };  // cancelled during its write
    rti::RequestNewOrder order;
    order.set_template_id(312);
    EXPECT_THROW(plant.Run(plant.Request(order, 313, caller.get_token())), OperationCanceledError);
    EXPECT_TRUE(plant.KeyGone(order));
    EXPECT_FALSE(plant.transport->WriteCutShort());  // the connection, shared by other requests, stays

    rti::RequestNewOrder early;  // cancelled before it is sent
    early.set_template_id(312);
    EXPECT_THROW(plant.Run(plant.Request(early, 313, caller.get_token())), OperationCanceledError);
    EXPECT_TRUE(plant.KeyGone(early));
    // Still one frame, the first order's: the second was stopped before reaching the transport,
    // though it already had its key.
    EXPECT_EQ(plant.transport->Sent().size(), 1u);
}

TEST(RithmicRequestsTest, FailAllFailsEveryWaitingRequest) {
    Harness plant;
    rti::RequestNewOrder first, second;
    first.set_template_id(312);
    second.set_template_id(312);
    auto a = asio::co_spawn(plant.io, plant.requests.RequestAsync(first, 313, {}), asio::use_future);
    auto b = asio::co_spawn(plant.io, plant.requests.RequestAsync(second, 313, {}), asio::use_future);
    // Runs both operations until they wait for a reply, which never comes because no `Answer` is
    // set. FailAll must find them already waiting, and the later poll() lets them resume with the
    // failure.
    plant.io.poll();
    ASSERT_EQ(plant.transport->Sent().size(), 2u);
    plant.requests.FailAll(std::make_exception_ptr(RithmicException("Se perdio la conexion con Rithmic")));
    plant.io.poll();
    // Each caller gets the failure through its own future; one result does not stand for the
    // other.
    for (auto* result : {&a, &b}) {
        try {
            result->get();
            ADD_FAILURE() << "completed";
        } catch (const RithmicException& e) {
            EXPECT_STREQ(e.what(), "Se perdio la conexion con Rithmic");
        }
    }
    EXPECT_TRUE(plant.KeyGone(first));
    EXPECT_TRUE(plant.KeyGone(second));
}

TEST(RithmicRequestsTest, WithoutATransportOrWithAFailingOneTheRequestFailsAtOnce) {
    Harness unconnected({}, false);
    rti::RequestNewOrder order;
    order.set_template_id(312);
    try {
        unconnected.Run(unconnected.Request(order, 313));
        ADD_FAILURE() << "sent without a transport";
    } catch (const RithmicException& e) {
        EXPECT_STREQ(e.what(), "No hay conexion con Rithmic");
    }
    EXPECT_TRUE(unconnected.KeyGone(order));

    Harness broken;
    // Set before the request runs, so the failure strikes in the send itself and its key must be
    // withdrawn on that path too.
    broken.transport->SendFailure =
        std::make_exception_ptr(boost::system::system_error(asio::error::broken_pipe));
    rti::RequestNewOrder other;
    other.set_template_id(312);
    try {
        broken.Run(broken.Request(other, 313));
        ADD_FAILURE() << "sent through a broken transport";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), asio::error::broken_pipe);  // the transport's failure, unchanged
    }
    EXPECT_TRUE(broken.KeyGone(other));
}
