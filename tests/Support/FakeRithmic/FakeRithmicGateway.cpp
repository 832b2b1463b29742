/*
 * Runs a scripted gateway on the loopback interface that speaks protobuf messages over TLS
 * WebSockets, on one server thread with coroutines per connection. A request goes from the read
 * loop into Handle, which logs it, may hold or delay it, and answers from a copy of the script;
 * answers and streamed messages pass through a queue per connection with one writer. Orders, fills
 * and the position are kept as state, so that later requests and replays agree with what was sent
 * before. The test's threads share the script, the log and that state with the server under one
 * mutex, and reach connections only by posting work to the server's thread.
 */
#include "Support/FakeRithmic/FakeRithmicGateway.h"

#include <algorithm>
#include <deque>
#include <future>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <google/protobuf/message.h>

#include "Rithmic/RithmicFields.h"
#include "Rithmic/RithmicFraming.h"
#include "Rithmic/Rti/forced_logout.pb.h"
#include "Rithmic/Rti/reject.pb.h"
#include "Rithmic/Rti/request_front_month_contract.pb.h"
#include "Rithmic/Rti/request_login.pb.h"
#include "Rithmic/Rti/request_market_data_update.pb.h"
#include "Rithmic/Rti/request_modify_order.pb.h"
#include "Rithmic/Rti/request_new_order.pb.h"
#include "Rithmic/Rti/request_cancel_order.pb.h"
#include "Rithmic/Rti/request_time_bar_replay.pb.h"
#include "Rithmic/Rti/response_account_list.pb.h"
#include "Rithmic/Rti/response_front_month_contract.pb.h"
#include "Rithmic/Rti/response_heartbeat.pb.h"
#include "Rithmic/Rti/response_login.pb.h"
#include "Rithmic/Rti/response_login_info.pb.h"
#include "Rithmic/Rti/response_logout.pb.h"
#include "Rithmic/Rti/response_new_order.pb.h"
#include "Rithmic/Rti/response_time_bar_replay.pb.h"
#include "Rithmic/Rti/response_trade_routes.pb.h"
#include "Rithmic/RithmicTemplates.h"

namespace vc::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
namespace gp = google::protobuf;
using rithmic::RithmicFields;
using rithmic::RithmicFraming;
using rithmic::RithmicTemplates;

namespace {

// One entry of a connection's write queue. Closing and dropping are entries as well, so that they
// take effect after the frames queued before them.
struct Outgoing {
    enum class Kind { Frame, Close, Drop } What = Kind::Frame;
    std::vector<std::vector<std::uint8_t>> Fragments;  // one: a whole message
};

// A reply of `templateId` echoing `key`, with `codes` as rp_code (none: a part).
std::unique_ptr<gp::Message> NewReply(int templateId, const std::optional<std::string>& key,
                                      const std::vector<std::string>& codes = {}) {
    // New() hands over a message that the caller owns. The id must be one that has a message type,
    // as Prototype is dereferenced unchecked here, unlike in the default case of Handle.
    std::unique_ptr<gp::Message> reply(RithmicTemplates::Prototype(templateId)->New());
    // The concrete type is unknown here, so the id is set through reflection.
    reply->GetReflection()->SetInt32(reply.get(), reply->GetDescriptor()->FindFieldByName("template_id"), templateId);
    if (key) RithmicFields::SetUserMessage(*reply, *key);
    // A type without an rp_code list just goes out without codes.
    if (auto list = RithmicFields::Repeated(*reply, "rp_code"))
        for (const std::string& code : codes) list->Add(code);
    return reply;
}

// For A and B the result is 'A', 'B': the first name opens with a quote alone and the later ones
// with a comma before it. An empty list gives an empty string.
std::string Quoted(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "'" : ", '") + name + "'";
    return out;
}

}  // namespace

// Two rules guard this state. Connections and their fields belong to the server's thread and need
// no lock; the members declared after Mutex are guarded by it, except for Sessions. Methods whose
// names end in Locked expect the caller to hold Mutex, which is not recursive, so they must not be
// called together with those that take it themselves, such as Broadcast, StreamTo and NotifyOrder.
struct FakeRithmicGateway::Impl {
    using Stream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

    struct Session : std::enable_shared_from_this<Session> {
        Session(asio::ip::tcp::socket socket, ssl::context& tls) : Socket(std::move(socket), tls) {}
        Stream Socket;
        // Stays 0 until a login request names the plant, so anything received before that is
        // logged under 0.
        int Infra = 0;
        bool LoggedIn = false;
        // True from the end of the WebSocket handshake until a read fails or the connection is
        // dropped; frames for a connection that is not open are discarded.
        bool Open = false;
        std::deque<Outgoing> Queue;
        // Set while a Write coroutine is at work on the queue. A WebSocket stream allows one write
        // at a time, so a second writer must not start.
        bool Writing = false;
    };

    // Comes before the acceptor, which is constructed from it, and so also outlives it.
    asio::io_context Io;
    ssl::context Tls{ssl::context::tls_server};
    asio::ip::tcp::acceptor Acceptor{Io};
    std::thread Thread;

    mutable std::mutex Mutex;
    // More than fixed settings: Rules.Book holds the working orders, and requests and fills change
    // it as the test runs.
    Script Rules;
    std::vector<std::pair<int, MessagePtr>> Log;
    std::function<void(int, const MessagePtr&)> Callback;
    // Counts the logins that were accepted, not the attempts.
    std::map<int, int> LoginCounts;
    std::vector<std::pair<int, std::string>> Closes;
    std::vector<std::weak_ptr<Session>> Sessions;  // touched on the server's thread only
    int LastBasket = 0;
    int LastFill = 0;
    std::map<std::string, rti::RithmicOrderNotification> Placed;  // every accepted new order by basket id
    std::vector<rti::RithmicOrderNotification> EndedOrders;       // in the order they ended
    std::set<int> HeldPlants;
    struct HeldRequest {
        int Infra = 0;
        // Weak, so that a held request does not keep a connection alive after the client has gone.
        std::weak_ptr<Session> Client;
        std::shared_ptr<gp::Message> Request;
    };
    std::vector<HeldRequest> HeldLoginRequests;
    std::set<int> HeldTemplates;
    std::vector<HeldRequest> HeldRequestList;  // requests of the held templates, in the order they came
    std::set<int> QuietPlants;               // plants whose streamed messages wait
    // Kept encoded, with their plant. The connections are looked up on release, so one that logs
    // in meanwhile gets them too.
    std::vector<std::pair<int, Outgoing>> HeldFrames;
    PositionState Holding;  // the contract's position (KeepsPosition)

