/*
 * Posts JSON notifications from detached threads, one per message. Send checks the topic and
 * server, builds the body, raises the running count and starts Post, which lowers the count again
 * whatever the outcome. The count, the HTTP client and the stop source live in one shared state,
 * which WaitForPosts waits on and the end of the process cancels.
 */
#include "App/Alerts/NtfyClient.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "Core/Common/HttpClient.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Common/Text.h"

namespace vc::app::alerts {

using core::common::HttpClient;

namespace {

// What the posts share; each post holds it, so it outlives the last one.
struct Posts {
    // Guards Running and Client.
    std::mutex Mutex;
    std::condition_variable Idle;
    int Running = 0;
    std::shared_ptr<HttpClient> Client;
    std::stop_source Stop;

    bool WaitIdle(std::chrono::milliseconds timeout) {
        std::unique_lock lock(Mutex);
        return Idle.wait_for(lock, timeout, [this] { return Running == 0; });
    }
};

// At the end of the process: cancel the posts in flight and give them a moment to end, so that
// none is cut off half-way while the libraries under it are torn down.
struct PostsOwner {
    std::shared_ptr<Posts> State = std::make_shared<Posts>();
    ~PostsOwner() {
        State->Stop.request_stop();
        // Waits at most 500 ms; a thread that is still running keeps the state alive through its
        // own shared pointer.
        State->WaitIdle(std::chrono::milliseconds(500));
    }
};

const std::shared_ptr<Posts>& Shared() {
    static PostsOwner owner;
    return owner.State;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // The casts matter: tolower is undefined for negative char values, which UTF-8
               // bytes can give.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

void Post(const std::shared_ptr<Posts>& posts, std::shared_ptr<HttpClient> client, std::string address,
          std::string body, std::stop_token stop) {
    // Nothing may escape: an exception leaving a detached thread would end the process, and the
    // count below would never be lowered.
    try {
        client->PostJson(std::move(address), std::move(body), std::move(stop));  // any status will do
    } catch (...) {
        // Connection, name, TLS, protocol, time-out, cancellation or anything else: a push that
        // does not arrive is simply not seen.
    }
    std::lock_guard lock(posts->Mutex);
    --posts->Running;
    posts->Idle.notify_all();
}

}  // namespace

std::optional<std::string> NtfyClient::AddressOf(std::string_view server) {
    if (core::common::Text::IsBlank(server)) return std::nullopt;
    while (!server.empty() && server.back() == '/') server.remove_suffix(1);
    std::size_t scheme = 0;
    if (StartsWithNoCase(server, "https://")) scheme = 8;
    else if (StartsWithNoCase(server, "http://")) scheme = 7;
    else return std::nullopt;
    const std::string_view host = server.substr(scheme, server.find_first_of("/?#", scheme) - scheme);
    if (host.empty() || host.find_first_of(" \t\r\n") != std::string_view::npos) return std::nullopt;
    return std::string(server);
}

std::string NtfyClient::Body(std::string_view topic, std::optional<std::string_view> title,
                             std::optional<std::string_view> message) {
    core::common::JsonWriter json(core::common::JsonLayout::Compact);
    json.BeginObject();
    json.Key("topic");
    json.String(topic);
    json.Key("title");
    // The key is written even without a title, with null as its value; message does the same.
    title ? json.String(*title) : json.Null();
    json.Key("message");
    message ? json.String(*message) : json.Null();
    json.Key("priority");
    json.Integer(Priority);
    json.Key("tags");
    json.BeginArray();
    json.String(Tag);
    json.EndArray();
    json.EndObject();
    return json.Take();
}

void NtfyClient::Send(std::string_view topic, std::string_view server, std::optional<std::string_view> title,
                      std::optional<std::string_view> message) {
    if (core::common::Text::IsBlank(topic)) return;
    std::optional<std::string> address = AddressOf(server);
    if (!address) return;
    // Built before the count is raised, so an exception here leaves nothing to undo.
    std::string body = Body(topic, title, message);

    const std::shared_ptr<Posts>& posts = Shared();
    std::shared_ptr<HttpClient> client;
    {
        std::lock_guard lock(posts->Mutex);
        // Once the end of the process has requested the stop, no new post starts.
        if (posts->Stop.stop_requested()) return;
        // Made under the lock, so that simultaneous first calls share one client; one given
        // earlier through UseClient is kept.
        if (!posts->Client) {
            core::common::HttpClientOptions options;
            options.RequestTimeout = RequestTimeout;
            posts->Client = core::common::MakeHttpClient(std::move(options));
        }
        client = posts->Client;
        // Raised before the thread exists, so a wait that follows Send cannot miss this post.
        ++posts->Running;
    }
    try {
        // The thread gets its own copies of the state pointer, client, address and body, so
        // nothing in it refers to this call's arguments.
        std::thread(Post, posts, std::move(client), std::move(*address), std::move(body), posts->Stop.get_token())
            .detach();
    } catch (...) {
        std::lock_guard lock(posts->Mutex);  // no thread for it: the push is dropped
        // Post will not run to lower the count, so it is done here; otherwise every later wait
        // would time out.
        --posts->Running;
        posts->Idle.notify_all();
    }
}

void NtfyClient::UseClient(std::shared_ptr<HttpClient> client) {
    const std::shared_ptr<Posts>& posts = Shared();
    std::lock_guard lock(posts->Mutex);
    // Posts in flight keep the client they started with. After a null pointer the next Send makes
    // the default one.
    posts->Client = std::move(client);
}

bool NtfyClient::WaitForPosts(std::chrono::milliseconds timeout) { return Shared()->WaitIdle(timeout); }

}  // namespace vc::app::alerts
