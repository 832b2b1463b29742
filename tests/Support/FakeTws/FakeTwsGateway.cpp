/*
 * Plays a TWS gateway on a TCP port for tests. One thread accepts clients, and each connection has
 * a thread that reads the handshake and then handles requests in turn: work out the answer from
 * the scripted data, record the request, send the replies, run the test's hook. Test threads set
 * data, push messages and wait on the recorded requests through changed_. Locks are taken in the
 * order writeMutex_, mutex_, subscriptionsMutex_, and hookRunning_ comes before mutex_; new code
 * has to keep that order to avoid deadlocks.
 */
#include "Support/FakeTws/FakeTwsGateway.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vc::test {

namespace {

// Returns a listening descriptor that the caller must close, and the real port through the
// reference. With fixedPort 0 the system picks a free port.
int ListeningSocket(int& port, int receiveBuffer = 0, int fixedPort = 0, const std::string& host = "127.0.0.1") {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Has to be set before listen, because accepted sockets take their buffer size from the
    // listening one. Zero keeps the system's default.
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Accepts dotted IPv4 addresses only; a name such as "localhost" ends in the exception. The
    // failure paths from here on close the descriptor before throwing, since the caller never gets
    // to see it.
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        ::close(fd);
        throw std::runtime_error("bad address " + host);
    }
    address.sin_port = htons(static_cast<std::uint16_t>(fixedPort));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // Read back from the bound socket, as a requested port of 0 says nothing about the one given.
    port = ntohs(address.sin_port);
    return fd;
}