    // Takes the held requests that match out of `list` and answers them, in order, on the server's
    // thread.
    template <class Match>
    void AnswerHeldLocked(std::vector<HeldRequest>& list, Match match) {
        // The predicate moves each match out just before erase_if removes it, which keeps the
        // order of arrival.
        std::vector<HeldRequest> held;
        std::erase_if(list, [&](HeldRequest& request) {
            if (!match(request)) return false;
            held.push_back(std::move(request));
            return true;
        });
        // Posted rather than called, because Handle takes Mutex, which the caller holds now, and
        // because connections may be touched on the server's thread only.
        asio::post(Io, [this, held = std::move(held)] {
            for (const HeldRequest& request : held)
                if (const auto session = request.Client.lock(); session && session->Open)
                    Handle(*session, request.Request, true);
        });
    }
    // Those still waiting for a connection that is open.
    template <class Match>
    static int CountHeldLocked(const std::vector<HeldRequest>& list, Match match) {
        return static_cast<int>(std::count_if(list.begin(), list.end(), [&](const HeldRequest& request) {
            return match(request) && !request.Client.expired();
        }));
    }

    // The update of the contract's position as the fake sends it.
    rti::InstrumentPnLPositionUpdate PositionUpdateLocked() const {
        rti::InstrumentPnLPositionUpdate update = FakeRithmicGateway::Position(Holding);
        // Clearing leaves the counts absent from the message, which a client can tell from counts
        // of 0.
        if (Rules.LeavesFillCountsOut) {
            update.clear_fill_buy_qty();
            update.clear_fill_sell_qty();
        }
        return update;
    }

    // One execution of a booked or placed order (FakeRithmicGateway::Execute).
    Execution ExecuteLocked(const std::string& basketId, int size, double price, const std::string& fillId, int ssboe,
                            int usecs) {
        Execution execution;
        rti::ExchangeOrderNotification& fill = execution.Fill;
        fill = FakeRithmicGateway::ExchangeNotification(rti::ExchangeOrderNotification::FILL);
        fill.set_basket_id(basketId);
        fill.set_fill_size(size);
        fill.set_fill_price(price);
        fill.set_ssboe(ssboe);
        fill.set_usecs(usecs);
        // The counter moves only when no id is given, so generated ids run F1, F2 and so on,
        // whatever explicit ids come between.
        fill.set_fill_id(fillId.empty() ? "F" + std::to_string(++LastFill) : fillId);
        auto& book = Rules.Book;
        const auto booked = std::find_if(book.begin(), book.end(), [&](const auto& o) { return o.basket_id() == basketId; });
        const auto placed = Placed.find(basketId);
        // The book goes first because a modification changes only the booked copy, so the one in
        // Placed may be behind.
        rti::RithmicOrderNotification* order = booked != book.end() ? &*booked
                                               : placed != Placed.end() ? &placed->second
                                                                               : nullptr;
        // For an unknown basket the fill still comes back with its own size, price and id, but
        // without totals, and the position does not move.
        if (!order) return execution;
        if (order->has_user_tag()) fill.set_user_tag(order->user_tag());
        fill.set_transaction_type(static_cast<rti::ExchangeOrderNotification::TransactionType>(order->transaction_type()));
        const int filled = order->total_fill_size() + size;
        // The average is weighted by size: after 2 filled at 100, one more at 103 gives (100 * 2 +
        // 103) / 3 = 101.
        order->set_avg_fill_price((order->avg_fill_price() * order->total_fill_size() + price * size) / filled);
        order->set_total_fill_size(filled);
        // An unfilled size of 0 is read as not set, and the quantity takes its place: an order of
        // 5 scripted without it has 3 left after a fill of 2. A fill larger than the rest stops at
        // 0.
        const int left = std::max(0, (order->total_unfilled_size() != 0 ? order->total_unfilled_size() : order->quantity()) - size);
        order->set_total_unfilled_size(left);
        fill.set_total_fill_size(filled);
        fill.set_total_unfilled_size(left);
        fill.set_avg_fill_price(order->avg_fill_price());
        // Read now, because ending a booked order erases it from the book and leaves `order`
        // dangling.
        const bool buy = order->transaction_type() == rti::RithmicOrderNotification::BUY;
        if (booked != book.end()) {
            // Brings the other copy up to date, so that it shows the partial fill as well; a
            // completed order is then taken out of the book.
            Placed[basketId] = *booked;
            if (left == 0) EndBookedLocked(basketId, "complete", "Fill");
        } else if (left == 0) {
            EndLocked(*order, "complete", "Fill");
        }
        // The position is attached only when the script keeps one; an empty Position tells the
        // callers to send no update.
        if (Rules.KeepsPosition) {
            ApplyToPositionLocked(buy, size, price);
            execution.Position = PositionUpdateLocked();
        }
        return execution;
    }

    // To every logged-in connection of the plant.
    void Broadcast(int infra, const gp::Message& message) {
        Outgoing item;
        item.Fragments.push_back(RithmicFraming::Encode(message));
        StreamTo(infra, std::move(item));
    }

    // A streamed message to every logged-in connection of the plant, or kept while the plant's
    // messages are held. On the server's thread.
    void StreamTo(int infra, Outgoing item) {
        {
            // The lock covers only the check and the keeping. Replies to requests do not pass
            // through here, so holding a plant's messages does not hold up its answers.
            std::lock_guard lock(Mutex);
            if (QuietPlants.count(infra)) {
                HeldFrames.emplace_back(infra, std::move(item));
                return;
            }
        }
        // Each connection gets its own copy of the item, since its writer consumes it
        // independently of the others.
        for (const auto& weak : Sessions)
            if (auto s = weak.lock(); s && s->Open && s->LoggedIn && s->Infra == infra) Enqueue(s, item);
    }

    // An order update of the subscription, to every logged-in order-plant connection.
    void NotifyOrder(const rti::RithmicOrderNotification& order, rti::ExchangeOrderNotification::NotifyType type,
                     const std::string& status) {
        rti::ExchangeOrderNotification update = FakeRithmicGateway::ExchangeNotification(type);
        update.set_basket_id(order.basket_id());
        if (order.has_user_tag()) update.set_user_tag(order.user_tag());
        update.set_status(status);
        update.set_transaction_type(static_cast<rti::ExchangeOrderNotification::TransactionType>(order.transaction_type()));
        update.set_quantity(order.quantity());
        update.set_total_unfilled_size(order.total_unfilled_size());
        Outgoing item;
        item.Fragments.push_back(RithmicFraming::Encode(update));
        StreamTo(2, std::move(item));
    }

    // The order's last state, now ended with `status` and `reason`: replayed after the book.
    void EndLocked(rti::RithmicOrderNotification order, const std::string& status, const std::string& reason) {
        // `order` is a copy on purpose: callers pass the element of Placed that is overwritten
        // below.
        order.set_notify_type(rti::RithmicOrderNotification::COMPLETE);
        order.set_status(status);
        order.set_completion_reason(reason);
        Placed[order.basket_id()] = order;
        EndedOrders.push_back(std::move(order));
    }

