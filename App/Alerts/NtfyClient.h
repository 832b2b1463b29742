#pragma once
// Push notifications through an ntfy server: one JSON message per call, posted in the background.
// Send returns at once; a post is never retried and its failure is never reported (nothing is
// logged: the topic is the user's secret). Any number of posts may be in flight over the one
// shared HTTP client. At the end of the process the posts still in flight are cancelled.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vc::core::common {
class HttpClient;
}

namespace vc::app::alerts {

class NtfyClient {
public:
    static constexpr std::chrono::seconds RequestTimeout{10};
    static constexpr int Priority = 5;
    static constexpr std::string_view Tag = "rotating_light";

    // Nothing when the topic is blank or the server is blank or not an http:// or https://
    // address: the topic is the user's secret and is posted only to a server the user chose.
    // Called on the UI thread.
    static void Send(std::string_view topic, std::string_view server, std::optional<std::string_view> title,
                     std::optional<std::string_view> message);

    // The address posted to: the server without its trailing "/"; none when the server is blank or
    // that is not an absolute http(s) address with a host.
    static std::optional<std::string> AddressOf(std::string_view server);
    // The compact UTF-8 JSON body: topic, title, message (null when absent), priority, tags.
    static std::string Body(std::string_view topic, std::optional<std::string_view> title,
                            std::optional<std::string_view> message);

    // Replaces the shared client (tests give one with a short time-out); the default is made on
    // first use with RequestTimeout.
    static void UseClient(std::shared_ptr<core::common::HttpClient> client);
    // Waits until no post is in flight; false when some still are after the timeout.
    static bool WaitForPosts(std::chrono::milliseconds timeout);
};

}  // namespace vc::app::alerts