// send may take only part of the data, so the loop moves on by what was taken. MSG_NOSIGNAL turns
// a write to a closed peer into an error; otherwise SIGPIPE could end the whole test process.
bool WriteAll(int fd, const char* data, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::send(fd, data, count, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // Whatever was sent before the failure stays sent, so the peer may hold part of a frame.
        if (n <= 0) return false;
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// ---- connection ----

FakeTwsGateway::Connection::Connection(FakeTwsGateway& owner, int fd, int number)
    : owner_(owner), fd_(fd), number_(number) {}

// Waits for the thread before closing, because a closed descriptor number can be reused while Run
// is still reading from it. Join does not end the thread: the client must have gone or Drop must
// have been called.
FakeTwsGateway::Connection::~Connection() {
    Join();
    ::close(fd_);
}

// The lock covers the whole write, so frames from the connection's thread and from test threads do
// not mix. The result is ignored; a lost client shows up in the reader's recv.
void FakeTwsGateway::Connection::SendRaw(const std::string& bytes) {
    std::lock_guard lock(writeMutex_);
    WriteAll(fd_, bytes.data(), bytes.size());
}

// Makes one send call per byte so that the client can receive a frame in pieces, and stops at the
// first failure. The lock is held throughout, so no other frame gets in between.
void FakeTwsGateway::Connection::SendByteByByte(const std::string& bytes) {
    std::lock_guard lock(writeMutex_);
    for (char c : bytes)
        if (!WriteAll(fd_, &c, 1)) return;
}

// Shuts the socket down without closing it: that wakes a recv blocked in Run, while the descriptor
// stays valid until the destructor.
void FakeTwsGateway::Connection::Drop() noexcept {
    closed_ = true;
    ::shutdown(fd_, SHUT_RDWR);
}

void FakeTwsGateway::Connection::Join() {
    // A thread that joins itself gets an exception, so a call from the connection's own thread
    // does nothing. A connection whose thread was never started is skipped too.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

// True only when all bytes have arrived; end of stream or an error gives false, even after a
// partial read. A count of zero succeeds at once, which is how an empty body passes.
bool FakeTwsGateway::Connection::ReadExactly(char* out, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::recv(fd_, out, count, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

void FakeTwsGateway::Connection::Run() {
    // Runs on each way out of Run, so the connection is marked closed and waiting tests are woken
    // whether the client left, sent a bad handshake or was dropped.
    struct MarkClosed {
        Connection& c;
        ~MarkClosed() {
            c.closed_ = true;
            c.owner_.changed_.notify_all();
        }
    } markClosed{*this};
    char prefix[4];
    // memcmp is used because the NUL is part of the four-byte prefix, and a string comparison
    // would stop before it.
    if (!ReadExactly(prefix, 4) || std::memcmp(prefix, "API\0", 4) != 0) return Drop();
    const auto readLength = [this](std::uint32_t& length) {
        unsigned char b[4];
        if (!ReadExactly(reinterpret_cast<char*>(b), 4)) return false;
        // Unsigned bytes keep values above 127 from being sign-extended in the shifts. The bytes
        // 00 00 01 2C give 300.
        length = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
        // Lengths above 16,777,215 are refused before a buffer of that size is allocated.
        return length <= 0xFFFFFF;
    };
    std::uint32_t length = 0;
    if (!readLength(length)) return Drop();
    std::string versions(length, '\0');
    if (!ReadExactly(versions.data(), length)) return Drop();
    {
        std::lock_guard lock(owner_.mutex_);
        // The version text is recorded as received, before any answer, so it can be seen even when
        // the script is silent.
        owner_.handshakes_.push_back(versions);
    }
    owner_.changed_.notify_all();
    // A silent gateway never answers but keeps reading until the client ends the connection, so
    // the client sees neither a reply nor a close. This lets a test reach the client's timeout.
    if (owner_.script_.Silent) {
        char sink[256];
        while (::recv(fd_, sink, sizeof sink, 0) > 0) {
        }
        return;
    }
    Send(FakeTwsFrames::ServerVersion(owner_.script_.ServerVersion, owner_.script_.ConnectionTime));
    for (;;) {
        if (!readLength(length)) return;
        std::string body(length, '\0');
        if (!ReadExactly(body.data(), length)) return;
        FakeRequest request{number_, clientId_, FakeTwsFrames::Split(body)};
        // The start request carries the client id in its third field. The record was built with
        // the id known until then, so it is corrected as well; later requests take the new id from
        // clientId_.
        if (request.Id() == 71 && request.Fields.size() > 2) {
            clientId_ = std::stoi(request.Fields[2]);
            request.ClientId = clientId_;
        }
        // The request's effects on the script (subscriptions, the started API) come first, then the
        // record, then the answer: a test that saw the request also sees its effects, and every answer
        // comes after the record.
        std::vector<FakeFields> replies;
        // Held from before the effects until the last reply is out. A test thread that wakes on
        // the record and pushes a message through SendRaw therefore waits until the answer has
        // been sent.
        std::unique_lock answering(writeMutex_);
        try {
            std::function<bool(const FakeRequest&)> unanswered;
            {
                std::lock_guard lock(owner_.mutex_);
                // Copied under the lock and called outside it, so the predicate may use methods
                // that lock mutex_, such as Requests.
                unanswered = owner_.unanswered_;
            }
            // The start request is never offered to the predicate, so a client can start even if
            // the predicate matches everything. A lost request still goes through Answer for its
            // effects, such as using up a queued tick reply; only its replies are thrown away.
            const bool lost = unanswered && request.Id() != 71 && unanswered(request);
            replies = owner_.Answer(*this, request, lost);
            if (lost) replies.clear();
        } catch (const std::exception&) {
            // a request the script cannot read is only recorded
        }
        {
            std::lock_guard lock(owner_.mutex_);
            owner_.requests_.push_back(request);
        }
        owner_.changed_.notify_all();
        for (const FakeFields& reply : replies) Send(reply);
        // Released before the hook runs, so other threads can write to this client while the hook
        // is busy.
        answering.unlock();
        // Held while the hook runs: the hook's owner replaces it before it goes (OnRequest waits).
        std::shared_lock running(owner_.hookRunning_);
        // Copied under mutex_ and run without it, so a hook may call methods that lock mutex_. It
        // must not call OnRequest, which would wait for this very hook to finish.
        Hook hook;
        {
            std::lock_guard lock(owner_.mutex_);
            hook = owner_.hook_;
        }
        if (hook) {
            // An exception from the hook is swallowed, and the connection goes on with the next
            // request.
            try {
                hook(*this, request);
            } catch (const std::exception&) {
            }
        }
    }
}

// ---- gateway ----

FakeTwsGateway::FakeTwsGateway(Script script) : script_(std::move(script)) {
    // The socket listens before the accept thread starts, so the port is known and clients can
    // connect as soon as the constructor returns.
    listenFd_ = ListeningSocket(port_, script_.ReceiveBufferBytes, script_.Port, script_.Address);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

FakeTwsGateway::~FakeTwsGateway() {
    // The order matters: the flag is set, the shutdown wakes the blocked accept4, and the join
    // makes sure that no further connection can be added to the list taken below.
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    acceptThread_.join();
    ::close(listenFd_);
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(mutex_);
        // The list is moved out so that joining happens without mutex_. A connection's thread may
        // need that lock to finish its last request, and joining while holding it would deadlock.
        connections.swap(connections_);
    }
    // All are dropped before the first is joined, since a thread blocked in recv ends only after
    // its socket is shut down.
    for (const auto& c : connections) c->Drop();
    for (const auto& c : connections) c->Join();
}

// Takes a free port from the system and closes the listener at once, which leaves a port where a
// connection attempt is refused.
int FakeTwsGateway::RefusedPort() {
    int port = 0;
    ::close(ListeningSocket(port));
    return port;
}

void FakeTwsGateway::AcceptLoop() {
    int number = 0;
    while (!stopping_) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // An interrupted call is repeated; any other error, including the one caused by
            // shutting down the listener, ends the loop.
            if (errno == EINTR) continue;
            return;
        }
        // Sends small writes at once instead of collecting them, which SendByteByByte relies on to
        // get its bytes out singly.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto connection = std::make_shared<Connection>(*this, fd, ++number);
        {
            std::lock_guard lock(mutex_);
            // Checked again under the lock, as the gateway may have begun to stop after accept4
            // returned. Such a connection has no thread yet, so dropping it and letting it go is
            // enough.
            if (stopping_) {
                connection->Drop();
                return;
            }
            connections_.push_back(connection);
        }
        // The thread gets a plain pointer, not a share in the ownership, so it can never be the
        // one that destroys its own connection. The list, and later the destructor's local copy,
        // keep the object alive until the join.
        connection->thread_ = std::thread([c = connection.get()] { c->Run(); });
    }
}

// Works out the replies and applies the request's effects under mutex_, but sends nothing: Run
// records the request first and may discard the replies. Of the effects, only the tick
// subscription looks at lost.
std::vector<FakeFields> FakeTwsGateway::Answer(Connection& c, const FakeRequest& r, bool lost) {
    const FakeFields& f = r.Fields;
    const int v = c.Version();
    // Fields missing from a short request read as empty text, or as 0 for numbers. Text that is
    // not a number makes stoi throw, and Run then records the request without answering it.
    const auto field = [&](std::size_t i) { return i < f.size() ? f[i] : std::string(); };
    const auto number = [&](std::size_t i) { return i < f.size() && !f[i].empty() ? std::stoi(f[i]) : 0; };
    std::vector<FakeFields> replies;
    std::lock_guard lock(mutex_);
    switch (r.Id()) {
        case 71:
            c.started_ = true;
            // An id scripted for this client is used as it is. Otherwise the id is at least one
            // above the highest order id seen: a scripted 5 with highest 9 gives 10, with highest
            // 3 it stays 5. Without a positive scripted id no such message is sent.
            if (const auto own = script_.NextValidIdFor.find(c.ClientId()); own != script_.NextValidIdFor.end())
                replies.push_back(FakeTwsFrames::NextValidId(own->second));
            else if (script_.NextValidId > 0)
                replies.push_back(FakeTwsFrames::NextValidId(std::max(script_.NextValidId, highestOrderId_ + 1)));
            if (!script_.Accounts.empty()) replies.push_back(FakeTwsFrames::ManagedAccounts(script_.Accounts));
            // The notices use id -1, as they belong to no request.
            if (script_.StartupNotices) {
                replies.push_back(FakeTwsFrames::Error(-1, 2104, "Market data farm connection is OK:usfarm"));
                replies.push_back(FakeTwsFrames::Error(-1, 2106, "HMDS data farm connection is OK:ushmds"));
                replies.push_back(FakeTwsFrames::Error(-1, 2158, "Sec-def data farm connection is OK:secdefnj"));
            }
            break;
        case 9: {  // "9", version, reqId, conId, symbol, secType, …
            const int reqId = number(2);
            const int conId = number(3);
            const std::string symbol = field(4);
            const std::string secType = field(5);
            // an option is named by expiry, strike, right, multiplier and class as well, each when sent
            const auto matches = [&](std::size_t i, const std::string& value) {
                // An empty field in the request places no condition on the contract.
                return field(i).empty() || field(i) == value;
            };
            const auto optionMatches = [&](const FakeContract& c) {
                // Strikes are compared as numbers, so "5000.0" finds 5000. An empty or zero strike
                // matches all of them.
                const std::string strike = field(7);
                return matches(6, c.LastTradeDateOrContractMonth) &&
                       (strike.empty() || std::stod(strike) == 0 || std::stod(strike) == c.Strike) &&
                       matches(8, c.Right) && matches(9, c.Multiplier) && matches(14, c.TradingClass);
            };
            // Without a symbol the contract id alone decides; with one, the id is ignored and the
            // symbol and the filled-in fields decide. Several contracts may match, and the end
            // message follows even if none does.
            for (const FakeContractDetails& d : details_)
                if (symbol.empty() ? d.Contract.ConId == conId
                                   : d.Contract.Symbol == symbol &&
                                         (secType.empty() || d.Contract.SecType == secType) &&
                                         optionMatches(d.Contract))
                    replies.push_back(FakeTwsFrames::ContractData(reqId, d));
            replies.push_back(FakeTwsFrames::ContractDataEnd(reqId));
            break;
        }
        case 20: {  // "20", reqId, 12 contract fields, includeExpired, end, barSize, …
            // The contract takes fields 2 to 13, includeExpired 14 and the end time 15, so the bar
            // size is field 16. Bars set for this contract and size win over the general ones.
            const auto own = barsFor_.find({number(2), field(16)});
            replies.push_back(FakeTwsFrames::HistoricalData(number(1), own != barsFor_.end() ? own->second : bars_));
            // The range is a constant and does not follow the requested end or the bars.
            replies.push_back(FakeTwsFrames::HistoricalDataEnd(number(1), "20240301 09:00:00", "20240301 10:00:00"));
            break;
        }
        case 1: {  // "1", version, reqId, conId, symbol, …
            // Prices are looked up by contract id if the request has one, else by symbol. An
            // unknown key gets no reply at all.
            const auto own = prices_.find(number(3) != 0 ? field(3) : field(4));
            if (own != prices_.end())
                for (const auto& [tickField, price] : own->second)
                    replies.push_back(FakeTwsFrames::TickPrice(number(2), tickField, price, "1"));
            break;
        }
        case 81:
            // Without scripted samples the request stays unanswered, which differs from a scripted
            // empty list: that is answered with zero matches.
            if (symbolSamples_) replies.push_back(FakeTwsFrames::SymbolSamples(number(1), *symbolSamples_));
            break;
        case 96: {
            const int reqId = number(1);
            FakeTickReply reply;
            // Each request uses up one queued reply, in the order they were queued. With an empty
            // queue a default-constructed reply decides.
            if (!tickReplies_.empty()) {
                reply = std::move(tickReplies_.front());
                tickReplies_.pop_front();
            }
            if (reply.NoAnswer) {
            } else if (reply.ErrorCode != 0) {
                replies.push_back(FakeTwsFrames::Error(reqId, reply.ErrorCode, reply.ErrorText));
            } else if (reply.Parts.empty()) {
                replies.push_back(FakeTwsFrames::HistoricalTicksLast(reqId, {}, true));
            } else {
                // Only the last part is marked done: three parts go out with false, false, true.
                for (std::size_t i = 0; i < reply.Parts.size(); ++i)
                    replies.push_back(
                        FakeTwsFrames::HistoricalTicksLast(reqId, reply.Parts[i], i + 1 == reply.Parts.size()));
            }
            break;
        }
        case 97: {  // "97", reqId, 12 contract fields, tickType, …; one left unanswered streams nothing
            std::lock_guard subs(c.subscriptionsMutex_);
            // With the contract in fields 2 to 13, field 14 is the tick type, which SendTrade and
            // SendQuote filter on.
            if (!lost) c.subscriptions_.emplace_back(number(1), field(14));
            break;
        }
        case 98: {
            std::lock_guard subs(c.subscriptionsMutex_);
            // Removes the subscription by its request id and sends nothing back; an unknown id
            // changes nothing.
            std::erase_if(c.subscriptions_, [&](const auto& s) { return s.first == number(1); });
            break;
        }
        case 61:
            for (const FakePosition& p : positions_) replies.push_back(FakeTwsFrames::Position(p));
            replies.push_back(FakeTwsFrames::PositionEnd());
            break;
        case 3:  // "3", orderId, …
            // Orders of all clients count together, and a repeated or lower id does not bring the
            // maximum down.
            highestOrderId_ = std::max(highestOrderId_, number(1));
            break;
        case 16:
            for (const FakeOrder& o : openOrders_) {
                replies.push_back(FakeTwsFrames::OpenOrder(v, o));
                // An order without a filled quantity is reported by its open-order message alone;
                // with one, a status message follows. A total of "5" with "2" filled gives 3
                // remaining.
                if (o.Filled.empty()) continue;
                const int remaining = std::stoi(o.TotalQuantity) - std::stoi(o.Filled);
                replies.push_back(FakeTwsFrames::OrderStatus(o.OrderId, o.Status, o.Filled, std::to_string(remaining),
                                                             0, o.PermId, 0, 0, o.ClientId));
            }
            replies.push_back(FakeTwsFrames::OpenOrderEnd());
            break;
        case 7:  // "7", version, reqId, …
            for (const FakeExecution& e : executions_) replies.push_back(FakeTwsFrames::ExecDetails(v, number(2), e));
            replies.push_back(FakeTwsFrames::ExecDetailsEnd(number(2)));
            break;
        // The time is what the test has set, not the clock's.
        case 105: replies.push_back(FakeTwsFrames::CurrentTimeInMillis(gatewayTime_)); break;
        // Other requests are still recorded by Run but get no reply.
        default: break;
    }
    return replies;
}

// Like the setters below, replaces the data under mutex_. Answer holds that lock while it builds
// replies, so a request sees either the old data or the new, never a mix.
void FakeTwsGateway::SetContractDetails(std::vector<FakeContractDetails> details) {
    std::lock_guard lock(mutex_);
    details_ = std::move(details);
}

void FakeTwsGateway::SetBars(std::vector<FakeBar> bars) {
    std::lock_guard lock(mutex_);
    bars_ = std::move(bars);
}

void FakeTwsGateway::SetBarsFor(int conId, const std::string& barSize, std::vector<FakeBar> bars) {
    std::lock_guard lock(mutex_);
    // The bar size must be the same text the client sends, since the lookup compares it exactly.
    barsFor_[{conId, barSize}] = std::move(bars);
}

void FakeTwsGateway::SetPrices(const std::string& conIdOrSymbol, std::vector<std::pair<int, double>> ticks) {
    std::lock_guard lock(mutex_);
    // The key is the contract id as decimal text or the symbol; each pair holds a tick type and
    // its price.
    prices_[conIdOrSymbol] = std::move(ticks);
}

void FakeTwsGateway::SetSymbolSamples(std::vector<std::pair<FakeContract, std::vector<std::string>>> matches) {
    std::lock_guard lock(mutex_);
    symbolSamples_ = std::move(matches);
}

void FakeTwsGateway::LeaveUnanswered(std::function<bool(const FakeRequest&)> predicate) {
    std::lock_guard lock(mutex_);
    // An empty function turns this off again.
    unanswered_ = std::move(predicate);
}

void FakeTwsGateway::QueueTickReply(FakeTickReply reply) {
    std::lock_guard lock(mutex_);
    tickReplies_.push_back(std::move(reply));
}

void FakeTwsGateway::SetPositions(std::vector<FakePosition> positions) {
    std::lock_guard lock(mutex_);
    positions_ = std::move(positions);
}

void FakeTwsGateway::SetOpenOrders(std::vector<FakeOrder> orders) {
    std::lock_guard lock(mutex_);
    openOrders_ = std::move(orders);
}

void FakeTwsGateway::SetExecutions(std::vector<FakeExecution> executions) {
    std::lock_guard lock(mutex_);
    executions_ = std::move(executions);
}

void FakeTwsGateway::SetGatewayTime(std::int64_t ms) {
    std::lock_guard lock(mutex_);
    gatewayTime_ = ms;
}

void FakeTwsGateway::UseOrderId(int orderId) {
    std::lock_guard lock(mutex_);
    // Has the same effect on later start answers as an order placed with this id, and never lowers
    // the number.
    highestOrderId_ = std::max(highestOrderId_, orderId);
}

void FakeTwsGateway::OnRequest(Hook hook) {
    // Waits until no hook is running. After the return the old hook is neither running nor
    // startable, so whatever it refers to can be destroyed.
    std::unique_lock running(hookRunning_);
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

// Returns shared owners, so callers can write to the connections after mutex_ is released.
std::vector<std::shared_ptr<FakeTwsGateway::Connection>> FakeTwsGateway::Started() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Connection>> started;
    for (const auto& c : connections_)
        if (c->Started()) started.push_back(c);
    return started;
}

void FakeTwsGateway::SendToAll(const FakeFields& fields) { SendRawToAll(FakeTwsFrames::Frame(fields)); }

void FakeTwsGateway::SendRawToAll(const std::string& bytes) {
    for (const auto& c : Started()) c->SendRaw(bytes);
}

void FakeTwsGateway::SendByteByByteToAll(const FakeFields& fields) {
    // The frame is built once and goes to all started connections, one connection after the other.
    const std::string frame = FakeTwsFrames::Frame(fields);
    for (const auto& c : Started()) c->SendByteByByte(frame);
}

void FakeTwsGateway::SendTrade(std::int64_t time, double price, const std::string& size) {
    for (const auto& c : Started()) {
        // Ids are collected first and sent after the lock is released. Run takes writeMutex_
        // before this lock, so writing while holding it could deadlock.
        std::vector<int> ids;
        {
            std::lock_guard lock(c->subscriptionsMutex_);
            for (const auto& [id, type] : c->subscriptions_)
                if (type == "AllLast" || type == "Last") ids.push_back(id);
        }
        for (int id : ids) c->Send(FakeTwsFrames::TickByTickAllLast(id, time, price, size));
    }
}

// Sends one message per quote subscription, each with its own request id, so a client with two
// subscriptions gets the quote twice.
void FakeTwsGateway::SendQuote(std::int64_t time, double bid, double ask, const std::string& bidSize,
                               const std::string& askSize) {
    for (const auto& c : Started()) {
        std::vector<int> ids;
        {
            std::lock_guard lock(c->subscriptionsMutex_);
            for (const auto& [id, type] : c->subscriptions_)
                if (type == "BidAsk") ids.push_back(id);
        }
        for (int id : ids) c->Send(FakeTwsFrames::TickByTickBidAsk(id, time, bid, ask, bidSize, askSize));
    }
}

void FakeTwsGateway::SendError(int id, int code, const std::string& text) {
    SendToAll(FakeTwsFrames::Error(id, code, text));
}

void FakeTwsGateway::DropClients() {
    std::lock_guard lock(mutex_);
    // The connections stay in the list, marked closed; ConnectedClientIds and TickSubscriptions
    // leave them out.
    for (const auto& c : connections_) c->Drop();
}

// Forgets the subscriptions while the connections stay up, and sends the clients nothing. Trades
// and quotes then reach no one until a client subscribes again.
void FakeTwsGateway::LoseDataSubscriptions() {
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(mutex_);
        connections = connections_;
    }
    for (const auto& c : connections) {
        std::lock_guard lock(c->subscriptionsMutex_);
        c->subscriptions_.clear();
    }
}

std::vector<std::pair<int, std::string>> FakeTwsGateway::TickSubscriptions() const {
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(mutex_);
        connections = connections_;
    }
    std::vector<std::pair<int, std::string>> found;
    for (const auto& c : connections) {
        // A closed connection keeps its old subscriptions, so they have to be passed over here.
        if (c->Closed()) continue;
        std::lock_guard lock(c->subscriptionsMutex_);
        found.insert(found.end(), c->subscriptions_.begin(), c->subscriptions_.end());
    }
    return found;
}

std::vector<int> FakeTwsGateway::ConnectedClientIds() const {
    std::lock_guard lock(mutex_);
    std::vector<int> ids;
    for (const auto& c : connections_)
        if (!c->Closed()) ids.push_back(c->ClientId());
    return ids;
}

std::vector<FakeRequest> FakeTwsGateway::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<FakeRequest> FakeTwsGateway::RequestsWithId(int id) const {
    std::vector<FakeRequest> found;
    // Moving out of the list is fine because Requests returns a copy; the recorded requests are
    // untouched.
    for (FakeRequest& r : Requests())
        if (r.Id() == id) found.push_back(std::move(r));
    return found;
}

std::vector<std::string> FakeTwsGateway::Handshakes() const {
    std::lock_guard lock(mutex_);
    return handshakes_;
}

// The predicate runs with mutex_ held and must look only at the list it is given: calling Requests
// from it would lock the mutex a second time. On timeout the result is the predicate's value at
// that moment.
bool FakeTwsGateway::WaitFor(const std::function<bool(const std::vector<FakeRequest>&)>& predicate,
                             std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return predicate(requests_); });
}

bool FakeTwsGateway::WaitForRequest(int id, std::size_t count, std::chrono::milliseconds timeout) const {
    return WaitFor(
        [&](const std::vector<FakeRequest>& requests) {
            std::size_t n = 0;
            // Counts from the gateway's start, not from this call. If two such requests were
            // already recorded, waiting for one more means passing 3.
            for (const FakeRequest& r : requests) n += r.Id() == id;
            return n >= count;
        },
        timeout);
}

// Counts received version texts, including those a silent gateway leaves unanswered.
bool FakeTwsGateway::WaitForHandshakes(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return handshakes_.size() >= count; });
}

}  // namespace vc::test