    // A working order that ends: out of the book (nothing when it is not there).
    bool EndBookedLocked(const std::string& basketId, const std::string& status, const std::string& reason) {
        auto& book = Rules.Book;
        const auto it = std::find_if(book.begin(), book.end(), [&](const auto& o) { return o.basket_id() == basketId; });
        if (it == book.end()) return false;
        // Copied before the erase, which would invalidate the iterator.
        rti::RithmicOrderNotification order = *it;
        book.erase(it);
        EndLocked(std::move(order), status, reason);
        return true;
    }

    // Applies one fill to the net position; the size is positive and `buy` gives the direction.
    // For example, long 2 at 100 and selling 3 at 101 closes 2 for a gain of 1 point each, times
    // the point value, and leaves short 1 at 101.
    void ApplyToPositionLocked(bool buy, int size, double price) {
        PositionState& p = Holding;
        const int fill = buy ? size : -size;
        (buy ? p.Bought : p.Sold) += size;
        if (p.Net != 0 && (p.Net > 0) != (fill > 0)) {
            // Only the part that offsets the open position makes a profit or loss; whatever
            // exceeds it opens the other side.
            const int closed = std::min(size, std::abs(p.Net));
            p.ClosedPnl += (price - p.Average) * (p.Net > 0 ? 1 : -1) * closed * Rules.PointValue;
            p.Net += fill;
            // Flat resets the average, and a flip takes the price of the fill. A position that was
            // only reduced keeps its average.
            if (p.Net == 0)
                p.Average = 0;
            else if ((p.Net > 0) == (fill > 0))
                p.Average = price;
        } else {
            // Opening or adding weights by size: long 1 at 100 and buying 3 at 104 gives (104 * 3
            // + 100 * 1) / 4 = 103. From flat, the second term is 0 and the average is the fill
            // price.
            p.Average = (price * size + p.Average * std::abs(p.Net)) / (size + std::abs(p.Net));
            p.Net += fill;
        }
    }

    void Start(const TestCertificate& certificate) {
        Tls.use_certificate_chain(asio::buffer(certificate.CertificatePem));
        Tls.use_private_key(asio::buffer(certificate.KeyPem), ssl::context::pem);
        // Port 0 lets the system choose a free port, so gateways running side by side do not
        // clash; Port() reads the choice back.
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        Acceptor.open(endpoint.protocol());
        Acceptor.set_option(asio::socket_base::reuse_address(true));
        Acceptor.bind(endpoint);
        // Listening starts before the constructor returns, so a client may connect at once even if
        // the server's thread has not run yet.
        Acceptor.listen();
        // Spawned before the thread starts, because run() returns immediately when there is no
        // work.
        asio::co_spawn(Io, Accept(this), asio::detached);
        Thread = std::thread([this] { Io.run(); });
    }

    static asio::awaitable<void> Accept(Impl* self) {
        for (;;) {
            boost::system::error_code error;
            // redirect_error puts a failure into `error` instead of throwing, here and in the
            // other socket operations; a failed accept ends the loop for good.
            asio::ip::tcp::socket socket = co_await self->Acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
            if (error) co_return;
            // Small frames go out without waiting to be joined with later ones. A failure here is
            // ignored.
            socket.set_option(asio::ip::tcp::no_delay(true), error);
            auto session = std::make_shared<Session>(std::move(socket), self->Tls);
            // Kept as a weak pointer: the Serve coroutine, and a writer while there is one, own
            // the connection, so it goes away when they finish.
            self->Sessions.push_back(session);
            asio::co_spawn(self->Io, Serve(self, session), asio::detached);
        }
    }

    static asio::awaitable<void> Serve(Impl* self, std::shared_ptr<Session> session) {
        boost::system::error_code error;
        // The TLS handshake has to be complete before the WebSocket one can run over it; a client
        // that fails either is dropped without entering the log.
        co_await session->Socket.next_layer().async_handshake(ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, error));
        if (error) co_return;
        co_await session->Socket.async_accept(asio::redirect_error(asio::use_awaitable, error));
        if (error) co_return;
        session->Socket.binary(true);
        // The limit is 64 * 2^20 bytes, that is 64 MiB per message.
        session->Socket.read_message_max(64u << 20);
        session->Open = true;
        for (;;) {
            beast::flat_buffer buffer;
            co_await session->Socket.async_read(buffer, asio::redirect_error(asio::use_awaitable, error));
            if (error) {
                // Only an end through the closing handshake carries a code and a reason; a
                // connection that just breaks leaves no entry.
                if (error == websocket::error::closed) {
                    std::lock_guard lock(self->Mutex);
                    self->Closes.emplace_back(session->Socket.reason().code, std::string(session->Socket.reason().reason.data(), session->Socket.reason().reason.size()));
                }
                break;
            }
            const auto* bytes = static_cast<const std::uint8_t*>(buffer.data().data());
            std::shared_ptr<gp::Message> message;
            try {
                message = RithmicFraming::Decode(std::span<const std::uint8_t>(bytes, buffer.size()));
            } catch (...) {
            }
            // Bytes that do not decode are skipped without a log entry or an answer, and the
            // connection stays open.
            if (!message) continue;
            // Not a coroutine, so one message is dealt with, up to queueing its answers, before
            // the next is read.
            self->Handle(*session, message);
        }
        session->Open = false;
    }

    void Enqueue(const std::shared_ptr<Session>& session, Outgoing item) {
        session->Queue.push_back(std::move(item));
        if (session->Writing) return;
        // Set before the spawn, so that a second item queued before the writer gets going does not
        // start another one.
        session->Writing = true;
        asio::co_spawn(Io, Write(this, session), asio::detached);
    }

    static asio::awaitable<void> Write(Impl* self, std::shared_ptr<Session> session) {
        // Items queued during a write are taken in the same run, in order, since the queue is
        // looked at again after each one.
        while (!session->Queue.empty()) {
            Outgoing item = std::move(session->Queue.front());
            session->Queue.pop_front();
            boost::system::error_code error;
            switch (item.What) {
                case Outgoing::Kind::Frame:
                    // This break leaves the switch only: the frame is thrown away and the loop
                    // goes on with the next item.
                    if (!session->Open) break;
                    if (item.Fragments.size() == 1) {
                        co_await session->Socket.async_write(asio::buffer(item.Fragments.front()),
                                                             asio::redirect_error(asio::use_awaitable, error));
                    } else {
                        // Without automatic fragmenting, each async_write_some below sends one
                        // WebSocket frame with exactly the piece given; the final flag is true for
                        // the last one only.
                        session->Socket.auto_fragment(false);
                        for (std::size_t i = 0; i < item.Fragments.size() && !error; ++i)
                            co_await session->Socket.async_write_some(i + 1 == item.Fragments.size(), asio::buffer(item.Fragments[i]),
                                                                      asio::redirect_error(asio::use_awaitable, error));
                        session->Socket.auto_fragment(true);
                    }
                    break;
                case Outgoing::Kind::Close:
                    if (session->Open)
                        co_await session->Socket.async_close(websocket::close_code::normal,
                                                             asio::redirect_error(asio::use_awaitable, error));
                    break;
                case Outgoing::Kind::Drop:
                    // Closes the TCP socket underneath, with neither a TLS nor a WebSocket
                    // farewell, so the client sees the connection break.
                    beast::get_lowest_layer(session->Socket).socket().close(error);
                    session->Open = false;
                    break;
            }
        }
        // Nothing suspends between the empty check and this line, so on the single thread no item
        // can slip into the queue and be left without a writer.
        session->Writing = false;
    }

    void Reply(Session& session, const gp::Message& message) {
        Outgoing item;
        item.Fragments.push_back(RithmicFraming::Encode(message));
        // Looks up the owning pointer for the reference, because the writer must keep the
        // connection alive while it sends. A connection is listed once, so the item is moved at
        // most once.
        for (const auto& weak : Sessions)
            if (auto s = weak.lock(); s.get() == &session) Enqueue(s, std::move(item));
    }

    std::shared_ptr<Session> Find(Session& session) const {
        for (const auto& weak : Sessions)
            if (auto s = weak.lock(); s.get() == &session) return s;
        return nullptr;
    }

    // `recorded`: a held login answered on its release, or a slow answer, already in the log.
    void Handle(Session& session, const std::shared_ptr<gp::Message>& message, bool recorded = false) {
        const int templateId = RithmicFields::TemplateId(*message);
        // Done before the message is logged, so that the login itself already counts under its
        // plant.
        if (templateId == 10) session.Infra = static_cast<int>(static_cast<const rti::RequestLogin&>(*message).infra_type());
        std::function<void(int, const MessagePtr&)> callback;
        Script rules;
        {
            std::lock_guard lock(Mutex);
            if (!recorded) Log.emplace_back(session.Infra, message);
            callback = recorded ? nullptr : Callback;
            // The answers below work from this copy, without the lock, so script functions such as
            // Bars may call the gateway. Changes to orders go to the member Rules instead, under a
            // new lock.
            rules = Rules;
            // Applies to a released login too, so the plant must be taken out of HeldPlants before
            // its logins are answered. A held message is in the log but is not passed to the
            // callback, either now or on release.
            if (templateId == 10 && HeldPlants.count(session.Infra)) {
                HeldLoginRequests.push_back({session.Infra, Find(session), message});
                return;
            }
            // A released request has `recorded` set and gets past this even if its template has
            // been held again meanwhile.
            if (!recorded && HeldTemplates.count(templateId)) {
                HeldRequestList.push_back({session.Infra, Find(session), message});
                return;
            }
        }
        // Called without the lock, so that the callback may use methods that take it, such as Edit
        // or Received.
        if (callback) callback(session.Infra, message);
        // The delayed pass comes back with `recorded` set, which keeps it from being delayed
        // again.
        if (const auto slow = rules.Delays.find(templateId); !recorded && slow != rules.Delays.end()) {
            asio::co_spawn(Io, Later(this, Find(session), message, slow->second), asio::detached);
            return;
        }
        // The client's own mark on the request. Answers echo it so that the client can match them.
        const std::optional<std::string> key = RithmicFields::UserMessage(*message);

        // Checked ahead of the login handling, so a login can be met with a reject as well.
        if (key && rules.Rejected.count(templateId)) {
            Reply(session, *NewReply(75, key, {"5", "no permitido"}));
            return;
        }
        if (templateId == 10) {
            if (!key) return;
            const auto& login = static_cast<const rti::RequestLogin&>(*message);
            const auto it = rules.Logins.find(session.Infra);
            const Login answer = it == rules.Logins.end() ? Login::Normal : it->second;
            // The connection stays open and logged out, which lets a test reach the client's own
            // time limit.
            if (answer == Login::Silence) return;
            if (answer == Login::Error) {
                Reply(session, *NewReply(11, key, {"3", "permission denied"}));
                return;
            }
            const auto& valid = rules.ValidSystems;
            // The refusal lists the accepted names in its text; for A and B it ends in ['A', 'B'].
            if (std::find(valid.begin(), valid.end(), login.system_name()) == valid.end()) {
                Reply(session, *NewReply(11, key,
                                         {"13", "permission denied, please specify a valid SYSTEM_NAME in the credentials: [" +
                                                    Quoted(valid) + "]"}));
                return;
            }
            rti::ResponseLogin reply;
            reply.set_template_id(11);
            reply.add_user_msg(*key);
            reply.add_rp_code("0");
            reply.set_fcm_id(rules.FcmId);
            reply.set_ib_id(rules.IbId);
            // Zero or less leaves the field out, so the client sees no interval at all.
            if (rules.HeartbeatInterval > 0) reply.set_heartbeat_interval(rules.HeartbeatInterval);
            // The reply is queued in this same run of the thread, so no streamed message can get
            // ahead of it.
            session.LoggedIn = true;
            {
                // Counted before the reply is queued, so a test whose client has seen the answer
                // finds the login in Logins().
                std::lock_guard lock(Mutex);
                ++LoginCounts[session.Infra];
            }
            Reply(session, reply);
            return;
        }
        // Answered without a key and without a login, hence ahead of the checks on both below.
        if (templateId == 18) {
            if (rules.AnswerHeartbeats) Reply(session, *NewReply(19, std::nullopt));
            return;
        }
        if (templateId == 12) {
            Reply(session, *NewReply(13, std::nullopt));
            return;
        }
        // Without a key the client could not match an answer, so none is sent; a template listed
        // as silent is treated alike.
        if (!key || rules.Silent.count(templateId)) return;
        // A plant's requests need its login.
        if (!session.LoggedIn && templateId >= 100) {
            Reply(session, *NewReply(75, key, {"1", "not logged in"}));
            return;
        }
        // Sent ahead of the answer on the same connection, so that a client must cope with other
        // messages while it waits.
        if (rules.Interject)
            for (const MessagePtr& first : rules.Interject(session.Infra, *message)) Reply(session, *first);
        if (const auto error = rules.Errors.find(templateId); error != rules.Errors.end()) {
            // The id of an answer is that of its request plus one, here and in the default case.
            Reply(session, *NewReply(templateId + 1, key, error->second));
            return;
        }
        switch (templateId) {
            case 113: {
                const auto& request = static_cast<const rti::RequestFrontMonthContract&>(*message);
                const auto found = rules.FrontMonths.find(request.symbol());
                // An unknown symbol and one with an empty list both get the single code 7 and no
                // contract.
                if (found == rules.FrontMonths.end() || found->second.empty()) {
                    Reply(session, *NewReply(114, key, {"7"}));
                    return;
                }
                for (std::size_t i = 0; i < found->second.size(); ++i) {
                    rti::ResponseFrontMonthContract reply;
                    reply.set_template_id(114);
                    reply.add_user_msg(*key);
                    // Only the last part carries rp_code and thereby ends the answer: of two
                    // contracts, the first goes out without a code and the second with 0.
                    if (i + 1 == found->second.size()) reply.add_rp_code("0");
                    reply.set_symbol(request.symbol());
                    reply.set_exchange(request.exchange());
                    reply.set_trading_symbol(found->second[i]);
                    Reply(session, reply);
                }
                return;
            }
            case 202: {
                const auto& request = static_cast<const rti::RequestTimeBarReplay&>(*message);
                const std::vector<rti::ResponseTimeBarReplay> bars = rules.Bars ? rules.Bars(request) : std::vector<rti::ResponseTimeBarReplay>{};
                // No bars means one final message with code 7, and the closing 0 is not sent.
                if (bars.empty()) {
                    Reply(session, *NewReply(203, key, {"7"}));
                    return;
                }
                // By value, since every bar is stamped with the id and the key of this request.
                // The parts carry rq_handler_rp_code, and the message after the loop, without a
                // bar, carries the rp_code that ends them.
                for (rti::ResponseTimeBarReplay bar : bars) {
                    bar.set_template_id(203);
                    bar.add_user_msg(*key);
                    bar.add_rq_handler_rp_code("0");
                    Reply(session, bar);
                }
                Reply(session, *NewReply(203, key, {"0"}));
                return;
            }
            case 300: {
                rti::ResponseLoginInfo reply;
                reply.set_template_id(301);
                reply.add_user_msg(*key);
                reply.add_rp_code("0");
                reply.set_fcm_id(rules.FcmId);
                reply.set_ib_id(rules.IbId);
                reply.set_user_type(static_cast<rti::ResponseLoginInfo::UserType>(rules.UserType));
                Reply(session, reply);
                return;
            }
            case 302:
                // Each account is a part of its own; with no accounts, the closing message alone
                // is the answer.
                for (const std::string& account : rules.Accounts) {
                    rti::ResponseAccountList part;
                    part.set_template_id(303);
                    part.add_user_msg(*key);
                    part.add_rq_handler_rp_code("0");
                    part.set_fcm_id(rules.FcmId);
                    part.set_ib_id(rules.IbId);
                    part.set_account_id(account);
                    Reply(session, part);
                }
                Reply(session, *NewReply(303, key, {"0"}));
                return;
            case 310:
                // The same form as the account list: one part per route and then a closing
                // message, which comes even when there are no routes.
                for (const Route& route : rules.Routes) {
                    rti::ResponseTradeRoutes part;
                    part.set_template_id(311);
                    part.add_user_msg(*key);
                    part.add_rq_handler_rp_code("0");
                    part.set_exchange(route.Exchange);
                    part.set_trade_route(route.Name);
                    part.set_status(route.Status);
                    part.set_is_default(route.IsDefault);
                    Reply(session, part);
                }
                Reply(session, *NewReply(311, key, {"0"}));
                return;
            case 312: {
                const auto& request = static_cast<const rti::RequestNewOrder&>(*message);
                rti::RithmicOrderNotification order;
                order.set_template_id(351);
                order.set_notify_type(rti::RithmicOrderNotification::OPEN);
                order.set_status("open");
                order.set_user_tag(request.user_tag());
                order.set_account_id(request.account_id());
                order.set_symbol(request.symbol());
                order.set_exchange(request.exchange());
                order.set_trade_route(request.trade_route());
                order.set_quantity(request.quantity());
                order.set_total_unfilled_size(request.quantity());
                order.set_total_fill_size(0);
                order.set_transaction_type(static_cast<rti::RithmicOrderNotification::TransactionType>(request.transaction_type()));
                order.set_price_type(static_cast<rti::RithmicOrderNotification::PriceType>(request.price_type()));
                // Prices are copied only if the request has them, so an absent price stays absent
                // and does not turn into 0.
                if (request.has_price()) order.set_price(request.price());
                if (request.has_trigger_price()) order.set_trigger_price(request.trigger_price());
                std::optional<Execution> atOnce;
                {
                    std::lock_guard lock(Mutex);
                    // Ids run B1, B2 and so on. The number is drawn under the lock because
                    // LastBasket() reads it from the test's threads.
                    order.set_basket_id("B" + std::to_string(++LastBasket));
                    // Must precede ExecuteLocked, which finds an order that was not booked only
                    // through Placed.
                    Placed[order.basket_id()] = order;
                    const bool market = request.price_type() == rti::RequestNewOrder::MARKET;
                    // Three outcomes: the order joins the book, a market order that does not is
                    // filled whole at the scripted price, or the order is merely accepted and
                    // remembered in Placed.
                    if (Rules.KeepsOrders && (!market || Rules.MarketOrdersWork))
                        Rules.Book.push_back(order);
                    else if (market && Rules.MarketFillPrice)
                        atOnce = ExecuteLocked(order.basket_id(), request.quantity(), *Rules.MarketFillPrice, "",
                                               1765000000, 0);
                }
                // Sent after the lock is released, because Broadcast takes it again, and before
                // the reply, so the client can see the fill of an order whose acceptance it has
                // not read yet.
                if (atOnce) {
                    Broadcast(2, atOnce->Fill);
                    if (atOnce->Position) Broadcast(4, *atOnce->Position);
                }
                rti::ResponseNewOrder reply;
                reply.set_template_id(313);
                reply.add_user_msg(*key);
                reply.add_rp_code("0");
                reply.set_user_tag(request.user_tag());
                reply.set_basket_id(order.basket_id());
                Reply(session, reply);
                if (rules.NotifiesOrders) NotifyOrder(order, rti::ExchangeOrderNotification::STATUS, "open");
                return;
            }
            case 314: {
                const auto& request = static_cast<const rti::RequestModifyOrder&>(*message);
                std::optional<rti::RithmicOrderNotification> modified;
                {
                    std::lock_guard lock(Mutex);
                    const bool working = std::any_of(Rules.Book.begin(), Rules.Book.end(), [&](const auto& order) {
                        return order.basket_id() == request.basket_id();
                    });
                    // Without this rule, a change to an order that is not in the book is answered
                    // with 0 and changes nothing. Replying under the lock is possible because
                    // Reply does not take it.
                    if (!working && Rules.RefusesEndedOrders) {
                        Reply(session, *NewReply(315, key, {"5", "order is not active"}));
                        return;
                    }
                    for (rti::RithmicOrderNotification& order : Rules.Book) {
                        if (order.basket_id() != request.basket_id()) continue;
                        modified = order;
                        order.set_notify_type(rti::RithmicOrderNotification::MODIFIED);
                        order.set_quantity(request.quantity());
                        order.set_total_unfilled_size(request.quantity());
                        order.set_price_type(static_cast<rti::RithmicOrderNotification::PriceType>(request.price_type()));
                        if (request.has_price()) order.set_price(request.price());
                        if (request.has_trigger_price()) order.set_trigger_price(request.trigger_price());
                    }
                }
                Reply(session, *NewReply(315, key, {"0"}));
                if (rules.NotifiesOrders && modified) NotifyOrder(*modified, rti::ExchangeOrderNotification::MODIFY, "open");
                return;
            }
            case 316: {
                const auto& request = static_cast<const rti::RequestCancelOrder&>(*message);
                bool cancelled;
                bool refused;
                rti::RithmicOrderNotification order;
                std::optional<Execution> filled;  // a waiting market order that the open filled first
                {
                    std::lock_guard lock(Mutex);
                    const auto& book = Rules.Book;
                    const auto waiting = std::find_if(book.begin(), book.end(), [&](const auto& o) {
                        return o.basket_id() == request.basket_id() && o.price_type() == rti::RithmicOrderNotification::MARKET;
                    });
                    // Fills all that is left, so the order ends as complete and leaves the book.
                    // The cancel below then finds nothing and is refused if the script refuses
                    // ended orders.
                    if (Rules.WaitingMarketFillsAtCancel && waiting != book.end())
                        filled = ExecuteLocked(request.basket_id(),
                                               waiting->total_unfilled_size() != 0 ? waiting->total_unfilled_size()
                                                                                   : waiting->quantity(),
                                               *Rules.WaitingMarketFillsAtCancel, "", 1765000000, 0);
                    cancelled = EndBookedLocked(request.basket_id(), "cancelled", "Canceled");
                    refused = !cancelled && Rules.RefusesEndedOrders;
                    // EndBookedLocked has just appended this order, and the lock is still held, so
                    // back() is the right one.
                    if (cancelled) order = EndedOrders.back();
                }
                if (filled) {
                    Broadcast(2, filled->Fill);
                    if (filled->Position) Broadcast(4, *filled->Position);
                }
                // Decided under the lock but answered here, so that the fill which caused the
                // refusal goes out first.
                if (refused) {
                    Reply(session, *NewReply(317, key, {"5", "order is not active"}));
                    return;
                }
                Reply(session, *NewReply(317, key, {"0"}));
                if (rules.NotifiesOrders && cancelled) NotifyOrder(order, rti::ExchangeOrderNotification::CANCEL, "cancelled");
                return;
            }
            case 320: {
                std::vector<rti::RithmicOrderNotification> ended;
                {
                    std::lock_guard lock(Mutex);
                    ended = EndedOrders;
                }
                // Working orders first and ended ones after them, from copies, so that marking
                // them as snapshots does not touch the kept state. These messages carry no key;
                // only the closing 321 does.
                for (const auto* list : {&rules.Book, &ended})
                    for (rti::RithmicOrderNotification order : *list) {
                        order.set_template_id(351);
                        order.set_is_snapshot(true);
                        Reply(session, order);
                    }
                Reply(session, *NewReply(321, key, {"0"}));
                return;
            }
            case 402: {
                std::vector<rti::InstrumentPnLPositionUpdate> positions = rules.Positions;
                // The kept position comes after the scripted ones and is sent even when it is
                // flat.
                if (rules.KeepsPosition) {
                    std::lock_guard lock(Mutex);
                    positions.push_back(PositionUpdateLocked());
                }
                for (rti::InstrumentPnLPositionUpdate position : positions) {
                    position.set_template_id(450);
                    position.set_is_snapshot(true);
                    // The kept position already went without its counts; this pass clears them
                    // from the scripted ones too.
                    if (rules.LeavesFillCountsOut) {
                        position.clear_fill_buy_qty();
                        position.clear_fill_sell_qty();
                    }
                    Reply(session, position);
                }
                Reply(session, *NewReply(403, key, {"0"}));
                return;
            }
            default:
                // Any other request succeeds with a bare 0 if the next id has a message type;
                // otherwise it gets no answer.
                if (RithmicTemplates::Prototype(templateId + 1)) Reply(session, *NewReply(templateId + 1, key, {"0"}));
                return;
        }
    }

    // Waits without blocking the thread, so requests that arrive meanwhile may be answered before
    // this one. The weak pointer lets the connection end during the wait.
    static asio::awaitable<void> Later(Impl* self, std::weak_ptr<Session> client, std::shared_ptr<gp::Message> message,
                                       std::chrono::milliseconds delay) {
        asio::steady_timer timer(self->Io, delay);
        co_await timer.async_wait(asio::use_awaitable);
        if (const auto session = client.lock(); session && session->Open) self->Handle(*session, message, true);
    }

    // Runs `action` on the server's thread for every logged-in session of the plant.
    void ForSessions(int infraType, std::function<void(const std::shared_ptr<Session>&)> action) {
        // Posted because the list of connections belongs to the server's thread; the call returns
        // before the action has run.
        asio::post(Io, [self = this, infraType, action = std::move(action)] {
            for (const auto& weak : self->Sessions)
                if (auto session = weak.lock(); session && session->Open && session->LoggedIn && session->Infra == infraType)
                    action(session);
        });
    }
};

FakeRithmicGateway::FakeRithmicGateway(TestCertificate certificate) : impl_(std::make_unique<Impl>()) {
    impl_->Start(certificate);
}

FakeRithmicGateway::~FakeRithmicGateway() {
    // Stopping lets run() return without waiting for open connections. The join must come before
    // the members are destroyed, since the thread uses them.
    impl_->Io.stop();
    if (impl_->Thread.joinable()) impl_->Thread.join();
}

int FakeRithmicGateway::Port() const noexcept { return impl_->Acceptor.local_endpoint().port(); }

std::string FakeRithmicGateway::Url(const std::string& host) const { return "wss://" + host + ":" + std::to_string(Port()); }

// Runs `edit` under the lock, so it must not call gateway methods that take it. A request already
// being answered mostly goes by the copy it made before, and the next one sees the change.
void FakeRithmicGateway::Edit(const std::function<void(Script&)>& edit) {
    std::lock_guard lock(impl_->Mutex);
    edit(impl_->Rules);
}

std::vector<FakeRithmicGateway::MessagePtr> FakeRithmicGateway::Received(int infraType) const {
    std::lock_guard lock(impl_->Mutex);
    std::vector<MessagePtr> out;
    // An infraType of 0 returns the whole log, including messages that came before a login had set
    // the plant.
    for (const auto& [infra, message] : impl_->Log)
        if (infraType == 0 || infra == infraType) out.push_back(message);
    return out;
}

std::vector<FakeRithmicGateway::MessagePtr> FakeRithmicGateway::Received(int infraType, int templateId) const {
    std::vector<MessagePtr> out;
    for (const MessagePtr& message : Received(infraType))
        if (RithmicFields::TemplateId(*message) == templateId) out.push_back(message);
    return out;
}

// Replaces the callback set before. It runs on the server's thread, so no request is served until
// it returns.
void FakeRithmicGateway::OnReceived(std::function<void(int, const MessagePtr&)> callback) {
    std::lock_guard lock(impl_->Mutex);
    impl_->Callback = std::move(callback);
}

// Asks the server's thread and waits for the answer, so it must not be called on that thread, for
// instance from the callback: it would wait for itself. A connection counts once its login request
// has arrived, even if it was refused.
int FakeRithmicGateway::OpenSessions(int infraType) const {
    std::promise<int> count;
    asio::post(impl_->Io, [this, infraType, &count] {
        int n = 0;
        for (const auto& weak : impl_->Sessions)
            if (auto session = weak.lock(); session && session->Open && session->Infra == infraType) ++n;
        count.set_value(n);
    });
    return count.get_future().get();
}

int FakeRithmicGateway::Logins(int infraType) const {
    std::lock_guard lock(impl_->Mutex);
    const auto it = impl_->LoginCounts.find(infraType);
    return it == impl_->LoginCounts.end() ? 0 : it->second;
}

std::vector<std::pair<int, std::string>> FakeRithmicGateway::ClientCloses() const {
    std::lock_guard lock(impl_->Mutex);
    return impl_->Closes;
}

void FakeRithmicGateway::Send(int infraType, const gp::Message& message) { SendRaw(infraType, RithmicFraming::Encode(message)); }

// The bytes are sent as given, without a check, so a test can also send what does not decode.
void FakeRithmicGateway::SendRaw(int infraType, std::vector<std::uint8_t> bytes) {
    Outgoing item;
    item.Fragments.push_back(std::move(bytes));
    asio::post(impl_->Io, [impl = impl_.get(), infraType, item = std::move(item)]() mutable {
        impl->StreamTo(infraType, std::move(item));
    });
}

void FakeRithmicGateway::SendFragmented(int infraType, const gp::Message& message, int parts) {
    const std::vector<std::uint8_t> frame = RithmicFraming::Encode(message);
    Outgoing item;
    // Rounds up, so that no more than `parts` pieces result: 10 bytes in 4 parts make a size of 3
    // and pieces of 3, 3, 3 and 1. Short frames can give fewer, as 10 bytes in 6 parts make 5
    // pieces of 2. `parts` must be at least 1.
    const std::size_t size = (frame.size() + static_cast<std::size_t>(parts) - 1) / static_cast<std::size_t>(parts);
    for (std::size_t at = 0; at < frame.size(); at += size)
        item.Fragments.emplace_back(frame.begin() + static_cast<std::ptrdiff_t>(at),
                                    frame.begin() + static_cast<std::ptrdiff_t>(std::min(frame.size(), at + size)));
    asio::post(impl_->Io, [impl = impl_.get(), infraType, item = std::move(item)]() mutable {
        impl->StreamTo(infraType, std::move(item));
    });
}

// Sends the notice only; the connections stay open unless the test closes or drops them as well.
void FakeRithmicGateway::SendForcedLogout(int infraType) {
    rti::ForcedLogout logout;
    logout.set_template_id(77);
    Send(infraType, logout);
}

void FakeRithmicGateway::CloseSessions(int infraType) {
    impl_->ForSessions(infraType, [impl = impl_.get()](const auto& session) {
        // Goes through the queue, so that frames sent before it still arrive and the close does
        // not overlap with a write.
        impl->Enqueue(session, Outgoing{Outgoing::Kind::Close, {}});
    });
}

void FakeRithmicGateway::DropSessions(int infraType) {
    impl_->ForSessions(infraType, [impl = impl_.get()](const auto& session) {
        impl->Enqueue(session, Outgoing{Outgoing::Kind::Drop, {}});
    });
}

std::vector<rti::RithmicOrderNotification> FakeRithmicGateway::Book() const {
    std::lock_guard lock(impl_->Mutex);
    return impl_->Rules.Book;
}

rti::ExchangeOrderNotification FakeRithmicGateway::Fill(const std::string& basketId, int size, double price,
                                                        const std::string& fillId, int ssboe, int usecs) {
    // The state changes first and the messages follow, so a request arriving in between is already
    // answered with the fill counted. The position goes out only if the script keeps one.
    Execution execution = Execute(basketId, size, price, fillId, ssboe, usecs);
    Send(2, execution.Fill);
    if (execution.Position) Send(4, *execution.Position);
    return execution.Fill;
}

// Changes the order and the position without sending anything, which leaves it to the test when,
// in what order or how often to send the returned messages.
FakeRithmicGateway::Execution FakeRithmicGateway::Execute(const std::string& basketId, int size, double price,
                                                          const std::string& fillId, int ssboe, int usecs) {
    std::lock_guard lock(impl_->Mutex);
    return impl_->ExecuteLocked(basketId, size, price, fillId, ssboe, usecs);
}

rti::ExchangeOrderNotification FakeRithmicGateway::Reject(const std::string& basketId, const std::string& text) {
    rti::ExchangeOrderNotification reject = ExchangeNotification(rti::ExchangeOrderNotification::REJECT, text);
    reject.set_basket_id(basketId);
    reject.set_status("rejected");
    {
        std::lock_guard lock(impl_->Mutex);
        // The tag and the side come from the order as placed; an unknown basket still gives a
        // reject, without them.
        if (const auto placed = impl_->Placed.find(basketId); placed != impl_->Placed.end()) {
            reject.set_user_tag(placed->second.user_tag());
            reject.set_transaction_type(
                static_cast<rti::ExchangeOrderNotification::TransactionType>(placed->second.transaction_type()));
        }
        // A working order is ended from the book. One that was accepted but is not in the book is
        // ended from its copy in Placed, so that the replay shows it too.
        if (!impl_->EndBookedLocked(basketId, "rejected", "Reject") && impl_->Placed.count(basketId))
            impl_->EndLocked(impl_->Placed[basketId], "rejected", "Reject");
    }
    Send(2, reject);
    return reject;
}

std::vector<rti::RithmicOrderNotification> FakeRithmicGateway::Ended() const {
    std::lock_guard lock(impl_->Mutex);
    return impl_->EndedOrders;
}

FakeRithmicGateway::PositionState FakeRithmicGateway::CurrentPosition() const {
    std::lock_guard lock(impl_->Mutex);
    return impl_->Holding;
}

void FakeRithmicGateway::HoldLogins(int infraType) {
    std::lock_guard lock(impl_->Mutex);
    impl_->HeldPlants.insert(infraType);
}

void FakeRithmicGateway::ReleaseLogins(int infraType) {
    std::lock_guard lock(impl_->Mutex);
    // Taken out first, because Handle tests HeldPlants on release too and would put the logins
    // back on hold.
    impl_->HeldPlants.erase(infraType);
    impl_->AnswerHeldLocked(impl_->HeldLoginRequests, [&](const Impl::HeldRequest& login) { return login.Infra == infraType; });
}

int FakeRithmicGateway::HeldLogins(int infraType) const {
    std::lock_guard lock(impl_->Mutex);
    return impl_->CountHeldLocked(impl_->HeldLoginRequests,
                                  [&](const Impl::HeldRequest& login) { return login.Infra == infraType; });
}

void FakeRithmicGateway::HoldRequests(int templateId) {
    std::lock_guard lock(impl_->Mutex);
    impl_->HeldTemplates.insert(templateId);
}

void FakeRithmicGateway::ReleaseRequests(int templateId) {
    std::lock_guard lock(impl_->Mutex);
    // From here on, new requests of this template are answered directly; those waiting are
    // answered by posted work.
    impl_->HeldTemplates.erase(templateId);
    impl_->AnswerHeldLocked(impl_->HeldRequestList, [&](const Impl::HeldRequest& request) {
        return RithmicFields::TemplateId(*request.Request) == templateId;
    });
}

int FakeRithmicGateway::HeldRequests(int templateId) const {
    std::lock_guard lock(impl_->Mutex);
    return impl_->CountHeldLocked(impl_->HeldRequestList, [&](const Impl::HeldRequest& request) {
        return RithmicFields::TemplateId(*request.Request) == templateId;
    });
}

void FakeRithmicGateway::HoldMessages(int infraType) {
    std::lock_guard lock(impl_->Mutex);
    impl_->QuietPlants.insert(infraType);
}

void FakeRithmicGateway::ReleaseMessages(int infraType) {
    // On the server's thread, so that nothing streamed meanwhile overtakes what was held.
    asio::post(impl_->Io, [impl = impl_.get(), infraType] {
        std::vector<Outgoing> held;
        {
            std::lock_guard lock(impl->Mutex);
            // Removed before the frames are sent again, since StreamTo would otherwise keep them
            // once more.
            impl->QuietPlants.erase(infraType);
            std::erase_if(impl->HeldFrames, [&](std::pair<int, Outgoing>& frame) {
                if (frame.first != infraType) return false;
                held.push_back(std::move(frame.second));
                return true;
            });
        }
        // Outside the locked block, because StreamTo takes Mutex itself.
        for (Outgoing& item : held) impl->StreamTo(infraType, std::move(item));
    });
}

rti::InstrumentPnLPositionUpdate FakeRithmicGateway::StartDay() {
    rti::InstrumentPnLPositionUpdate update;
    bool send;
    {
        std::lock_guard lock(impl_->Mutex);
        // A new day clears the fill counts and the closed profit, while the open quantity and its
        // average price carry over.
        impl_->Holding.Bought = impl_->Holding.Sold = 0;
        impl_->Holding.ClosedPnl = 0;
        update = impl_->PositionUpdateLocked();
        send = impl_->Rules.KeepsPosition;
    }
    // The update is returned in either case, but it is sent only if the script keeps a position.
    if (send) Send(4, update);
    return update;
}

std::string FakeRithmicGateway::LastBasket() const {
    std::lock_guard lock(impl_->Mutex);
    // Empty until the first new order; baskets that a test puts into the book itself do not count.
    return impl_->LastBasket == 0 ? std::string() : "B" + std::to_string(impl_->LastBasket);
}

rti::RithmicOrderNotification FakeRithmicGateway::OrderNotification(const std::string& basketId, const std::string& tag,
                                                                    bool buy, bool stop, double price, int quantity) {
    rti::RithmicOrderNotification order;
    order.set_template_id(351);
    order.set_notify_type(rti::RithmicOrderNotification::OPEN);
    order.set_status("open");
    order.set_basket_id(basketId);
    // An empty tag is left unset, so the order looks like one that was placed without a tag.
    if (!tag.empty()) order.set_user_tag(tag);
    order.set_account_id(Account);
    order.set_symbol(Symbol);
    order.set_exchange(Exchange);
    order.set_quantity(quantity);
    order.set_total_unfilled_size(quantity);
    order.set_total_fill_size(0);
    order.set_transaction_type(buy ? rti::RithmicOrderNotification::BUY : rti::RithmicOrderNotification::SELL);
    order.set_price_type(stop ? rti::RithmicOrderNotification::STOP_MARKET : rti::RithmicOrderNotification::LIMIT);
    // The one price goes where the order type needs it: to the trigger of a stop or to the limit
    // price. The other field stays absent.
    if (stop)
        order.set_trigger_price(price);
    else
        order.set_price(price);
    return order;
}

rti::ExchangeOrderNotification FakeRithmicGateway::ExchangeNotification(rti::ExchangeOrderNotification::NotifyType type,
                                                                        const std::string& text,
                                                                        const std::string& reportText,
                                                                        const std::string& remarks) {
    rti::ExchangeOrderNotification notification;
    notification.set_template_id(352);
    notification.set_notify_type(type);
    notification.set_account_id(Account);
    notification.set_symbol(Symbol);
    notification.set_exchange(Exchange);
    // Empty texts are left out of the message, so a test can tell which of the three fields a
    // client reads.
    if (!text.empty()) notification.set_text(text);
    if (!reportText.empty()) notification.set_report_text(reportText);
    if (!remarks.empty()) notification.set_remarks(remarks);
    return notification;
}

rti::InstrumentPnLPositionUpdate FakeRithmicGateway::Position(int net, int bought, int sold, double average,
                                                              double dayClosedPnl) {
    rti::InstrumentPnLPositionUpdate update;
    update.set_template_id(450);
    update.set_account_id(Account);
    update.set_symbol(Symbol);
    update.set_exchange(Exchange);
    update.set_net_quantity(net);
    update.set_fill_buy_qty(bought);
    update.set_fill_sell_qty(sold);
    update.set_avg_open_fill_price(average);
    update.set_day_closed_pnl(dayClosedPnl);
    return update;
}

rti::InstrumentPnLPositionUpdate FakeRithmicGateway::Position(const PositionState& state) {
    return Position(state.Net, state.Bought, state.Sold, state.Average, state.ClosedPnl);
}

std::vector<rti::ResponseTimeBarReplay> FakeRithmicGateway::MakeBars(int count, int firstMarker, int seconds, double price) {
    std::vector<rti::ResponseTimeBarReplay> bars;
    for (int i = 0; i < count; ++i) {
        rti::ResponseTimeBarReplay bar;
        bar.set_type(rti::ResponseTimeBarReplay::MINUTE_BAR);
        bar.set_marker(firstMarker + i * seconds);
        // The offsets repeat every 7 bars and stay within 1.5 of `price`, so the same arguments
        // give the same bars. For i = 1, the open is price - 1 and the close is price, which makes
        // the high price + 1 and the low price - 2.
        const double open = price + (i % 7) * 0.5 - 1.5;
        const double close = price + ((i * 3) % 7) * 0.5 - 1.5;
        bar.set_open_price(open);
        bar.set_close_price(close);
        bar.set_high_price(std::max(open, close) + 1.0);
        bar.set_low_price(std::min(open, close) - 1.0);
        // Grows by one per bar, so that neighbouring bars differ in volume even where their prices
        // repeat.
        bar.set_volume(static_cast<std::uint64_t>(100 + i));
        bars.push_back(bar);
    }
    return bars;
}

}  // namespace vc::test
